/*
 * Creates private folders and files with calls that pick or claim the name and create the entry in
 * one step, so two callers cannot both get the same one.
 */
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "system/private_paths.hpp"

namespace quorvel::system {

Result<std::string> makePrivateFolder(const std::string& parent, std::string_view prefix) {
  std::string pattern = parent + "/" + std::string(prefix) + "XXXXXX";
  // mkdtemp replaces the six X in place, so pattern holds the real path afterwards.
  if (::mkdtemp(pattern.data()) == nullptr) return fail(systemReason(errno));
  return pattern;
}

Result<bool> createPrivateFile(const std::string& path) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd >= 0) {
    ::close(fd);
    return true;
  }
  if (errno == EEXIST) return false;
  return fail(systemReason(errno));
}

}  // namespace quorvel::system
