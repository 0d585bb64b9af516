#pragma once
// The content type of each kind of file the page is built from, by file name
// extension. The embedding tool stamps it on every asset at build time.
// Module scripts only start with a JavaScript type, and fonts only load with
// their own type under the page's nosniff policy, so the table must be exact.
#include <algorithm>
#include <cctype>
#include <string_view>

namespace quorvel::shell {

struct ContentTypeRule {
  std::string_view extension;  // lower case, with the dot
  std::string_view contentType;
};

inline constexpr ContentTypeRule kContentTypes[] = {
    {".html", "text/html; charset=utf-8"},
    {".js", "text/javascript"},
    {".mjs", "text/javascript"},
    {".css", "text/css"},
    {".json", "application/json"},
    {".map", "application/json"},
    {".txt", "text/plain; charset=utf-8"},
    {".woff2", "font/woff2"},
    {".woff", "font/woff"},
    {".ttf", "font/ttf"},
    {".otf", "font/otf"},
    {".png", "image/png"},
    {".jpg", "image/jpeg"},
    {".jpeg", "image/jpeg"},
    {".gif", "image/gif"},
    {".webp", "image/webp"},
    {".svg", "image/svg+xml"},
    {".ico", "image/x-icon"},
};

inline constexpr std::string_view kDefaultContentType = "application/octet-stream";

inline std::string_view contentTypeFor(std::string_view path) {
  const auto dot = path.rfind('.');
  const auto slash = path.rfind('/');
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) return kDefaultContentType;
  const auto extension = path.substr(dot);
  for (const auto& rule : kContentTypes) {
    const bool same = std::ranges::equal(extension, rule.extension, [](char a, char b) {
      return std::tolower(static_cast<unsigned char>(a)) == b;
    });
    if (same) return rule.contentType;
  }
  return kDefaultContentType;
}

}  // namespace quorvel::shell
