#include <windows.h>
#include <shellapi.h>

#include <cstdint>

#include "system/open_url_platform.hpp"
#include "system/windows_text.hpp"

namespace quorvel::system {

Result<void> handToBrowser(const std::string& url) {
  auto wide = widen(url);
  if (!wide) return std::unexpected(wide.error());
  // The shell starts the program registered for http: and https: and does
  // not wait for it. Its answer is a number above 32 on success.
  const auto answer = reinterpret_cast<std::intptr_t>(
      ::ShellExecuteW(nullptr, L"open", wide->c_str(), nullptr, nullptr, SW_SHOWNORMAL));
  if (answer <= 32) return std::unexpected(Error{windowsReason(static_cast<unsigned long>(answer))});
  return {};
}

}  // namespace quorvel::system
