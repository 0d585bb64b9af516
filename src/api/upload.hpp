#pragma once
// The middle step of an upload: a PUT of a local file's bytes straight to a
// presigned storage URL. It bypasses the service pipeline: no bearer token,
// no brand header, no refresh, no retry.
//
// The file is streamed from disk as the transfer asks for it, so memory stays
// constant whatever the file's size, and the time limit is a stall limit
// rather than a total: a large file on a slow line may take as long as it
// needs while bytes keep moving.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <stop_token>
#include <string>

#include "api/upload_progress.hpp"
#include "common/error.hpp"

namespace quorvel::api {

// A local file opened for an upload. Its size is fixed when it is opened and
// exactly that many bytes are sent.
class UploadFile {
 public:
  // Fails with the system's text, e.g. "open /a/b.mp4: no such file or directory".
  static Result<UploadFile> open(const std::string& path);

  UploadFile(UploadFile&& other) noexcept;
  UploadFile& operator=(UploadFile&& other) noexcept;
  UploadFile(const UploadFile&) = delete;
  UploadFile& operator=(const UploadFile&) = delete;
  ~UploadFile();

  std::uint64_t size() const { return size_; }

  // Copies the next bytes into `buffer`; 0 once `size()` bytes were read.
  // A read error, or a file that ends before its size (cut short while being
  // sent), fails and is kept in readError().
  Result<std::size_t> read(char* buffer, std::size_t capacity);
  // Moves the read position, for a transfer that has to send again.
  bool seek(std::uint64_t offset);

  // Why reading stopped, when it did: the transfer then failed because of the
  // local file, not the network.
  const std::optional<Error>& readError() const { return readError_; }

 private:
  UploadFile(int fd, std::string path, std::uint64_t size) : fd_(fd), path_(std::move(path)), size_(size) {}

  int fd_ = -1;
  std::string path_;
  std::uint64_t size_ = 0;
  std::uint64_t offset_ = 0;
  std::optional<Error> readError_;
};

struct UploadLimits {
  long connectTimeoutSeconds = 30;
  // The transfer fails when no byte has moved for this long.
  long stallSeconds = 30;
  // Ends the transfer early ("upload request failed: context canceled"),
  // within a second of firing.
  std::stop_token stop;
};

// PUTs the file to `uploadURL` (an absolute http or https URL) with only the
// headers `Content-Type: contentType` and `Content-Length`. A status below 300
// is success; the answer's body is not read. Errors: "failed to create upload
// request: <cause>", "upload request failed: <cause>", "upload returned status
// <code>". `onBytes`, when set, hears of the bytes sent on the calling thread,
// at most about ten times a second, and once more with all of them at the end.
Result<void> UploadToPresigned(const std::string& uploadURL, UploadFile& file, const std::string& contentType,
                               const UploadLimits& limits = {}, const ByteProgress& onBytes = {});

}  // namespace quorvel::api
