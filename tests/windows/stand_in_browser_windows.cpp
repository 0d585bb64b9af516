// The stand-in browser on Windows: the shell opens http: URLs with the
// command the class "http" names, so for the test's length that command runs
// the test executable itself with `--browse URL`. What was there before is
// put back when the program ends. The class is written through
// HKEY_CLASSES_ROOT, which Windows keeps per user and Wine in the prefix (a
// class under the user's own key is one Wine's shell does not read).
#include <windows.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "support/stand_in_browser.hpp"

namespace quorvel::testing {
namespace {

const HKEY kClasses = HKEY_CLASSES_ROOT;
constexpr const wchar_t* kCommandKey = L"http\\shell\\open\\command";
constexpr const wchar_t* kClassKey = L"http";

struct Command {
  DWORD type = REG_SZ;
  std::wstring text;
};

bool createdClass = false;
std::optional<Command> previousCommand;

std::optional<Command> defaultValueOf(const wchar_t* keyName) {
  wchar_t buffer[2048];
  DWORD size = sizeof buffer;
  Command command;
  if (::RegGetValueW(kClasses, keyName, nullptr, RRF_RT_REG_SZ | RRF_RT_REG_EXPAND_SZ | RRF_NOEXPAND, &command.type,
                     buffer, &size) != ERROR_SUCCESS)
    return std::nullopt;
  command.text = buffer;
  return command;
}

void setDefaultValue(HKEY key, const Command& value) {
  ::RegSetValueExW(key, nullptr, 0, value.type, reinterpret_cast<const BYTE*>(value.text.c_str()),
                   static_cast<DWORD>((value.text.size() + 1) * sizeof(wchar_t)));
}

void restoreHandler() {
  if (createdClass) {
    ::RegDeleteTreeW(kClasses, kClassKey);
    return;
  }
  HKEY key = nullptr;
  if (::RegOpenKeyExW(kClasses, kCommandKey, 0, KEY_SET_VALUE, &key) != ERROR_SUCCESS) return;
  if (previousCommand) setDefaultValue(key, *previousCommand);
  else ::RegDeleteValueW(key, nullptr);
  ::RegCloseKey(key);
}

}  // namespace

void installStandInBrowser(const std::filesystem::path& dir) {
  wchar_t self[MAX_PATH];
  const DWORD length = ::GetModuleFileNameW(nullptr, self, MAX_PATH);
  const Command command{REG_SZ, L"\"" + std::wstring(self, length) + L"\" --browse \"%1\""};

  HKEY probe = nullptr;
  createdClass = ::RegOpenKeyExW(kClasses, kClassKey, 0, KEY_READ, &probe) != ERROR_SUCCESS;
  if (probe) ::RegCloseKey(probe);
  previousCommand = defaultValueOf(kCommandKey);

  HKEY key = nullptr;
  if (::RegCreateKeyExW(kClasses, kCommandKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr) !=
      ERROR_SUCCESS)
    return;
  setDefaultValue(key, command);
  ::RegCloseKey(key);
  std::atexit(restoreHandler);

  // The shell starts the handler with this process's environment.
  ::SetEnvironmentVariableW(L"QUORVEL_TEST_BROWSER_LOG", dir.wstring().c_str());
}

}  // namespace quorvel::testing
