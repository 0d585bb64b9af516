/*
 * Sorts the text a drop carries into files that can be read here and names for the rest. Each line
 * is trimmed, turned into a local path by GLib and then checked on disk; a line that fails either
 * step still yields a name, so nothing the user dropped vanishes silently. Blank lines and
 * comments are passed over, and no state is kept between calls.
 */
#include "shell/window/desktop/drop_uri_list.hpp"

#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quorvel::shell {
namespace {

// Dropping \r here is what lets the caller split at LF alone and still accept CRLF.
std::string_view trimmed(std::string_view line) {
  const auto first = line.find_first_not_of(" \t\r");
  if (first == std::string_view::npos) return {};
  const auto last = line.find_last_not_of(" \t\r");
  return line.substr(first, last - first + 1);
}

std::string baseNameOf(const std::string& path) {
  g_autofree gchar* name = g_path_get_basename(path.c_str());
  return name != nullptr ? name : path;
}

// A name the user recognises for something that is not a local file: the
// last segment of the URI's path, decoded, else its host, else the URI.
std::string nameOfURI(const std::string& uri) {
  // The path stays encoded here so that it is decoded just once below: /a/b%20c/ ends as "b c".
  g_autoptr(GUri) parsed = g_uri_parse(uri.c_str(), G_URI_FLAGS_ENCODED, nullptr);
  if (parsed == nullptr) return uri;
  std::string name;
  if (const char* path = g_uri_get_path(parsed); path != nullptr && *path != '\0') {
    g_autofree gchar* decoded = g_uri_unescape_string(path, nullptr);
    if (decoded != nullptr) {
      std::string_view rest = decoded;
      while (!rest.empty() && rest.back() == '/') rest.remove_suffix(1);
      const auto slash = rest.rfind('/');
      name = std::string(slash == std::string_view::npos ? rest : rest.substr(slash + 1));
    }
  }
  // A path of "/" trims to nothing, and one that cannot be decoded leaves the name empty too, so
  // the host stands in.
  if (name.empty() && g_uri_get_host(parsed) != nullptr) name = g_uri_get_host(parsed);
  return name.empty() ? uri : name;
}

// file:///x and file://localhost/x are this machine's; another host's file
// would only be a same-named file here.
bool isLocalHost(const char* host) {
  if (host == nullptr || *host == '\0') return true;
  if (g_ascii_strcasecmp(host, "localhost") == 0) return true;
  return g_ascii_strcasecmp(host, g_get_host_name()) == 0;
}

bool isReadableRegularFile(const std::string& path) {
  // stat follows symbolic links, so a link to a regular file passes, while folders, pipes and
  // devices do not.
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), R_OK) == 0;
}

}  // namespace

DroppedFiles classifyDroppedURIs(std::string_view uriList) {
  DroppedFiles out;
  while (!uriList.empty()) {
    const auto end = uriList.find('\n');
    const std::string_view line = trimmed(uriList.substr(0, end));
    uriList = end == std::string_view::npos ? std::string_view{} : uriList.substr(end + 1);
    if (line.empty() || line.front() == '#') continue;

    const std::string uri(line);
    g_autofree gchar* host = nullptr;
    g_autofree gchar* path = g_filename_from_uri(uri.c_str(), &host, nullptr);
    if (path == nullptr || !isLocalHost(host)) {
      out.skipped.push_back(nameOfURI(uri));
      continue;
    }
    std::string file = path;
    if (isReadableRegularFile(file)) out.paths.push_back(std::move(file));
    else out.skipped.push_back(baseNameOf(file));
  }
  return out;
}

}  // namespace quorvel::shell
