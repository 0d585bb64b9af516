#include <windows.h>
#include <shlobj.h>

#include "system/home_directory.hpp"
#include "system/windows_text.hpp"

namespace quorvel::system {

// The user profile folder (C:\Users\<name>), where Windows programs keep a
// user's own files.
Result<std::string> HomeDirectory() {
  wchar_t* folder = nullptr;
  const HRESULT result = ::SHGetKnownFolderPath(FOLDERID_Profile, KF_FLAG_DEFAULT, nullptr, &folder);
  std::string home = SUCCEEDED(result) && folder != nullptr ? narrow(folder) : std::string();
  ::CoTaskMemFree(folder);
  if (home.empty()) return std::unexpected(Error("cannot find the home folder"));
  return home;
}

}  // namespace quorvel::system
