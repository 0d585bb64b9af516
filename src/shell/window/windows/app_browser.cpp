/*
 * Finds Edge or Chrome, prepares a profile folder and runs the browser as the program's window.
 * findAppBrowser checks the registry and then the install folders for one browser before it turns
 * to the next. Its path and the folder from browserProfileFolder go to showInAppBrowser, which
 * blocks until the browser process ends or the stop token fires.
 */
#include "shell/window/windows/app_browser.hpp"

#include <windows.h>
#include <shlobj.h>

#include <array>
#include <filesystem>
#include <string_view>

#include "system/executable_search.hpp"
#include "system/process.hpp"
#include "system/windows_text.hpp"

namespace quorvel::shell {
namespace {

struct BrowserPlace {
  const wchar_t* program;       // its name under "App Paths"
  const wchar_t* installedAt;   // below an install root
};

// In order of preference. Edge comes with Windows; Chrome is the common other
// browser that has an app mode.
constexpr std::array kBrowsers{
    BrowserPlace{L"msedge.exe", L"Microsoft\\Edge\\Application\\msedge.exe"},
    BrowserPlace{L"chrome.exe", L"Google\\Chrome\\Application\\chrome.exe"},
};

// Per-machine installs, then per-user ones.
constexpr std::array kInstallRoots{&FOLDERID_ProgramFiles, &FOLDERID_ProgramFilesX86, &FOLDERID_LocalAppData};

std::wstring knownFolder(REFKNOWNFOLDERID id) {
  wchar_t* folder = nullptr;
  const HRESULT result = ::SHGetKnownFolderPath(id, KF_FLAG_DEFAULT, nullptr, &folder);
  // The text is copied before the buffer is freed. The free is due after a failed call too, and
  // CoTaskMemFree accepts null.
  std::wstring path = SUCCEEDED(result) && folder != nullptr ? folder : L"";
  ::CoTaskMemFree(folder);
  return path;
}

bool isFile(const std::wstring& path) { return system::runnableFile(system::narrow(path)).has_value(); }

// The default value of the program's "App Paths" key: its full path, possibly
// in quotes.
std::wstring registeredPath(HKEY root, const wchar_t* program) {
  const std::wstring key = std::wstring(L"Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\") + program;
  // Room for 520 characters, which `size` counts as 1040 bytes. A longer value makes the call fail
  // and counts as not registered.
  wchar_t value[MAX_PATH * 2];
  DWORD size = sizeof value;
  if (::RegGetValueW(root, key.c_str(), nullptr, RRF_RT_REG_SZ, nullptr, value, &size) != ERROR_SUCCESS) return {};
  std::wstring path = value;
  if (path.size() >= 2 && path.front() == L'"' && path.back() == L'"') path = path.substr(1, path.size() - 2);
  return path;
}

std::optional<std::wstring> find(const BrowserPlace& browser) {
  for (const HKEY root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) {
    const std::wstring path = registeredPath(root, browser.program);
    // An entry can outlive an uninstalled browser, so a path whose file is gone falls through to
    // the next place.
    if (!path.empty() && isFile(path)) return path;
  }
  for (const auto* root : kInstallRoots) {
    const std::wstring folder = knownFolder(*root);
    // An empty folder would leave a path that starts with a single backslash, which Windows
    // resolves against the current drive.
    if (folder.empty()) continue;
    const std::wstring path = folder + L"\\" + browser.installedAt;
    if (isFile(path)) return path;
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> findAppBrowser() {
  for (const auto& browser : kBrowsers) {
    if (auto path = find(browser)) return system::narrow(*path);
  }
  return std::nullopt;
}

Result<std::string> browserProfileFolder() {
  const std::wstring localAppData = knownFolder(FOLDERID_LocalAppData);
  if (localAppData.empty()) return fail("cannot find the local application data folder");
  const std::filesystem::path folder = std::filesystem::path(localAppData) / L"Quorvel" / L"Browser";
  std::error_code error;
  // A folder that exists already makes this return false but leaves `error` clear, so only `error`
  // is checked.
  std::filesystem::create_directories(folder, error);
  if (error) return fail("cannot make the browser profile folder: " + error.message());
  return system::narrow(folder.wstring());
}

std::vector<std::string> appBrowserArguments(const std::string& url, const std::string& profileFolder) {
  // The separate user data folder matters for the wait in showInAppBrowser: on a profile already
  // in use, the new process would pass the URL to the running browser and exit at once, with the
  // window still open.
  return {
      "--app=" + url,
      "--user-data-dir=" + profileFolder,
      "--no-first-run",
      "--no-default-browser-check",
      "--window-size=1280,800",
  };
}

Result<void> showInAppBrowser(const std::string& browser, const std::string& url, const std::string& profileFolder,
                              std::stop_token stop) {
  const system::ProcessSpec spec{.program = browser, .args = appBrowserArguments(url, profileFolder)};
  // What the browser prints is of no use here; a line handler keeps it from
  // piling up over a long session.
  const auto ended = system::runProcess(spec, stop, [](std::string_view) {});
  // Only the cause goes into the message, as the arguments hold the URL with its token.
  if (!ended) return wrap("cannot start the browser", ended.error().cause);
  // A requested stop is a normal end, whatever exit state the browser reports.
  if (ended->cancelled || ended->succeeded()) return {};
  return fail("the browser ended with " + ended->describe());
}

}  // namespace quorvel::shell
