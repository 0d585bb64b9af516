// Private files on Windows: folders and files get an access list for the
// current user alone (the counterpart of the modes on other systems, which
// are not used here), and a file is replaced by a rename that Windows does
// in one step.
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cerrno>

#include "storage/private_files.hpp"
#include "system/private_security.hpp"
#include "system/windows_text.hpp"

namespace quorvel::storage {
namespace {

using system::widen;

// Both "not found" codes become ENOENT, the error the POSIX side gives for a missing file or
// folder; other codes stay Windows errors.
std::unexpected<Error> failedOn(std::string_view operation, const std::string& path, DWORD code) {
  if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND)
    return std::unexpected(systemError(std::string(operation) + " " + path, ENOENT));
  return std::unexpected(system::windowsError(std::string(operation) + " " + path, code));
}

// Owns one file handle, with INVALID_HANDLE_VALUE, which CreateFileW returns on failure, as the
// empty state. close() may be called again: on an empty handle it does nothing and reports
// success.
class Handle {
 public:
  explicit Handle(HANDLE h) : h_(h) {}
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  ~Handle() { close(); }
  HANDLE get() const { return h_; }
  bool valid() const { return h_ != INVALID_HANDLE_VALUE; }
  bool close() {
    if (h_ == INVALID_HANDLE_VALUE) return true;
    // The member is emptied before CloseHandle runs, so the destructor does not close the same
    // handle twice, even after a failure.
    return ::CloseHandle(std::exchange(h_, INVALID_HANDLE_VALUE)) != 0;
  }

 private:
  HANDLE h_;
};

bool isSeparator(char c) { return c == '/' || c == '\\'; }

Result<void> makeFolder(const std::string& path, const system::PrivateSecurity& security) {
  auto wide = widen(path);
  if (!wide) return wrap("mkdir " + path, wide.error());
  if (::CreateDirectoryW(wide->c_str(), security.attributes())) return {};
  // Read at once, since the attribute lookups below can change the last error.
  const DWORD code = ::GetLastError();
  if (code == ERROR_ALREADY_EXISTS) {
    const DWORD attributes = ::GetFileAttributesW(wide->c_str());
    // An existing folder is accepted with the access list it has; a file under that name is
    // reported as ENOTDIR.
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return {};
    return std::unexpected(systemError("mkdir " + path, ENOTDIR));
  }
  // A drive or a share's root cannot be made, and need not be.
  if (code == ERROR_ACCESS_DENIED || code == ERROR_INVALID_NAME) {
    // The refusal is forgiven only if the folder is really there; otherwise the original code is
    // reported.
    const DWORD attributes = ::GetFileAttributesW(wide->c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return {};
  }
  return failedOn("mkdir", path, code);
}

}  // namespace

std::string dataFolderIn(const std::string& homeDir) {
  constexpr const char* kFolderName = ".quorvel-desktop";
  if (homeDir.empty()) return kFolderName;
  return isSeparator(homeDir.back()) ? homeDir + kFolderName : homeDir + "/" + kFolderName;
}

Result<void> makeFolders(const std::string& path, mode_t) {
  // Made once and shared by every folder this call creates.
  auto security = system::PrivateSecurity::forCurrentUser();
  if (!security) return wrap("mkdir " + path, security.error());
  // Each prefix that ends before a separator, then the whole path; a drive
  // ("C:") is no folder to make.
  for (std::size_t end = path.find_first_of("/\\", 1);; end = path.find_first_of("/\\", end + 1)) {
    // Either slash ends a prefix. "C:\a/b" gives "C:", skipped as a drive, then "C:\a", then the
    // whole path. Doubled or trailing separators give prefixes that end in one, and these are
    // skipped too.
    const std::string prefix = path.substr(0, end);
    const bool drive = prefix.size() == 2 && prefix[1] == ':';
    if (!prefix.empty() && !isSeparator(prefix.back()) && !drive) {
      if (auto made = makeFolder(prefix, *security); !made) return made;
    }
    if (end == std::string::npos) return {};
  }
}

Result<std::optional<std::string>> readWholeFile(const std::string& path, std::size_t limit) {
  auto wide = widen(path);
  if (!wide) return wrap("open " + path, wide.error());
  // Sharing all three kinds of access means this handle does not stop others from writing to or
  // deleting the file during the read.
  Handle file(::CreateFileW(wide->c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                            nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.valid()) {
    const DWORD code = ::GetLastError();
    // A missing parent folder counts as a missing file as well, so a first run without a data
    // folder is no error.
    if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND) return std::nullopt;
    return failedOn("open", path, code);
  }
  std::string content;
  char buffer[4096];
  for (;;) {
    DWORD n = 0;
    if (!::ReadFile(file.get(), buffer, sizeof buffer, &n, nullptr)) return failedOn("read", path, ::GetLastError());
    // A successful read of zero bytes is the end of the file.
    if (n == 0) return content;
    // Tested before the append: a file of exactly `limit` bytes passes, one byte more is an error.
    if (content.size() + n > limit) return fail("read " + path + ": larger than " + std::to_string(limit) + " bytes");
    content.append(buffer, n);
  }
}

Result<void> replaceFile(const std::string& folder, const std::string& name, std::string_view bytes, mode_t) {
  const std::string target = folder + "/" + name;
  // The access list and the wide names are prepared before the temporary file exists, so a failure
  // in any of them leaves nothing to delete.
  auto security = system::PrivateSecurity::forCurrentUser();
  if (!security) return wrap("create temporary file in " + folder, security.error());
  auto wideTarget = widen(target);
  if (!wideTarget) return wrap("create temporary file in " + folder, wideTarget.error());

  // A name no other writer picks: this process and a counter.
  static std::atomic<unsigned> counter{0};
  // For name "7.json", process 4120 and a counter at 0 this is ".7.json.4120.0" in the target's
  // folder.
  const std::string temporary = folder + "/." + name + "." + std::to_string(::GetCurrentProcessId()) + "." +
                                std::to_string(counter.fetch_add(1));
  auto wideTemporary = widen(temporary);
  if (!wideTemporary) return wrap("create temporary file in " + folder, wideTemporary.error());
  // The access list applies from creation, before the first byte is written. CREATE_NEW fails
  // rather than reuse an existing file, and share mode 0 keeps others from opening this one until
  // it is closed.
  Handle file(::CreateFileW(wideTemporary->c_str(), GENERIC_WRITE, 0, security->attributes(), CREATE_NEW,
                            FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.valid()) return failedOn("create temporary file in", folder, ::GetLastError());

  auto written = [&]() -> Result<void> {
    while (!bytes.empty()) {
      DWORD n = 0;
      // WriteFile takes a 32-bit length, so the bytes go out in pieces of at most 1 MiB; 2.5 MiB
      // takes pieces of 1, 1 and 0.5 when each is written in full.
      const DWORD want = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1 << 20));
      if (!::WriteFile(file.get(), bytes.data(), want, &n, nullptr)) return failedOn("write", temporary, ::GetLastError());
      bytes.remove_prefix(n);
    }
    // The content has to reach the disk before the file takes the target's name.
    if (!::FlushFileBuffers(file.get())) return failedOn("sync", temporary, ::GetLastError());
    // Must come before the move: the handle shares nothing, so Windows would refuse to rename the
    // file while it is open.
    if (!file.close()) return failedOn("close", temporary, ::GetLastError());
    // Write-through makes the call wait until the move is on disk, so no separate folder sync
    // follows.
    if (!::MoveFileExW(wideTemporary->c_str(), wideTarget->c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
      return failedOn("rename to", target, ::GetLastError());
    return {};
  }();
  if (!written) {
    // A handle still open here would block the deletion. After a failed move it is already closed
    // and this does nothing.
    file.close();
    ::DeleteFileW(wideTemporary->c_str());
  }
  return written;
}

Result<void> removeFile(const std::string& path) {
  auto wide = widen(path);
  if (!wide) return wrap("remove " + path, wide.error());
  if (::DeleteFileW(wide->c_str())) return {};
  const DWORD code = ::GetLastError();
  // A file or folder that is already gone is the result the caller wanted, so it counts as
  // success.
  if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND) return {};
  return failedOn("remove", path, code);
}

}  // namespace quorvel::storage
