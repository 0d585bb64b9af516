#include "system/open_url.hpp"

#include <string_view>

#include "system/open_url_platform.hpp"

namespace quorvel::system {
namespace {

bool isScheme(std::string_view text, std::string_view scheme) {
  if (text.size() != scheme.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if ((c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c) != scheme[i]) return false;
  }
  return true;
}

// The opener hands its text to the desktop, which would as readily start a
// program or open a local file; only web pages are its job.
Result<void> checkWebURL(std::string_view url) {
  const auto colon = url.find(':');
  const std::string_view scheme = url.substr(0, colon == std::string_view::npos ? 0 : colon);
  if (!isScheme(scheme, "http") && !isScheme(scheme, "https"))
    return fail("cannot open URL: only http: and https: URLs can be opened");
  const std::string_view rest = url.substr(colon + 1);
  if (!rest.starts_with("//") || rest.size() == 2 || rest.find_first_of("/?#", 2) == 2)
    return fail("cannot open URL: it names no host");
  for (const char c : url) {
    // A valid URL carries these percent-encoded; raw, they would be split
    // or cut on their way through the opener's shell script.
    if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7f)
      return fail("cannot open URL: it contains a space or a control character");
  }
  return {};
}

}  // namespace

Result<void> OpenURL(const std::string& url) {
  if (auto checked = checkWebURL(url); !checked) return checked;
  if (auto handed = handToBrowser(url); !handed) return wrap("cannot open URL", handed.error());
  return {};
}

}  // namespace quorvel::system
