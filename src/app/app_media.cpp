// The native file dialog, folder browsing and the upload of one local file:
// presign, PUT to storage, finalize.
#include "api/upload.hpp"
#include "app/app.hpp"
#include "files/files.hpp"
#include "system/regular_file.hpp"

namespace quorvel::app {

namespace {

// "context: cause", as the page shows it.
std::string because(std::string_view context, const Error& cause) { return wrap(context, cause).error().message; }

}  // namespace

// Paths that cannot be inspected are left out quietly; the rest carry their
// detected MIME type. Nothing usable gives null.
APIResult App::OpenFileDialog() {
  const auto dialog = fileDialog_;
  if (!dialog) return failure("file dialog is not available");
  auto paths = dialog->openFiles(mediaFilesRequest());
  if (!paths) return failure(paths.error());
  if (paths->empty()) return failure("no files selected");
  List<files::FileInfo> chosen;
  for (const auto& path : *paths) {
    auto info = files::GetFileInfo(path);
    if (!info) continue;
    if (!chosen) chosen.emplace();
    chosen->push_back(std::move(*info));
  }
  return succeed(chosen);
}

APIResult App::BrowseDirectory(const std::string& path) {
  auto entries = files::ListDirectory(path, /*mediaOnly=*/true);
  if (!entries) return failure(entries.error());
  return succeed(entries->empty() ? List<files::FileInfo>{} : List<files::FileInfo>{std::move(*entries)});
}

// The file goes from disk to storage in a stream, never whole into memory,
// so its size is bounded by the storage, not by this program.
APIResult App::UploadLocalFile(const std::string& path) {
  const auto busy = runningWork_.begin();
  // Opened once, and only when it is a plain file; everything after reads
  // that very file, whatever the path names by then.
  auto opened = system::RegularFile::open(path);
  if (!opened) return failure(because("failed to read file", opened.error()));
  const auto info = files::GetFileInfo(*opened);
  const std::string& name = info.Name;
  auto progress = [&](int percent) {
    events_.emit("upload:progress", Json::array({Json{{"file", name}, {"progress", percent}}}));
  };

  // The locally detected type also decides the asset type of the upload.
  auto presigned = client_.GetPresignedUpload(name, info.MimeType);
  if (!presigned) return failure(because("failed to get upload URL", presigned.error()));

  api::UploadFile file(*opened);
  progress(30);

  // The storage expects the type the service presigned, not the local one.
  auto bytes = [&](std::uint64_t sent, std::uint64_t total) {
    events_.emit("upload:bytes", Json::array({Json{{"file", name}, {"path", path}, {"sent", sent}, {"total", total}}}));
  };
  // Closing the program ends the transfer rather than waiting for it.
  const api::UploadLimits limits{.stop = stop_};
  if (auto sent = api::UploadToPresigned(presigned->UploadURL, file, presigned->ContentType, limits, bytes); !sent) {
    if (file.readError()) return failure(because("failed to read file bytes", *file.readError()));
    return failure(because("failed to upload file", sent.error()));
  }
  progress(70);

  const api::FinalizeUploadRequest finalize{.Uploads = std::vector{api::FinalizeUploadEntry{
                                                .Filename = name,
                                                .StoragePath = presigned->StoragePath,
                                                .PublicURL = presigned->PublicURL}}};
  auto assets = client_.FinalizeUpload(finalize);
  if (!assets) return failure(because("failed to finalize upload", assets.error()));
  progress(100);
  // A compressed copy has served its purpose once it is in the library.
  compressOutputs_.discard(path);

  if (!*assets || (*assets)->empty()) return succeed();
  return succeed((*assets)->front());
}

}  // namespace quorvel::app
