// A real drag and drop on a (virtual) display: a drag source in a window of
// the test offers files as a URI list, the pointer is moved and its button
// pressed and released through the XTEST extension, as a user's hand would,
// and the drop lands on a web view watched as the program's window watches
// its own. The page keeps its drag events, and the program hears the paths.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "shell/window/desktop/drop_target.hpp"
#include "shell/window/webview/page_guard.hpp"
#include "support/temp_dir.hpp"
#include "shell/window/display/own_display.hpp"
#include "shell/window/display/processes.hpp"

// Last: Xlib defines macros (None, Status, Bool) that other headers use as names.
#include <X11/extensions/XTest.h>
#include <gdk/gdkx.h>

namespace {

namespace fs = std::filesystem;
using namespace quorvel::testing;
using quorvel::shell::DroppedFiles;

class VirtualDisplay : public ::testing::Environment {
 public:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(display_.start());
    ::setenv("NO_AT_BRIDGE", "1", 1);
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
  }
  void TearDown() override { display_.stop(); }

 private:
  OwnDisplay display_;
};

[[maybe_unused]] const auto* const kDisplay = ::testing::AddGlobalTestEnvironment(new VirtualDisplay);

// Runs the main loop for a while, or until `done` holds.
bool pumpUntil(auto done, std::chrono::milliseconds patience = std::chrono::duration_cast<std::chrono::milliseconds>(kPatience)) {
  const auto until = std::chrono::steady_clock::now() + patience;
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}
void pumpFor(std::chrono::milliseconds time) { pumpUntil([] { return false; }, time); }

// The middle of a widget, in screen coordinates.
std::pair<int, int> centreOf(GtkWidget* widget) {
  int x = 0, y = 0;
  gdk_window_get_origin(gtk_widget_get_window(widget), &x, &y);
  GtkAllocation box;
  gtk_widget_get_allocation(widget, &box);
  return {x + box.x + box.width / 2, y + box.y + box.height / 2};
}

// The pointer as a hand moves it: real input events from the X server.
class Pointer {
 public:
  Pointer() : display_(gdk_x11_display_get_xdisplay(gdk_display_get_default())) {}
  void moveTo(int x, int y) {
    XTestFakeMotionEvent(display_, -1, x, y, CurrentTime);
    XFlush(display_);
    x_ = x;
    y_ = y;
    pumpFor(std::chrono::milliseconds(30));
  }
  void glideTo(int x, int y, int steps) {
    const int fromX = x_, fromY = y_;
    for (int i = 1; i <= steps; ++i) moveTo(fromX + (x - fromX) * i / steps, fromY + (y - fromY) * i / steps);
  }
  void button(bool pressed) {
    XTestFakeButtonEvent(display_, 1, pressed ? True : False, CurrentTime);
    XFlush(display_);
    pumpFor(std::chrono::milliseconds(50));
  }

 private:
  ::Display* display_;
  int x_ = 0, y_ = 0;
};

constexpr char kPage[] = R"(<!doctype html>
<html><body style="margin:0;width:100vw;height:100vh">
<script>
  window.dragEvents = [];
  for (const type of ['dragenter', 'dragover', 'drop']) {
    document.addEventListener(type, (event) => {
      event.preventDefault();
      if (window.dragEvents.at(-1) !== type) window.dragEvents.push(type);
    });
  }
</script>
</body></html>)";

std::string evaluate(WebKitWebView* view, const char* script) {
  struct Outcome {
    bool done = false;
    std::string text;
  } outcome;
  webkit_web_view_evaluate_javascript(
      view, script, -1, nullptr, nullptr, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        auto& out = *static_cast<Outcome*>(data);
        JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, nullptr);
        if (value != nullptr) {
          char* text = jsc_value_to_string(value);
          out.text = text != nullptr ? text : "";
          g_free(text);
          g_object_unref(value);
        }
        out.done = true;
      },
      &outcome);
  pumpUntil([&] { return outcome.done; });
  return outcome.text;
}

TEST(FileDrop, ADropFromAnotherWindowBringsThePathsAndKeepsThePagesEvents) {
  TempDir files;
  const std::string photo = files.file("beach photo.png");
  std::ofstream(photo) << "\x89PNG\r\n\x1A\n";
  fs::create_directory(files.file("Albums"));
  gchar* photoURI = g_filename_to_uri(photo.c_str(), nullptr, nullptr);
  gchar* folderURI = g_filename_to_uri(files.file("Albums").c_str(), nullptr, nullptr);
  static std::vector<std::string> offered;
  offered = {photoURI, folderURI, "https://example.com/clip.mp4"};
  g_free(photoURI);
  g_free(folderURI);

  // One window: the drag source on the left, the web view on the right.
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 800, 500);
  gtk_window_move(GTK_WINDOW(window), 0, 0);
  GtkWidget* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
  GtkWidget* source = gtk_event_box_new();
  gtk_widget_set_size_request(source, 200, 500);
  gtk_container_add(GTK_CONTAINER(source), gtk_label_new("files"));
  auto* view = WEBKIT_WEB_VIEW(webkit_web_view_new());
  gtk_box_pack_start(GTK_BOX(row), source, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(row), GTK_WIDGET(view), TRUE, TRUE, 0);
  gtk_container_add(GTK_CONTAINER(window), row);

  GtkTargetEntry uriList{const_cast<gchar*>("text/uri-list"), 0, 0};
  gtk_drag_source_set(source, GDK_BUTTON1_MASK, &uriList, 1, GDK_ACTION_COPY);
  g_signal_connect(source, "drag-data-get",
                   G_CALLBACK(+[](GtkWidget*, GdkDragContext*, GtkSelectionData* data, guint, guint, gpointer) {
                     std::vector<gchar*> uris;
                     for (auto& u : offered) uris.push_back(u.data());
                     uris.push_back(nullptr);
                     gtk_selection_data_set_uris(data, uris.data());
                   }),
                   nullptr);

  quorvel::shell::guardWebView(view);
  std::vector<DroppedFiles> drops;
  quorvel::shell::watchFileDrops(view, [&](const DroppedFiles& files) { drops.push_back(files); });

  bool loaded = false;
  g_signal_connect(view, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer done) {
                     if (event == WEBKIT_LOAD_FINISHED) *static_cast<bool*>(done) = true;
                   }),
                   &loaded);
  webkit_web_view_load_html(view, kPage, "app://localhost/");
  gtk_widget_show_all(window);
  ASSERT_TRUE(pumpUntil([&] { return loaded && gtk_widget_get_mapped(GTK_WIDGET(view)); }));
  pumpFor(std::chrono::milliseconds(300));
  const char* pageURI = webkit_web_view_get_uri(view);
  const std::string before = pageURI != nullptr ? pageURI : "";

  // Press on the source, drag across, linger over the page, let go.
  Pointer pointer;
  const auto [fromX, fromY] = centreOf(source);
  const auto [toX, toY] = centreOf(GTK_WIDGET(view));
  pointer.moveTo(fromX, fromY);
  pointer.button(true);
  pointer.glideTo(fromX + 30, fromY, 6);  // past the drag threshold
  pointer.glideTo(toX, toY, 20);
  pointer.glideTo(toX + 20, toY + 10, 10);
  pumpFor(std::chrono::milliseconds(300));
  pointer.moveTo(toX + 25, toY + 10);
  pointer.button(false);

  ASSERT_TRUE(pumpUntil([&] { return !drops.empty(); }, std::chrono::seconds(20))) << "no drop was seen";
  ASSERT_EQ(drops.size(), 1u);
  EXPECT_EQ(drops[0].paths, std::vector<std::string>{photo});
  EXPECT_EQ(drops[0].skipped, (std::vector<std::string>{"Albums", "clip.mp4"}));

  // The page had its drag events, drop included, and stayed where it was.
  std::string events;
  pumpUntil([&] { return (events = evaluate(view, "window.dragEvents.join(',')")).ends_with("drop"); },
            std::chrono::seconds(10));
  EXPECT_EQ(events, "dragenter,dragover,drop");
  EXPECT_EQ(webkit_web_view_get_uri(view), before);

  gtk_widget_destroy(window);
  pumpFor(std::chrono::milliseconds(100));
}

}  // namespace
