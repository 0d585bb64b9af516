// The process tests' child. Its first argument says what it does:
//   args ...           prints each further argument on a line of its own
//   lines N            prints N numbered lines, then exits
//   stderr N           writes N bytes of 'e' to standard error
//   exit N             exits with code N
//   sleep MS           sleeps, then exits
//   grandchild         starts "child sleep 600000", prints its process id, sleeps
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

std::string utf8(const wchar_t* text) {
  const int length = ::WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  std::string bytes(length > 0 ? length - 1 : 0, '\0');
  if (length > 1) ::WideCharToMultiByte(CP_UTF8, 0, text, -1, bytes.data(), length, nullptr, nullptr);
  return bytes;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 2) return 2;
  const std::wstring mode = argv[1];
  const long number = argc > 2 ? std::wcstol(argv[2], nullptr, 10) : 0;
  if (mode == L"args") {
    for (int i = 2; i < argc; ++i) std::printf("%s\n", utf8(argv[i]).c_str());
  } else if (mode == L"lines") {
    for (long i = 1; i <= number; ++i) std::printf("line %ld\n", i);
  } else if (mode == L"stderr") {
    std::string bytes(static_cast<std::size_t>(number), 'e');
    std::fwrite(bytes.data(), 1, bytes.size(), stderr);
  } else if (mode == L"exit") {
    return static_cast<int>(number);
  } else if (mode == L"sleep") {
    ::Sleep(static_cast<DWORD>(number));
  } else if (mode == L"grandchild") {
    wchar_t self[MAX_PATH];
    ::GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring line = L"\"" + std::wstring(self) + L"\" sleep 600000";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    if (!::CreateProcessW(self, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info)) return 3;
    std::printf("%lu\n", static_cast<unsigned long>(info.dwProcessId));
    std::fflush(stdout);
    ::Sleep(600000);
  } else {
    return 2;
  }
  return 0;
}
