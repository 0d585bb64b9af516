#include "app/app.hpp"

// Placeholder until this area lands.
namespace quorvel::app {
namespace { APIResult notYet() { return failure("not available yet"); } }
APIResult App::GetMediaAssets(std::int64_t, std::int64_t, const std::string&) { return notYet(); }
APIResult App::GetContentLibrary() { return notYet(); }
APIResult App::GetMediaFolders() { return notYet(); }
APIResult App::CreateFolder(const std::string&) { return notYet(); }
APIResult App::RenameFolder(std::int64_t, const std::string&) { return notYet(); }
APIResult App::DeleteFolder(std::int64_t) { return notYet(); }
APIResult App::MoveAssetsToFolder(std::int64_t, const std::vector<std::int64_t>&) { return notYet(); }
APIResult App::DeleteAsset(std::int64_t) { return notYet(); }
APIResult App::OpenFileDialog() { return notYet(); }
APIResult App::BrowseDirectory(const std::string&) { return notYet(); }
APIResult App::UploadLocalFile(const std::string&) { return notYet(); }
}  // namespace quorvel::app
