/*
 * Builds the media dialog's filters from the extension lists and, for browser mode, splits an
 * environment variable into the chosen paths.
 */
#include "app/file_dialog.hpp"

#include <cstdlib>
#include <span>
#include <string_view>

#include "files/files.hpp"

namespace quorvel::app {

namespace {

// "*.jpg;*.jpeg;..." of extensions given as ".jpg".
std::string patternsOf(std::initializer_list<std::span<const std::string_view>> lists) {
  // Given ".jpg" and ".png", the loop yields "*.jpg;*.png", with no separator at either end.
  std::string patterns;
  for (const auto& list : lists) {
    for (const auto extension : list) {
      if (!patterns.empty()) patterns += ';';
      patterns += '*';
      patterns += extension;
    }
  }
  return patterns;
}

}  // namespace

const OpenFilesRequest& mediaFilesRequest() {
  // Built on the first call and kept, so the returned reference stays valid for callers.
  static const OpenFilesRequest request{
      .title = "Select Media Files",
      .filters = {
          {"Images and videos", patternsOf({files::ImageExtensions(), files::VideoExtensions()})},
          {"Images", patternsOf({files::ImageExtensions()})},
          {"Videos", patternsOf({files::VideoExtensions()})},
      }};
  return request;
}

Result<std::vector<std::string>> EnvironmentFileDialog::openFiles(const OpenFilesRequest&) {
  const char* picked = std::getenv("QUORVEL_PICK_FILES");
  // A variable that is set but empty passes this test and gives an empty list, the same answer as
  // a cancelled dialog.
  if (!picked) return fail("file dialog is not available in browser mode");
  std::vector<std::string> paths;
  std::string_view rest = picked;
  while (!rest.empty()) {
    const auto colon = rest.find(':');
    const auto path = rest.substr(0, colon);
    // Empty pieces are dropped: "/a.jpg::/b.mp4:" gives two paths.
    if (!path.empty()) paths.emplace_back(path);
    if (colon == std::string_view::npos) break;
    rest.remove_prefix(colon + 1);
  }
  return paths;
}

}  // namespace quorvel::app
