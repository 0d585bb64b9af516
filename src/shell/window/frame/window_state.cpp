/*
 * Restores a window's place from a key file and saves it again when the window is destroyed.
 * rememberWindowGeometry loads the kept geometry, lets placeWindow check it against the monitors'
 * work areas, and applies the result before it connects its handlers. From then on the configure
 * and state handlers update one Tracked record owned by the window, and the destroy handler writes
 * it out. The placing itself is plain arithmetic on its arguments and needs no display.
 */
#include "shell/window/frame/window_state.hpp"

#include <glib/gstdio.h>

#include <algorithm>
#include <memory>

namespace quorvel::shell {
namespace {

constexpr char kGroup[] = "Window";
// How much of the window must lie on a monitor for its kept place to count:
// enough to grab it by its title bar.
constexpr int kVisibleEdge = 64;

// The length two spans share, 0 when they are apart: 100 to 900 against 0 to 800 gives 800 - 100 =
// 700.
int overlap(int aStart, int aLength, int bStart, int bLength) {
  return std::max(0, std::min(aStart + aLength, bStart + bLength) - std::max(aStart, bStart));
}

// The minimum wins over the space available: fit(1200, 600, 500) is 600.
int fit(int value, int min, int available) { return std::max(min, std::min(value, available)); }

// The area the kept window shows most of, if it shows enough anywhere.
const ScreenArea* areaShowing(const WindowGeometry& g, const std::vector<ScreenArea>& areas) {
  const ScreenArea* best = nullptr;
  long bestShown = 0;
  for (const auto& a : areas) {
    const int w = overlap(g.x, g.width, a.x, a.width);
    const int h = overlap(g.y, g.height, a.y, a.height);
    // A window smaller than the edge has to show in full. At x 1900 and 1000 wide, only 20 pixels
    // lie on a monitor ending at 1920, so that one does not count. On equal areas the earlier one
    // stays.
    if (w >= std::min(kVisibleEdge, g.width) && h >= std::min(kVisibleEdge, g.height) && long(w) * h > bestShown) {
      best = &a;
      bestShown = long(w) * h;
    }
  }
  return best;
}

}  // namespace

std::string windowStateFile() {
  g_autofree gchar* path = g_build_filename(g_get_user_config_dir(), "quorvel", "window.ini", nullptr);
  return path;
}

std::optional<WindowGeometry> loadWindowGeometry(const std::string& file) {
  g_autoptr(GKeyFile) keys = g_key_file_new();
  std::optional<WindowGeometry> out;
  if (g_key_file_load_from_file(keys, file.c_str(), G_KEY_FILE_NONE, nullptr)) {
    g_autoptr(GError) error = nullptr;
    // After the first error the remaining reads are skipped, because a GError that is already set
    // must not be passed to GLib again. One missing number thus discards the whole place, while a
    // missing "maximized" just means false.
    auto read = [&](const char* key) { return error == nullptr ? g_key_file_get_integer(keys, kGroup, key, &error) : 0; };
    WindowGeometry g;
    g.width = read("width");
    g.height = read("height");
    g.x = read("x");
    g.y = read("y");
    g.maximized = g_key_file_get_boolean(keys, kGroup, "maximized", nullptr) == TRUE;
    if (error == nullptr && g.width > 0 && g.height > 0) out = g;
  }
  return out;
}

bool saveWindowGeometry(const std::string& file, const WindowGeometry& g) {
  g_autofree gchar* dir = g_path_get_dirname(file.c_str());
  if (g_mkdir_with_parents(dir, 0700) != 0) return false;
  g_autoptr(GKeyFile) keys = g_key_file_new();
  g_key_file_set_integer(keys, kGroup, "x", g.x);
  g_key_file_set_integer(keys, kGroup, "y", g.y);
  g_key_file_set_integer(keys, kGroup, "width", g.width);
  g_key_file_set_integer(keys, kGroup, "height", g.height);
  g_key_file_set_boolean(keys, kGroup, "maximized", g.maximized ? TRUE : FALSE);
  // Written whole or not at all (a new file renamed over the old one).
  return g_key_file_save_to_file(keys, file.c_str(), nullptr) == TRUE;
}

WindowGeometry placeWindow(const std::optional<WindowGeometry>& kept, const std::vector<ScreenArea>& areas,
                           const WindowSizes& sizes) {
  // With no monitor known, an area of the default size at 0,0 stands in.
  const ScreenArea primary = areas.empty() ? ScreenArea{0, 0, sizes.width, sizes.height} : areas.front();
  if (kept) {
    if (const ScreenArea* area = areaShowing(*kept, areas)) {
      WindowGeometry g = *kept;
      g.width = fit(g.width, sizes.minWidth, area->width);
      g.height = fit(g.height, sizes.minHeight, area->height);
      // Pulled back onto the monitor when the fitted size would stick out.
      g.x = std::max(area->x, std::min(g.x, area->x + area->width - g.width));
      // In an area from 0 to 1080, a window 700 high kept at y 600 moves up to 380. If the minimum
      // height exceeds the area, the outer max pins the top edge, so the title bar stays in reach.
      g.y = std::max(area->y, std::min(g.y, area->y + area->height - g.height));
      return g;
    }
  }
  WindowGeometry g;
  g.width = fit(sizes.width, sizes.minWidth, primary.width);
  g.height = fit(sizes.height, sizes.minHeight, primary.height);
  // Centred, 1200 on a width of 1920 starts 360 in; a window wider than the area starts at its
  // left edge.
  g.x = primary.x + std::max(0, (primary.width - g.width) / 2);
  g.y = primary.y + std::max(0, (primary.height - g.height) / 2);
  // The maximised state survives even when the kept position is given up.
  g.maximized = kept && kept->maximized;
  return g;
}

namespace {

// The place as the user left it: the size and position before maximising.
struct Tracked {
  std::string file;
  WindowGeometry geometry;
};

std::vector<ScreenArea> workAreas(GtkWindow* window) {
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window));
  std::vector<ScreenArea> areas;
  GdkMonitor* primary = gdk_display_get_primary_monitor(display);
  // Some displays name no primary monitor; the first one then takes its part, as placeWindow reads
  // the front of the list as primary.
  if (primary == nullptr && gdk_display_get_n_monitors(display) > 0) primary = gdk_display_get_monitor(display, 0);
  auto add = [&](GdkMonitor* monitor) {
    GdkRectangle r;
    gdk_monitor_get_workarea(monitor, &r);
    areas.push_back({r.x, r.y, r.width, r.height});
  };
  if (primary != nullptr) add(primary);
  for (int i = 0; i < gdk_display_get_n_monitors(display); ++i) {
    GdkMonitor* monitor = gdk_display_get_monitor(display, i);
    if (monitor != primary) add(monitor);
  }
  return areas;
}

gboolean onConfigure(GtkWidget* widget, GdkEvent*, gpointer data) {
  auto& tracked = *static_cast<Tracked*>(data);
  // A maximised window's size is the monitor's; the kept one is for later.
  if (!tracked.geometry.maximized) {
    auto* window = GTK_WINDOW(widget);
    gtk_window_get_size(window, &tracked.geometry.width, &tracked.geometry.height);
    gtk_window_get_position(window, &tracked.geometry.x, &tracked.geometry.y);
  }
  return FALSE;
}

gboolean onWindowState(GtkWidget*, GdkEventWindowState* event, gpointer data) {
  auto& tracked = *static_cast<Tracked*>(data);
  // Restoring the window clears this, and onConfigure then records sizes and positions again.
  tracked.geometry.maximized = (event->new_window_state & GDK_WINDOW_STATE_MAXIMIZED) != 0;
  return FALSE;
}

void onDestroy(GtkWidget*, gpointer data) {
  // The record is still there: object data is freed when the window is finalised, after this
  // signal.
  const auto& tracked = *static_cast<Tracked*>(data);
  (void)saveWindowGeometry(tracked.file, tracked.geometry);  // a lost place is not worth a word
}

}  // namespace

void rememberWindowGeometry(GtkWindow* window, const std::string& file, const WindowSizes& sizes) {
  const WindowGeometry g = placeWindow(loadWindowGeometry(file), workAreas(window), sizes);
  gtk_window_set_default_size(window, g.width, g.height);
  gtk_window_move(window, g.x, g.y);
  if (g.maximized) gtk_window_maximize(window);

  // Starts from the place just applied, so a window that is never moved still saves a full
  // geometry, and one opened maximised keeps its earlier size.
  auto* tracked = new Tracked{file, g};
  g_object_set_data_full(G_OBJECT(window), "quorvel-window-geometry", tracked,
                         [](gpointer data) { delete static_cast<Tracked*>(data); });
  g_signal_connect(window, "configure-event", G_CALLBACK(onConfigure), tracked);
  g_signal_connect(window, "window-state-event", G_CALLBACK(onWindowState), tracked);
  g_signal_connect(window, "destroy", G_CALLBACK(onDestroy), tracked);
}

}  // namespace quorvel::shell
