#include "app/file_dialog.hpp"

#include <cstdlib>

namespace quorvel::app {

Result<std::vector<std::string>> EnvironmentFileDialog::openFiles(const OpenFilesRequest&) {
  const char* picked = std::getenv("QUORVEL_PICK_FILES");
  if (!picked) return fail("file dialog is not available in browser mode");
  std::vector<std::string> paths;
  std::string_view rest = picked;
  while (!rest.empty()) {
    const auto colon = rest.find(':');
    const auto path = rest.substr(0, colon);
    if (!path.empty()) paths.emplace_back(path);
    if (colon == std::string_view::npos) break;
    rest.remove_prefix(colon + 1);
  }
  return paths;
}

}  // namespace quorvel::app
