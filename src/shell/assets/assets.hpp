#pragma once
// The built page, carried in the executable and served from memory by both
// transports (the window's custom scheme and browser mode).
#include <string_view>

namespace quorvel::shell {

struct Asset {
  std::string_view path;         // "/index.html", "/assets/index-1a2b.js", "/src/assets/images/logo.png"
  std::string_view contentType;  // "text/javascript", "text/html; charset=utf-8", ...
  std::string_view bytes;
};

// The page's Content-Security-Policy, sent with every page response by both
// transports: scripts, styles and fonts from the app only; images and media
// also from the service (http/https) and data:/blob: URLs; connections to the
// app only. Inline style attributes are the page's own (the view framework
// sets them), so styles allow them; scripts never run inline.
inline constexpr std::string_view kContentSecurityPolicy =
    "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; font-src 'self'; "
    "img-src 'self' http: https: data: blob:; media-src 'self' http: https: data: blob:; "
    "connect-src 'self'; object-src 'none'; base-uri 'none'; form-action 'none'; frame-ancestors 'none'";

// "/" finds "/index.html". Unknown paths give nullptr.
const Asset* FindAsset(std::string_view path);

}  // namespace quorvel::shell
