#pragma once
// The window's size, position and maximised state, kept between runs in
// $XDG_CONFIG_HOME/quorvel/window.ini. The first time, and whenever the kept
// place no longer lies on a monitor, the window opens at its default size,
// fitted to the monitor, in the middle of it.
#include <gtk/gtk.h>

#include <optional>
#include <string>
#include <vector>

namespace quorvel::shell {

struct WindowGeometry {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  bool maximized = false;
  friend bool operator==(const WindowGeometry&, const WindowGeometry&) = default;
};

struct ScreenArea {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
};

struct WindowSizes {
  int width, height;        // the default
  int minWidth, minHeight;  // never smaller, even on a smaller monitor
};

// $XDG_CONFIG_HOME/quorvel/window.ini (~/.config when it is unset).
std::string windowStateFile();

// Nothing when the file is missing, unreadable or lacks a usable size.
std::optional<WindowGeometry> loadWindowGeometry(const std::string& file);
// Creates the folder when needed; false when the file could not be written.
bool saveWindowGeometry(const std::string& file, const WindowGeometry& geometry);

// Where the window opens, given the monitors' work areas (the first is the
// primary one): the kept place, its size fitted to the monitor it is on, or
// the default size centred on the primary monitor.
WindowGeometry placeWindow(const std::optional<WindowGeometry>& kept, const std::vector<ScreenArea>& areas,
                           const WindowSizes& sizes);

// Opens `window` (not yet shown) where placeWindow says, and keeps its place
// in `file` as it changes, written when the window goes.
void rememberWindowGeometry(GtkWindow* window, const std::string& file, const WindowSizes& sizes);

}  // namespace quorvel::shell
