/*
 * Parses an address with GLib and judges it by its parts, not its text, as belonging to the app or
 * to the web. Each check parses afresh and frees the result on return; an address that doesn't
 * parse gives false or nothing.
 */
#include "shell/window/webview/page_origin.hpp"

#include <glib.h>

#include <memory>

namespace quorvel::shell {
namespace {

struct UriUnref {
  void operator()(GUri* uri) const { g_uri_unref(uri); }
};
using UriPtr = std::unique_ptr<GUri, UriUnref>;

UriPtr parse(std::string_view text) {
  const std::string copy(text);  // GLib wants a terminated string
  return UriPtr(g_uri_parse(copy.c_str(), G_URI_FLAGS_NONE, nullptr));
}

// Schemes come back lower case from GLib; hosts as written.
bool isAppOrigin(GUri* uri) {
  const char* host = g_uri_get_host(uri);
  return g_uri_get_scheme(uri) == kAppScheme && host != nullptr && g_ascii_strcasecmp(host, kAppHost.data()) == 0 &&
         g_uri_get_port(uri) == -1 && g_uri_get_userinfo(uri) == nullptr;
}

}  // namespace

bool isAppURL(std::string_view uri) {
  const auto parsed = parse(uri);
  return parsed && isAppOrigin(parsed.get());
}

std::optional<std::string> appPathOf(std::string_view uri) {
  const auto parsed = parse(uri);
  if (!parsed || !isAppOrigin(parsed.get())) return std::nullopt;
  const std::string path = g_uri_get_path(parsed.get());
  return path.empty() ? "/" : path;
}

bool isWebURL(std::string_view uri) {
  const auto parsed = parse(uri);
  if (!parsed) return false;
  const std::string_view scheme = g_uri_get_scheme(parsed.get());
  const char* host = g_uri_get_host(parsed.get());
  return (scheme == "http" || scheme == "https") && host != nullptr && *host != '\0';
}

}  // namespace quorvel::shell
