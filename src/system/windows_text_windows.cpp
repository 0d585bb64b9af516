/*
 * Converts text between UTF-8 and UTF-16 and puts Windows errors into words. Each conversion asks
 * the system twice, first for the length and then for the text; windowsError builds on
 * windowsReason, whose text passes through narrow.
 */
#include <windows.h>

#include "system/windows_text.hpp"

namespace quorvel::system {

Result<std::wstring> widen(std::string_view utf8) {
  // MultiByteToWideChar reports a size of zero as an error, so empty text must be answered before
  // it.
  if (utf8.empty()) return std::wstring();
  const int size = static_cast<int>(utf8.size());
  const int length = ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), size, nullptr, 0);
  if (length <= 0) return fail("not valid UTF-8");
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), size, wide.data(), length);
  return wide;
}

std::string narrow(std::wstring_view utf16) {
  if (utf16.empty()) return {};
  const int size = static_cast<int>(utf16.size());
  const int length = ::WideCharToMultiByte(CP_UTF8, 0, utf16.data(), size, nullptr, 0, nullptr, nullptr);
  std::string text(static_cast<std::size_t>(length > 0 ? length : 0), '\0');
  if (length > 0) ::WideCharToMultiByte(CP_UTF8, 0, utf16.data(), size, text.data(), length, nullptr, nullptr);
  return text;
}

std::string windowsReason(unsigned long code) {
  wchar_t* buffer = nullptr;
  // The system allocates the message and stores its address in `buffer`, hence the cast; LocalFree
  // releases it once narrow has copied the text.
  const DWORD length = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code,
      MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US), reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::string text = length > 0 ? narrow(std::wstring_view(buffer, length)) : "error " + std::to_string(code);
  if (buffer != nullptr) ::LocalFree(buffer);
  // "Access is denied." plus its line break ends up as "access is denied".
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ' || text.back() == '.'))
    text.pop_back();
  if (!text.empty() && text[0] >= 'A' && text[0] <= 'Z') text[0] = static_cast<char>(text[0] - 'A' + 'a');
  return text;
}

Error windowsError(std::string_view context, unsigned long code) {
  std::string text(context);
  text += ": ";
  text += windowsReason(code);
  return Error{std::move(text)};
}

std::wstring environmentValue(const wchar_t* name) {
  const DWORD size = ::GetEnvironmentVariableW(name, nullptr, 0);
  if (size == 0) return {};
  std::wstring value(size, L'\0');
  const DWORD length = ::GetEnvironmentVariableW(name, value.data(), size);
  // The first call counts the terminating null, the second does not: "abc" gives 4, then 3. A
  // value that grew in between comes back empty.
  value.resize(length < size ? length : 0);
  return value;
}

}  // namespace quorvel::system
