/*
 * Creates folders and files with an access list from PrivateSecurity, passed in the creating call
 * itself, so they never exist with wider access. A taken name is told apart from other failures:
 * the folder function draws another name, the file function returns false.
 */
#include <windows.h>

#include <array>

#include "system/private_paths.hpp"
#include "system/private_security.hpp"
#include "system/random_bytes.hpp"
#include "system/windows_text.hpp"

namespace quorvel::system {

Result<std::string> makePrivateFolder(const std::string& parent, std::string_view prefix) {
  auto security = PrivateSecurity::forCurrentUser();
  if (!security) return std::unexpected(security.error());
  constexpr std::string_view kLetters = "abcdefghijklmnopqrstuvwxyz0123456789";
  // Only a taken name leads to another attempt; any other failure returns at once.
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::array<unsigned char, 6> random{};
    if (auto filled = fillRandom(random); !filled) return std::unexpected(filled.error());
    std::string path = parent + "\\" + std::string(prefix);
    // The remainder picks one of 36 characters: byte 37 gives index 1, "b".
    for (unsigned char byte : random) path += kLetters[byte % kLetters.size()];
    auto wide = widen(path);
    if (!wide) return std::unexpected(wide.error());
    if (::CreateDirectoryW(wide->c_str(), security->attributes())) return path;
    if (const DWORD code = ::GetLastError(); code != ERROR_ALREADY_EXISTS) return fail(windowsReason(code));
  }
  return fail("no free name");
}

Result<bool> createPrivateFile(const std::string& path) {
  auto security = PrivateSecurity::forCurrentUser();
  if (!security) return std::unexpected(security.error());
  auto wide = widen(path);
  if (!wide) return std::unexpected(wide.error());
  // CREATE_NEW fails when the name exists, so a file already there is neither opened nor emptied.
  HANDLE file = ::CreateFileW(wide->c_str(), GENERIC_WRITE, 0, security->attributes(), CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file != INVALID_HANDLE_VALUE) {
    ::CloseHandle(file);
    return true;
  }
  const DWORD code = ::GetLastError();
  if (code == ERROR_FILE_EXISTS || code == ERROR_ALREADY_EXISTS) return false;
  return fail(windowsReason(code));
}

}  // namespace quorvel::system
