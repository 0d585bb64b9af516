/*
 * Finds programs by trying file names with the suffixes of PATHEXT. The public functions take
 * UTF-8, widen it for the system calls and narrow the result again; text that cannot be widened
 * ends as not found. runnableFile, programIn and searchPath differ in how they build the base
 * path, and all leave the choice of the actual file to withSuffix.
 */
#include <windows.h>

#include <cwctype>
#include <vector>

#include "system/executable_search.hpp"
#include "system/windows_text.hpp"

namespace quorvel::system {
namespace {

std::vector<std::wstring> split(const std::wstring& list, wchar_t separator) {
  std::vector<std::wstring> parts;
  std::size_t start = 0;
  // The end of the list counts as a last separator: for "a;b" the parts start at 0 and 2, then
  // start becomes 4, past the size of 3, and the loop stops.
  while (start <= list.size()) {
    std::size_t end = list.find(separator, start);
    if (end == std::wstring::npos) end = list.size();
    std::wstring part = list.substr(start, end - start);
    // PATH entries may be quoted to hold a semicolon.
    std::erase(part, L'"');
    if (!part.empty()) parts.push_back(std::move(part));
    start = end + 1;
  }
  return parts;
}

bool isFile(const std::wstring& path) {
  const DWORD attributes = ::GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

bool isAbsolute(const std::wstring& path) {
  // Accepts "C:\Tools" and "\\server\share". "C:Tools" and "\Tools" are refused, as they depend on
  // the current folder or drive.
  return (path.size() >= 3 && path[1] == L':' && (path[2] == L'\\' || path[2] == L'/')) ||
         (path.size() >= 2 && (path[0] == L'\\' || path[0] == L'/') && (path[1] == L'\\' || path[1] == L'/'));
}

std::wstring lower(std::wstring text) {
  for (auto& c : text) c = static_cast<wchar_t>(std::towlower(c));
  return text;
}

// The suffixes Windows runs a program by, from PATHEXT (".COM;.EXE;.BAT;.CMD"
// when it is unset).
std::vector<std::wstring> executableSuffixes() {
  std::wstring list = environmentValue(L"PATHEXT");
  if (list.empty()) list = L".COM;.EXE;.BAT;.CMD";
  return split(list, L';');
}

bool hasExecutableSuffix(const std::wstring& name) {
  const auto dot = name.find_last_of(L'.');
  // A dot followed by a separator belongs to a folder: "C:\tools.v2\ffmpeg" has no suffix of its
  // own.
  if (dot == std::wstring::npos || name.find_first_of(L"\\/", dot) != std::wstring::npos) return false;
  const std::wstring suffix = lower(name.substr(dot));
  for (const auto& known : executableSuffixes())
    if (lower(known) == suffix) return true;
  return false;
}

// `base` as it is when it already carries a suffix of PATHEXT, else with each
// of them in turn.
std::optional<std::string> withSuffix(const std::wstring& base) {
  if (hasExecutableSuffix(base)) {
    if (isFile(base)) return narrow(base);
    return std::nullopt;
  }
  // The order of PATHEXT decides between files of the same base name: with the default list,
  // ffmpeg.COM wins over ffmpeg.EXE. A file named plain "ffmpeg" is not found.
  for (const auto& suffix : executableSuffixes())
    if (isFile(base + suffix)) return narrow(base + suffix);
  return std::nullopt;
}

std::wstring joined(const std::wstring& folder, const std::wstring& name) {
  const bool endsWithSeparator = !folder.empty() && (folder.back() == L'\\' || folder.back() == L'/');
  return folder + (endsWithSeparator ? L"" : L"\\") + name;
}

}  // namespace

std::string executableDirectory() {
  std::vector<wchar_t> buffer(MAX_PATH);
  for (;;) {
    const DWORD length = ::GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (length == 0) return {};
    // A path that does not fit is cut and the buffer's size returned, so only a smaller length
    // proves the path complete. Otherwise the buffer doubles, from 260 to 520 and so on.
    if (length < buffer.size()) {
      std::wstring path(buffer.data(), length);
      const auto slash = path.find_last_of(L"\\/");
      return slash == std::wstring::npos ? std::string() : narrow(path.substr(0, slash));
    }
    buffer.resize(buffer.size() * 2);
  }
}

std::string searchPathVariable() { return narrow(environmentValue(L"PATH")); }

std::optional<std::string> runnableFile(const std::string& path) {
  auto wide = widen(path);
  if (!wide || wide->empty()) return std::nullopt;
  return withSuffix(*wide);
}

std::optional<std::string> programIn(const std::string& folder, std::string_view name) {
  auto wideFolder = widen(folder);
  auto wideName = widen(name);
  // An empty folder would make joined produce "\name", a path in the root of the current drive.
  if (!wideFolder || !wideName || wideFolder->empty() || wideName->empty()) return std::nullopt;
  return withSuffix(joined(*wideFolder, *wideName));
}

std::optional<std::string> searchPath(std::string_view name, std::string_view pathList) {
  auto wideName = widen(name);
  auto wideList = widen(pathList);
  if (!wideName || !wideList || wideName->empty()) return std::nullopt;
  for (const auto& folder : split(*wideList, L';')) {
    if (!isAbsolute(folder)) continue;
    if (auto found = withSuffix(joined(folder, *wideName))) return found;
  }
  return std::nullopt;
}

}  // namespace quorvel::system
