#include "system/regular_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace quorvel::system {
namespace {

// What a path names when it is not a file, in the words of an error.
std::string kindOf(mode_t mode) {
  if (S_ISDIR(mode)) return systemReason(EISDIR);
  if (S_ISFIFO(mode)) return "not a regular file (named pipe)";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "not a regular file (device)";
  if (S_ISSOCK(mode)) return "not a regular file (socket)";
  return "not a regular file";
}

std::unexpected<Error> refused(const std::string& path, const std::string& reason) {
  return fail("open " + path + ": " + reason);
}

}  // namespace

Result<RegularFile> RegularFile::open(const std::string& path) {
  // Some devices act when they are opened (a watchdog starts, a modem line
  // rises), so what is plainly no file is not opened at all.
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return refused(path, systemReason(errno));
  if (!S_ISREG(st.st_mode)) return refused(path, kindOf(st.st_mode));

  // The path may name something else by the time it is opened: O_NONBLOCK
  // keeps a named pipe from holding the open until a writer comes, O_NOCTTY
  // a terminal from becoming this program's, and the type is checked again
  // on what was opened.
  int fd;
  do fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  while (fd < 0 && errno == EINTR);
  if (fd < 0) return refused(path, systemReason(errno));
  if (::fstat(fd, &st) != 0) {
    const int code = errno;
    ::close(fd);
    return refused(path, systemReason(code));
  }
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    return refused(path, kindOf(st.st_mode));
  }
  // Reads of a plain file never wait anyway; blocking mode keeps them plain.
  if (const int flags = ::fcntl(fd, F_GETFL); flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  return RegularFile(fd, path, static_cast<std::int64_t>(st.st_size));
}

RegularFile::RegularFile(RegularFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), path_(std::move(other.path_)), size_(other.size_) {}

RegularFile& RegularFile::operator=(RegularFile&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
    path_ = std::move(other.path_);
    size_ = other.size_;
  }
  return *this;
}

RegularFile::~RegularFile() {
  if (fd_ >= 0) ::close(fd_);
}

std::string RegularFile::samePath() const { return "/proc/self/fd/" + std::to_string(fd_); }

Result<std::size_t> RegularFile::readAt(std::int64_t offset, void* buffer, std::size_t size) const {
  ssize_t n;
  do n = ::pread(fd_, buffer, size, static_cast<off_t>(offset));
  while (n < 0 && errno == EINTR);
  if (n < 0) return std::unexpected(systemError("read " + path_, errno));
  return static_cast<std::size_t>(n);
}

Result<std::size_t> RegularFile::read(void* buffer, std::size_t size) const {
  ssize_t n;
  do n = ::read(fd_, buffer, size);
  while (n < 0 && errno == EINTR);
  if (n < 0) return std::unexpected(systemError("read " + path_, errno));
  return static_cast<std::size_t>(n);
}

}  // namespace quorvel::system
