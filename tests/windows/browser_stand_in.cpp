// Stands in for Edge in the window tests: writes its arguments, one a line,
// to arguments.txt in the folder of its --user-data-dir=, then stays while a
// file keep-open is there.
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

std::string utf8(const std::wstring& text) {
  const int length = ::WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
  std::string bytes(length > 0 ? length - 1 : 0, '\0');
  if (length > 1) ::WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, bytes.data(), length, nullptr, nullptr);
  return bytes;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  const std::wstring profileFlag = L"--user-data-dir=";
  std::wstring profile;
  std::string lines;
  for (int i = 1; i < argc; ++i) {
    const std::wstring arg = argv[i];
    if (arg.starts_with(profileFlag)) profile = arg.substr(profileFlag.size());
    lines += utf8(arg) + "\n";
  }
  if (profile.empty()) return 2;
  {
    std::ofstream(std::filesystem::path(profile + L"\\arguments.part"), std::ios::binary) << lines;
  }
  ::MoveFileExW((profile + L"\\arguments.part").c_str(), (profile + L"\\arguments.txt").c_str(),
                MOVEFILE_REPLACE_EXISTING);
  while (::GetFileAttributesW((profile + L"\\keep-open").c_str()) != INVALID_FILE_ATTRIBUTES) ::Sleep(20);
  return 0;
}
