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

// "/" finds "/index.html". Unknown paths give nullptr.
const Asset* FindAsset(std::string_view path);

}  // namespace quorvel::shell
