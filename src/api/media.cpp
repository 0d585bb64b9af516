/*
 * Lists, uploads, files and removes media assets and their folders through the client's request
 * pipeline. Ids, page and filter values are checked first, so a bad one returns an error before
 * anything is sent. An upload takes two calls here: one asks for a presigned URL, and the other
 * registers the stored files once their bytes have been PUT elsewhere.
 */
#include "api/client.hpp"
#include "api/query_values.hpp"

namespace quorvel::api {

namespace {

// Id 7 with "archive" gives "/media/assets/7/archive/". The action is inserted unescaped, so
// callers pass plain literals.
std::string assetPath(std::int64_t id, const char* action) {
  return "/media/assets/" + std::to_string(id) + "/" + action + "/";
}

std::string folderPath(std::int64_t id) { return "/media/folders/" + std::to_string(id) + "/"; }

// "video" for a content type that starts with exactly "video" (lower case)
// and has more after it; everything else, an empty type included, is an image.
std::string assetTypeOf(const std::string& contentType) {
  // "video/mp4" gives "video", while the bare five-character "video" fails the size test and gives
  // "image".
  return contentType.size() > 5 && contentType.starts_with("video") ? "video" : "image";
}

}  // namespace

// A folder of 0 is a real filter; only an absent one is left out.
Result<PaginatedResponse<MediaAsset>> Client::ListAssets(std::int64_t page, std::optional<std::int64_t> folder,
                                                         const std::string& assetType) {
  if (auto ok = checkPage(page); !ok) return std::unexpected(ok.error());
  if (folder)
    if (auto ok = checkFolder(*folder); !ok) return std::unexpected(ok.error());
  // The type is appended to the query unescaped, which works because this check lets through only
  // "image", "video" or empty.
  if (auto ok = checkAssetType(assetType); !ok) return std::unexpected(ok.error());
  std::string path = "/media/assets/?page=" + std::to_string(page);
  if (folder) path += "&folder=" + std::to_string(*folder);
  // Page 2, folder 0 and "video" end up as "/media/assets/?page=2&folder=0&type=video".
  if (!assetType.empty()) path += "&type=" + assetType;
  PaginatedResponse<MediaAsset> answer;
  auto status = Get(path, &answer);
  return outcome(status, std::move(answer));
}

// One page of at most 100 items; further pages are never fetched.
Result<List<LibraryAsset>> Client::GetContentLibrary() {
  PaginatedResponse<LibraryAsset> answer;
  auto status = Get("/media/library/?page_size=100", &answer);
  // Only the items are handed on; the total and the page links are dropped.
  return outcome(status, std::move(answer.Results));
}

Result<PresignedUploadResponse> Client::GetPresignedUpload(const std::string& filename,
                                                           const std::string& contentType) {
  const PresignedUploadRequest request{
      .Filename = filename, .ContentType = contentType, .AssetType = assetTypeOf(contentType)};
  PresignedUploadResponse answer;
  auto status = Post("/media/upload/presigned/", toJson(request), &answer);
  return outcome(status, std::move(answer));
}

Result<List<MediaAsset>> Client::FinalizeUpload(const FinalizeUploadRequest& request) {
  FinalizeUploadResponse answer;
  auto status = Post("/media/upload/finalize/", toJson(request), &answer);
  return outcome(status, std::move(answer.Assets));
}

Result<void> Client::DeleteAsset(std::int64_t id) {
  // The failed check is returned as it is because both results are Result<void>; methods that
  // return a value must rewrap the error.
  if (auto ok = checkId("asset", id); !ok) return ok;
  return outcome(Delete(assetPath(id, "delete")));
}

Result<void> Client::ArchiveAsset(std::int64_t id) {
  if (auto ok = checkId("asset", id); !ok) return ok;
  return outcome(Post(assetPath(id, "archive"), std::nullopt));
}

// The answer is a bare JSON array.
Result<List<MediaFolder>> Client::ListFolders() {
  List<MediaFolder> folders;
  auto status = Get("/media/folders/", &folders);
  return outcome(status, std::move(folders));
}

Result<MediaFolder> Client::CreateFolder(const std::string& name) {
  MediaFolder folder;
  auto status = Post("/media/folders/create/", toJson(FolderNameRequest{.Name = name}), &folder);
  return outcome(status, std::move(folder));
}

Result<MediaFolder> Client::RenameFolder(std::int64_t id, const std::string& name) {
  if (auto ok = checkId("folder", id); !ok) return std::unexpected(ok.error());
  MediaFolder folder;
  auto status = Patch(folderPath(id), toJson(FolderNameRequest{.Name = name}), &folder);
  return outcome(status, std::move(folder));
}

Result<void> Client::DeleteFolder(std::int64_t id) {
  if (auto ok = checkId("folder", id); !ok) return ok;
  return outcome(Delete(folderPath(id)));
}

// An empty id list is still sent; the service reports how many moved.
Result<std::int64_t> Client::MoveAssetsToFolder(std::int64_t folderID, const std::vector<std::int64_t>& assetIDs) {
  // checkFolder rather than checkId, since 0 is a valid target here: it means no folder and posts
  // to "/media/folders/0/move-assets/".
  if (auto ok = checkFolder(folderID); !ok) return std::unexpected(ok.error());
  MoveAssetsResponse answer;
  auto status = Post(folderPath(folderID) + "move-assets/", toJson(MoveAssetsRequest{.AssetIDs = assetIDs}), &answer);
  // Moved keeps its initial 0 when the service answers with an empty body.
  return outcome(status, answer.Moved);
}

}  // namespace quorvel::api
