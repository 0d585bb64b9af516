/*
 * Reads, replaces and removes small files through POSIX calls, and makes the folders that hold
 * them. A replacement is built under a temporary name beside its target and renamed over it as the
 * last step that can fail, so an error before that leaves the target as it was. replaceFile
 * expects its folder to exist, so makeFolders has to run first, as DraftStore::Save does. A failed
 * system call comes back as an error naming the operation, the path and the errno.
 */
#include "storage/private_files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace quorvel::storage {
namespace {

// The caller passes errno by value, so it is read before the string building here, which may
// allocate and change it.
std::unexpected<Error> failedOn(std::string_view operation, const std::string& path, int error) {
  return std::unexpected(systemError(std::string(operation) + " " + path, error));
}

// Closes a descriptor when the scope ends, unless it was closed already.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }
  // close(2)'s answer: a write may only fail to reach the file here.
  int close() { return ::close(std::exchange(fd_, -1)); }

 private:
  // -1 means there is nothing to close: open failed, or close() has already given the descriptor
  // up.
  int fd_;
};

Result<void> makeFolder(const std::string& path, mode_t mode) {
  if (::mkdir(path.c_str(), mode) == 0) {
    // mkdir's mode passes through the umask; the folder gets exactly `mode`.
    if (::chmod(path.c_str(), mode) != 0) return failedOn("chmod", path, errno);
    return {};
  }
  // Saved now because the stat below may overwrite errno.
  const int error = errno;
  struct stat info {};
  // stat follows links, so a link to a folder counts as an existing folder, and its mode stays as
  // it is.
  if (error == EEXIST && ::stat(path.c_str(), &info) == 0) {
    if (S_ISDIR(info.st_mode)) return {};
    return failedOn("mkdir", path, ENOTDIR);
  }
  return failedOn("mkdir", path, error);
}

Result<void> writeAll(int fd, std::string_view bytes, const std::string& path) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return failedOn("write", path, errno);
    }
    // write may take only part: if 4096 of 10000 bytes went out, the next round offers the
    // remaining 5904.
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

// Makes a rename in `folder` last across a crash. Not every file system can
// sync a folder; the data itself is on disk already, so this is best effort.
void syncFolder(const std::string& folder) {
  Descriptor dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.get() >= 0) (void)::fsync(dir.get());
}

}  // namespace

std::string dataFolderIn(const std::string& homeDir) {
  constexpr const char* kFolderName = ".quorvel-desktop";
  if (homeDir.empty()) return kFolderName;
  return homeDir.back() == '/' ? homeDir + kFolderName : homeDir + "/" + kFolderName;
}

Result<void> makeFolders(const std::string& path, mode_t mode) {
  // Each prefix that ends before a slash, then the whole path.
  for (std::size_t end = path.find('/', 1);; end = path.find('/', end + 1)) {
    // The search starts at 1 to step over a root slash. "/a//b/" gives "/a", skips "/a/", makes
    // "/a//b" and skips the whole path, which ends in a slash.
    const std::string prefix = path.substr(0, end);
    if (!prefix.empty() && prefix.back() != '/') {
      if (auto made = makeFolder(prefix, mode); !made) return made;
    }
    if (end == std::string::npos) return {};
  }
}

Result<std::optional<std::string>> readWholeFile(const std::string& path, std::size_t limit) {
  Descriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (file.get() < 0) {
    if (errno == ENOENT) return std::nullopt;
    return failedOn("open", path, errno);
  }
  std::string content;
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(file.get(), buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      return failedOn("read", path, errno);
    }
    if (n == 0) return content;
    // Checked before appending, so content never outgrows the limit; a file of exactly `limit`
    // bytes still passes.
    if (content.size() + static_cast<std::size_t>(n) > limit)
      return fail("read " + path + ": larger than " + std::to_string(limit) + " bytes");
    content.append(buffer, static_cast<std::size_t>(n));
  }
}

Result<void> replaceFile(const std::string& folder, const std::string& name, std::string_view bytes, mode_t mode) {
  const std::string target = folder + "/" + name;
  // mkostemp fills in the X's in place, so from then on this string is the real name that the
  // rename and the unlink need.
  std::string temporary = folder + "/." + name + ".XXXXXX";
  Descriptor file(::mkostemp(temporary.data(), O_CLOEXEC));
  if (file.get() < 0) return failedOn("create temporary file in", folder, errno);

  // The order matters: the mode is set before any byte is written, and sync and close must both
  // succeed before the rename, or the target name could end up on incomplete data.
  auto written = [&]() -> Result<void> {
    if (::fchmod(file.get(), mode) != 0) return failedOn("chmod", temporary, errno);
    if (auto w = writeAll(file.get(), bytes, temporary); !w) return w;
    if (::fsync(file.get()) != 0) return failedOn("sync", temporary, errno);
    if (file.close() != 0) return failedOn("close", temporary, errno);
    if (::rename(temporary.c_str(), target.c_str()) != 0) return failedOn("rename to", target, errno);
    return {};
  }();
  if (!written) {
    ::unlink(temporary.c_str());
    return written;
  }
  syncFolder(folder);
  return {};
}

Result<void> removeFile(const std::string& path) {
  if (::unlink(path.c_str()) == 0 || errno == ENOENT) return {};
  return failedOn("remove", path, errno);
}

}  // namespace quorvel::storage
