#pragma once
// A local file the page named, opened only when it is a plain file.
//
// Paths come from the page, so they may name a named pipe (whose open or read
// waits for a writer for ever), a device (/dev/zero never ends), a folder or
// a socket. The file is opened without waiting (O_NONBLOCK) and its type is
// checked on the open descriptor, not on the path: what is checked is what is
// used, even if the path is swapped for something else in between. Whoever
// needs the content afterwards reads it through this descriptor or through
// `samePath()`, never through the path again.
#include <cstddef>
#include <cstdint>
#include <string>

#include "common/error.hpp"

namespace quorvel::system {

class RegularFile {
 public:
  // Fails as "open <path>: <reason>": the system's reason when the path
  // cannot be opened, "not a regular file (named pipe)" and the like when it
  // names something else than a file.
  static Result<RegularFile> open(const std::string& path);

  RegularFile(RegularFile&& other) noexcept;
  RegularFile& operator=(RegularFile&& other) noexcept;
  RegularFile(const RegularFile&) = delete;
  RegularFile& operator=(const RegularFile&) = delete;
  ~RegularFile();

  int descriptor() const { return fd_; }
  const std::string& path() const { return path_; }  // as given
  std::int64_t size() const { return size_; }          // when it was opened

  // Up to `size` bytes from `offset` (0 at the end of the file), or from
  // where the last read() stopped; the two are not meant to be mixed. Fails
  // as "read <path>: <reason>".
  Result<std::size_t> readAt(std::int64_t offset, void* buffer, std::size_t size) const;
  Result<std::size_t> read(void* buffer, std::size_t size) const;

  // A path under /proc that opens this very file, whatever its own path
  // names by now; valid in this process while the object lives.
  std::string samePath() const;

 private:
  RegularFile(int fd, std::string path, std::int64_t size) : fd_(fd), path_(std::move(path)), size_(size) {}

  int fd_ = -1;
  std::string path_;
  std::int64_t size_ = 0;
};

}  // namespace quorvel::system
