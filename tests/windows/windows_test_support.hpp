#pragma once
// What the Windows tests share: a fresh folder (whose name holds a blank and
// letters beyond ASCII, so every test also checks the path's way through
// UTF-16), the folder of the test program, and an environment variable set
// for one scope.
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "system/windows_text.hpp"

namespace quorvel::testing {

// Wine does a few things differently from Windows; the tests that meet one
// say so and skip that part with the reason.
inline bool runningUnderWine() {
  const HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
  return ntdll != nullptr && ::GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

inline std::string thisProgramFolder() {
  wchar_t self[MAX_PATH];
  const DWORD length = ::GetModuleFileNameW(nullptr, self, MAX_PATH);
  const auto bytes = std::filesystem::path(std::wstring(self, length)).parent_path().u8string();
  return std::string(bytes.begin(), bytes.end());
}

class WindowsTempDir {
 public:
  WindowsTempDir() {
    static int counter = 0;
    path_ = std::filesystem::temp_directory_path() /
            (L"quorvel test Müller 日本 " + std::to_wstring(::GetCurrentProcessId()) + L"-" +
             std::to_wstring(++counter));
    std::filesystem::create_directories(path_);
  }
  ~WindowsTempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  WindowsTempDir(const WindowsTempDir&) = delete;
  WindowsTempDir& operator=(const WindowsTempDir&) = delete;

  std::string path() const { return utf8(path_); }
  std::string file(const std::string& name) const { return path() + "\\" + name; }

  static std::string utf8(const std::filesystem::path& path) {
    const auto bytes = path.u8string();
    return std::string(bytes.begin(), bytes.end());
  }

 private:
  std::filesystem::path path_;
};

inline std::filesystem::path pathOf(const std::string& utf8) {
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

inline void writeFile(const std::string& utf8Path, const std::string& content) {
  std::ofstream(pathOf(utf8Path), std::ios::binary) << content;
}

inline std::string readFile(const std::string& utf8Path) {
  std::ifstream in(pathOf(utf8Path), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class ScopedEnvironment {
 public:
  ScopedEnvironment(const wchar_t* name, const std::wstring& value) : name_(name) {
    wchar_t buffer[32767];
    const DWORD length = ::GetEnvironmentVariableW(name, buffer, 32767);
    if (length > 0) old_ = std::wstring(buffer, length);
    ::SetEnvironmentVariableW(name, value.c_str());
  }
  ~ScopedEnvironment() { ::SetEnvironmentVariableW(name_, old_ ? old_->c_str() : nullptr); }
  ScopedEnvironment(const ScopedEnvironment&) = delete;
  ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

 private:
  const wchar_t* name_;
  std::optional<std::wstring> old_;
};

}  // namespace quorvel::testing
