#include "shell/window/webview/bus_addresses.hpp"

#include <gdk/gdk.h>
#include <gio/gio.h>
#include <sys/stat.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace quorvel::shell {
namespace {

// D-Bus address values escape bytes as %XX.
std::string unescape(std::string_view value) {
  std::string out;
  for (std::size_t i = 0; i < value.size(); ++i) {
    if (value[i] == '%' && i + 2 < value.size()) {
      const std::string hex(value.substr(i + 1, 2));
      char* end = nullptr;
      const long byte = std::strtol(hex.c_str(), &end, 16);
      if (end == hex.c_str() + 2) {
        out += static_cast<char>(byte);
        i += 2;
        continue;
      }
    }
    out += value[i];
  }
  return out;
}

std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  for (std::size_t start = 0;;) {
    const auto end = text.find(separator, start);
    parts.push_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    if (end == std::string_view::npos) return parts;
    start = end + 1;
  }
}

// The socket a unix entry connects to by path; nothing for abstract sockets
// and for entries that name none.
std::optional<std::string> socketPathOf(std::string_view entry) {
  const auto colon = entry.find(':');
  if (colon == std::string_view::npos || entry.substr(0, colon) != "unix") return std::nullopt;
  for (const auto pair : split(entry.substr(colon + 1), ',')) {
    const auto eq = pair.find('=');
    if (eq == std::string_view::npos) continue;
    const auto key = pair.substr(0, eq);
    const std::string value = unescape(pair.substr(eq + 1));
    if (key == "path") return value;
    if (key == "runtime" && value == "yes") {
      const char* runtime = std::getenv("XDG_RUNTIME_DIR");
      return std::string(runtime != nullptr ? runtime : "") + "/bus";
    }
  }
  return std::nullopt;
}

// The sandbox mounts the socket's folder, so that a bus started again later
// is found there too; only a missing folder makes the mount fail.
bool folderExists(const std::string& socket) {
  const auto slash = socket.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : socket.substr(0, slash);
  struct stat st {};
  return ::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The display's AT_SPI_BUS property (X11 only); empty when there is none.
std::string displayAccessibilityBus() {
  if (gdk_display_get_default() == nullptr) return {};
  GdkAtom type = nullptr;
  gint format = 0, length = 0;
  g_autofree guchar* data = nullptr;
  std::string address;
  if (gdk_property_get(gdk_get_default_root_window(), gdk_atom_intern_static_string("AT_SPI_BUS"), GDK_TARGET_STRING,
                       0, 4096, FALSE, &type, &format, &length, &data) &&
      data != nullptr) {
    if (format == 8 && length > 0) address.assign(reinterpret_cast<const char*>(data), static_cast<std::size_t>(length));
  }
  return address;
}

// The accessibility bus as the session bus's launcher gives it; empty when
// there is no session bus or no launcher answers in time.
std::string liveAccessibilityBus() {
  g_autoptr(GDBusConnection) session = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (session == nullptr) return {};
  std::string address;
  g_autoptr(GVariant) reply =
      g_dbus_connection_call_sync(session, "org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress", nullptr,
                                  G_VARIANT_TYPE("(s)"), G_DBUS_CALL_FLAGS_NONE, 3000, nullptr, nullptr);
  if (reply != nullptr) {
    const gchar* text = nullptr;
    g_variant_get(reply, "(&s)", &text);
    if (text != nullptr) address = text;
  }
  return address;
}

// Keeps the variable's mountable entries; true when something usable is left.
bool keepMountable(const char* variable) {
  const char* value = std::getenv(variable);
  if (value == nullptr || *value == '\0') return false;
  const std::string kept = mountableBusAddress(value);
  if (kept.empty()) {
    ::unsetenv(variable);
    return false;
  }
  if (kept != value) ::setenv(variable, kept.c_str(), 1);
  return true;
}

}  // namespace

std::string mountableBusAddress(std::string_view address) {
  std::string kept;
  for (const auto entry : split(address, ';')) {
    if (entry.empty()) continue;
    if (const auto socket = socketPathOf(entry); socket && !folderExists(*socket)) continue;
    if (!kept.empty()) kept += ';';
    kept += entry;
  }
  return kept;
}

void prepareSandboxBuses() {
  keepMountable("DBUS_SESSION_BUS_ADDRESS");
  if (keepMountable("AT_SPI_BUS_ADDRESS")) return;  // it wins over the display's property
  const std::string fromDisplay = displayAccessibilityBus();
  if (fromDisplay.empty() || !mountableBusAddress(fromDisplay).empty()) return;
  // The property is left from an earlier session; the variable overrides it.
  if (const std::string live = mountableBusAddress(liveAccessibilityBus()); !live.empty()) {
    ::setenv("AT_SPI_BUS_ADDRESS", live.c_str(), 1);
    return;
  }
  // No bus to be had: an abstract address, which needs no mount and that
  // nothing listens on, keeps WebKit from mounting the property's folder.
  ::setenv("NO_AT_BRIDGE", "1", 1);
  ::setenv("AT_SPI_BUS_ADDRESS", "unix:abstract=quorvel-no-accessibility-bus", 1);
}

}  // namespace quorvel::shell
