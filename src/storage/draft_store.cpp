#include "storage/draft_store.hpp"

#include <sys/stat.h>

#include "common/json_input.hpp"
#include "storage/private_files.hpp"

namespace quorvel::storage {
namespace {

// Brand ids are the service's, always positive. Checking that also keeps
// the file name a plain number: no sign, no path.
Result<std::string> fileName(std::int64_t brandID) {
  if (brandID <= 0) return fail("invalid brand id: " + std::to_string(brandID) + " (must be a positive integer)");
  return std::to_string(brandID) + ".json";
}

}  // namespace

DraftStore::DraftStore(const std::string& homeDir)
    : dataFolder_(dataFolderIn(homeDir)), folder_(dataFolder_ + "/drafts") {}

Result<std::optional<Json>> DraftStore::Load(std::int64_t brandID) const {
  auto name = fileName(brandID);
  if (!name) return std::unexpected(name.error());
  const std::string path = folder_ + "/" + *name;
  // A file the store wrote is never larger; a larger one is not a draft.
  struct stat info {};
  if (::stat(path.c_str(), &info) == 0 && info.st_size > static_cast<off_t>(kMaxDraftBytes)) return std::nullopt;
  auto content = readWholeFile(path, kMaxDraftBytes);
  if (!content) return wrap("failed to read draft", content.error());
  if (!*content) return std::nullopt;
  auto draft = parseJson(**content);
  if (!draft || !draft->is_object()) return std::nullopt;
  return std::optional<Json>(std::move(*draft));
}

Result<void> DraftStore::Save(std::int64_t brandID, const Json& draft) const {
  auto name = fileName(brandID);
  if (!name) return std::unexpected(name.error());
  if (!draft.is_object()) return fail("draft must be a JSON object");
  std::string text;
  try {
    text = draft.dump();
  } catch (const Json::exception& e) {  // text that is not UTF-8
    return fail(std::string("failed to encode draft: ") + e.what());
  }
  if (text.size() > kMaxDraftBytes) return fail("draft is too large");

  // The data folder first, so that it gets the private mode when this is
  // the first file the program keeps.
  for (const auto* folder : {&dataFolder_, &folder_}) {
    if (auto made = makeFolders(*folder, kPrivateFolderMode); !made) return wrap("failed to create draft folder", made.error());
  }
  if (auto written = replaceFile(folder_, *name, text, kPrivateFileMode); !written)
    return wrap("failed to write draft", written.error());
  return {};
}

Result<void> DraftStore::Remove(std::int64_t brandID) const {
  auto name = fileName(brandID);
  if (!name) return std::unexpected(name.error());
  if (auto removed = removeFile(folder_ + "/" + *name); !removed) return wrap("failed to remove draft", removed.error());
  return {};
}

}  // namespace quorvel::storage
