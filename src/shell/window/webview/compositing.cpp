/*
 * Scans a device folder for an entry whose name starts with "renderD"; a folder that is missing or
 * can't be read counts as having none.
 */
#include "shell/window/webview/compositing.hpp"

#include <filesystem>
#include <string_view>
#include <system_error>

namespace quorvel::shell {

bool hasGpuRenderNode(const std::string& driFolder) {
  std::error_code error;
  for (std::filesystem::directory_iterator entry(driFolder, error), end; !error && entry != end;
       entry.increment(error)) {
    if (std::string_view(entry->path().filename().native()).starts_with("renderD")) return true;
  }
  return false;
}

}  // namespace quorvel::shell
