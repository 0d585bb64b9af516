/*
 * Looks up programs with stat and access, and reads the program's own folder and PATH from the
 * running process. searchPath asks runnableFile about one folder after another, which demands
 * execute permission; programIn settles for isFile.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "system/executable_search.hpp"

namespace quorvel::system {
namespace {

namespace fs = std::filesystem;

bool isFile(const std::string& path) {
  struct stat info {};
  // stat follows symbolic links, so a link to a program counts and a dangling one does not.
  return ::stat(path.c_str(), &info) == 0 && !S_ISDIR(info.st_mode);
}

}  // namespace

std::string executableDirectory() {
  std::error_code ec;
  auto exe = fs::read_symlink("/proc/self/exe", ec);
  return ec ? std::string() : exe.parent_path().string();
}

std::string searchPathVariable() {
  const char* path = std::getenv("PATH");
  return path ? path : "";
}

// What execvp accepts: a file that is not a folder and that may be executed.
std::optional<std::string> runnableFile(const std::string& path) {
  if (isFile(path) && ::access(path.c_str(), X_OK) == 0) return path;
  return std::nullopt;
}

std::optional<std::string> programIn(const std::string& folder, std::string_view name) {
  std::string path = (fs::path(folder) / name).string();
  if (isFile(path)) return path;
  return std::nullopt;
}

std::optional<std::string> searchPath(std::string_view name, std::string_view pathList) {
  while (true) {
    auto colon = pathList.find(':');
    // Without a further colon this takes the whole rest, so the last entry is still tried.
    // "/usr/bin::bin:/bin" searches /usr/bin and /bin.
    std::string_view dir = pathList.substr(0, colon);
    if (!dir.empty() && dir.front() == '/') {
      if (auto found = runnableFile((fs::path(dir) / name).string())) return found;
    }
    if (colon == std::string_view::npos) return std::nullopt;
    pathList.remove_prefix(colon + 1);
  }
}

}  // namespace quorvel::system
