#include <windows.h>
#include <fcntl.h>
#include <io.h>

#include <algorithm>
#include <cerrno>
#include <utility>
#include <vector>

#include "system/regular_file.hpp"
#include "system/windows_text.hpp"

namespace quorvel::system {
namespace {

std::unexpected<Error> refused(const std::string& path, const std::string& reason) {
  return fail("open " + path + ": " + reason);
}

// The common reasons in the words the program uses on every system.
std::string reasonFor(DWORD code) {
  switch (code) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
      return systemReason(ENOENT);
    case ERROR_ACCESS_DENIED:
      return systemReason(EACCES);
    // Only a named pipe answers so: each of its instances has a client.
    case ERROR_PIPE_BUSY:
      return "not a regular file (named pipe)";
    default:
      return windowsReason(code);
  }
}

// What a handle names when it is not a file on a disk, in the words of an error.
std::string kindOf(DWORD fileType) {
  if (fileType == FILE_TYPE_PIPE) return "not a regular file (named pipe)";
  if (fileType == FILE_TYPE_CHAR) return "not a regular file (device)";
  return "not a regular file";
}

}  // namespace

Result<RegularFile> RegularFile::open(const std::string& path) {
  auto wide = widen(path);
  if (!wide) return refused(path, wide.error().message);
  if (wide->empty()) return refused(path, systemReason(ENOENT));

  // A folder is refused by its attributes: opening one needs a flag of its own.
  const DWORD attributes = ::GetFileAttributesW(wide->c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
    return refused(path, systemReason(EISDIR));

  // Others may go on reading, writing, renaming or deleting the path, as on
  // other systems; what was opened stays what is read. Opening a pipe or a
  // device does not wait, and the type is checked on what was opened.
  HANDLE handle = ::CreateFileW(wide->c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return refused(path, reasonFor(::GetLastError()));
  auto closeAndRefuse = [&](const std::string& reason) {
    ::CloseHandle(handle);
    return refused(path, reason);
  };
  if (const DWORD type = ::GetFileType(handle); type != FILE_TYPE_DISK) return closeAndRefuse(kindOf(type));
  BY_HANDLE_FILE_INFORMATION info{};
  if (!::GetFileInformationByHandle(handle, &info)) return closeAndRefuse(reasonFor(::GetLastError()));
  if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return closeAndRefuse(systemReason(EISDIR));
  const std::int64_t size =
      static_cast<std::int64_t>((static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow);

  // The C runtime's descriptor owns the handle from here on.
  const int fd = ::_open_osfhandle(reinterpret_cast<std::intptr_t>(handle), _O_RDONLY | _O_BINARY);
  if (fd < 0) return closeAndRefuse(systemReason(errno));
  return RegularFile(fd, path, size);
}

RegularFile::RegularFile(RegularFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), path_(std::move(other.path_)), size_(other.size_) {}

RegularFile& RegularFile::operator=(RegularFile&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::_close(fd_);
    fd_ = std::exchange(other.fd_, -1);
    path_ = std::move(other.path_);
    size_ = other.size_;
  }
  return *this;
}

RegularFile::~RegularFile() {
  if (fd_ >= 0) ::_close(fd_);
}

// The file's own full path as the system knows it now, after any rename.
std::string RegularFile::samePath() const {
  const auto handle = reinterpret_cast<HANDLE>(::_get_osfhandle(fd_));
  std::vector<wchar_t> buffer(MAX_PATH);
  for (;;) {
    const DWORD length = ::GetFinalPathNameByHandleW(handle, buffer.data(), static_cast<DWORD>(buffer.size()),
                                                     FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (length == 0) return path_;
    if (length < buffer.size()) return narrow(std::wstring_view(buffer.data(), length));
    buffer.resize(length + 1);
  }
}

Result<std::size_t> RegularFile::readAt(std::int64_t offset, void* buffer, std::size_t size) const {
  const auto handle = reinterpret_cast<HANDLE>(::_get_osfhandle(fd_));
  OVERLAPPED at{};
  at.Offset = static_cast<DWORD>(static_cast<std::uint64_t>(offset) & 0xFFFFFFFFu);
  at.OffsetHigh = static_cast<DWORD>(static_cast<std::uint64_t>(offset) >> 32);
  DWORD got = 0;
  const DWORD want = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
  if (!::ReadFile(handle, buffer, want, &got, &at)) {
    const DWORD code = ::GetLastError();
    if (code == ERROR_HANDLE_EOF) return 0;
    return std::unexpected(windowsError("read " + path_, code));
  }
  return static_cast<std::size_t>(got);
}

Result<std::size_t> RegularFile::read(void* buffer, std::size_t size) const {
  const auto handle = reinterpret_cast<HANDLE>(::_get_osfhandle(fd_));
  DWORD got = 0;
  const DWORD want = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
  if (!::ReadFile(handle, buffer, want, &got, nullptr)) return std::unexpected(windowsError("read " + path_, ::GetLastError()));
  return static_cast<std::size_t>(got);
}

}  // namespace quorvel::system
