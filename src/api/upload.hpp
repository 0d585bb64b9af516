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
#include "system/regular_file.hpp"

namespace quorvel::api {

// The bytes of a local file the caller opened, as an upload reads them. The
// size is the file's when it was opened and exactly that many bytes are sent;
// errors name the file by the path it was opened with.
class UploadFile {
 public:
  // Reads through the descriptor of `file`, which must outlive this object.
  explicit UploadFile(const system::RegularFile& file)
      : file_(file), size_(static_cast<std::uint64_t>(file.size())) {}
  UploadFile(const UploadFile&) = delete;
  UploadFile& operator=(const UploadFile&) = delete;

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
  const system::RegularFile& file_;
  std::uint64_t size_ = 0;
  std::uint64_t offset_ = 0;
  std::optional<Error> readError_;
};

struct UploadLimits {
  long connectTimeoutSeconds = 30;
  // The transfer fails when no byte has moved for this long.
  long stallSeconds = 30;
  // Ends the transfer early ("upload request failed: cancelled"),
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
