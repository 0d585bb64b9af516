// The web process under the sandbox, on a display of its own (Xvfb): the
// program starts, and its page answers, even when the bus addresses it
// inherits name sockets whose folders are gone; and a web process that dies
// later leaves a notice with "Reload", not a blank window.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "shell/window/webview/crash_notice.hpp"
#include "shell/window/display/own_display.hpp"
#include "shell/window/display/processes.hpp"
#include "shell/window/webview/page_origin.hpp"
#include "shell/window/webview/web_context.hpp"
#include "support/temp_dir.hpp"

// Last: Xlib defines macros (None, Status, Bool) that other headers use as names.
#include <X11/Xatom.h>
#include <X11/extensions/XTest.h>
#include <gdk/gdkx.h>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace quorvel::testing;

// One display and bus serve every test in this binary, because GTK opens its default display once
// per process. The address is static so that StaleBus can read it without holding the environment
// object.
class VirtualDisplay : public ::testing::Environment {
 public:
  void SetUp() override {
    // A fatal failure inside start() returns only from start(); this wrapper makes SetUp stop too,
    // before GTK is initialised without a display.
    ASSERT_NO_FATAL_FAILURE(display_.start());
    bus = display_.busAddress();
    ::setenv("NO_AT_BRIDGE", "1", 1);
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
  }
  void TearDown() override { display_.stop(); }
  static inline std::string bus;

 private:
  OwnDisplay display_;
};

// Registered during static initialisation, so before RUN_ALL_TESTS. GoogleTest takes ownership of
// the object and deletes it; the pointer exists only to give the call a place to run.
[[maybe_unused]] const auto* const kDisplay = ::testing::AddGlobalTestEnvironment(new VirtualDisplay);

// Waits by running GTK's main loop on this thread, since signals, redraws and WebKit's replies
// arrive through it. Returns true as soon as done() holds and false after the deadline. With a
// condition that never holds it is a timed pause that still handles events.
bool pumpUntil(const std::function<bool()>& done, std::chrono::milliseconds patience = 60s) {
  const auto until = std::chrono::steady_clock::now() + patience;
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    // FALSE keeps the iteration from blocking: pending events are drained, then done() is asked
    // again after 5 ms.
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

// Every process below this one, the sandbox's included.
std::vector<pid_t> descendants(pid_t of) {
  std::vector<pid_t> found;
  // A process may end between being listed and being read; with the error code a missing task
  // folder gives an empty range, not an exception.
  std::error_code ec;
  // The kernel lists children per thread, so each task is read: a child started by a worker thread
  // is missing from the main thread's list.
  for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(of) + "/task", ec)) {
    std::ifstream children(task.path() / "children");
    for (pid_t pid; children >> pid;) {
      found.push_back(pid);
      for (pid_t below : descendants(pid)) found.push_back(below);
    }
  }
  return found;
}

std::vector<pid_t> webProcesses() {
  std::vector<pid_t> found;
  for (pid_t pid : descendants(::getpid())) {
    // The kernel cuts comm to 15 characters, so the 16 of "WebKitWebProcess" lose their last
    // letter; the prefix match also passes over the trailing newline.
    if (readFile("/proc/" + std::to_string(pid) + "/comm").starts_with("WebKitWebProces")) found.push_back(pid);
  }
  return found;
}

// Searches depth first and returns the first button whose label matches exactly, or null. The
// widget stays owned by its container.
GtkWidget* findButton(GtkWidget* widget, const std::string& label) {
  if (GTK_IS_BUTTON(widget)) {
    const char* text = gtk_button_get_label(GTK_BUTTON(widget));
    if (text != nullptr && text == label) return widget;
  }
  if (!GTK_IS_CONTAINER(widget)) return nullptr;
  GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
  GtkWidget* found = nullptr;
  for (GList* child = children; child != nullptr && found == nullptr; child = child->next) {
    found = findButton(GTK_WIDGET(child->data), label);
  }
  // Frees the list alone; the widgets in it belong to the container.
  g_list_free(children);
  return found;
}

// A press and release of the pointer's button where a hand would click.
void clickAt(GtkWidget* widget) {
  // A button's allocation is relative to the GDK window it sits in, so that window's origin on the
  // screen is added. With origin 0, box.x 350 and width 100, the pointer goes to x = 400, the
  // middle.
  int x = 0, y = 0;
  gdk_window_get_origin(gtk_widget_get_window(widget), &x, &y);
  GtkAllocation box;
  gtk_widget_get_allocation(widget, &box);
  ::Display* display = gdk_x11_display_get_xdisplay(gdk_display_get_default());
  // -1 means the screen the pointer is on. The last argument is a delay in milliseconds, and
  // CurrentTime is 0, so the event is sent at once.
  XTestFakeMotionEvent(display, -1, x + box.x + box.width / 2, y + box.y + box.height / 2, CurrentTime);
  XFlush(display);
  // Lets GTK handle the pointer's arrival before the press comes.
  pumpUntil([] { return false; }, 100ms);
  for (const bool pressed : {true, false}) {
    XTestFakeButtonEvent(display, 1, pressed ? True : False, CurrentTime);
    XFlush(display);
    pumpUntil([] { return false; }, 50ms);
  }
}

void screenshot(GtkWidget* window, const std::string& name) {
  const fs::path shots = QUORVEL_SCREENSHOTS;
  fs::create_directories(shots);
  GdkWindow* area = gtk_widget_get_window(window);
  GdkPixbuf* picture =
      gdk_pixbuf_get_from_window(area, 0, 0, gdk_window_get_width(area), gdk_window_get_height(area));
  ASSERT_NE(picture, nullptr);
  EXPECT_TRUE(gdk_pixbuf_save(picture, (shots / name).c_str(), "png", nullptr, nullptr));
  g_object_unref(picture);
}

TEST(WebProcess, ACrashShowsANoticeAndReloadBringsThePageBack) {
  WebKitWebContext* context = quorvel::shell::createWebContext();
  auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, nullptr));
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 800, 600);
  gtk_window_move(GTK_WINDOW(window), 0, 0);
  gtk_container_add(GTK_CONTAINER(window), quorvel::shell::withCrashNotice(view, std::string(quorvel::shell::kStartURL)));
  int loads = 0;
  // The plus turns the lambda into a plain function pointer, which cannot capture, so the counter
  // travels as user data. It is connected before the load starts, so the first finish is counted.
  g_signal_connect(view, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer count) {
                     if (event == WEBKIT_LOAD_FINISHED) ++*static_cast<int*>(count);
                   }),
                   &loads);
  webkit_web_view_load_uri(view, quorvel::shell::kStartURL.data());
  gtk_widget_show_all(window);
  ASSERT_TRUE(pumpUntil([&] { return loads == 1 && !webProcesses().empty(); })) << "the page never loaded";
  GtkWidget* reload = findButton(window, "Reload");
  ASSERT_NE(reload, nullptr);
  EXPECT_FALSE(gtk_widget_is_visible(reload)) << "the notice shows before anything happened";

  // SIGKILL cannot be caught, so the process ends with no chance to shut down in order.
  for (pid_t pid : webProcesses()) ::kill(pid, SIGKILL);
  // Mapped as well as visible: the click below needs a button that is really on the screen.
  ASSERT_TRUE(pumpUntil([&] { return gtk_widget_is_visible(reload) && gtk_widget_get_mapped(reload); }))
      << "no notice after the web process died";
  pumpUntil([] { return false; }, 300ms);  // drawn
  screenshot(window, "web-process-crashed.png");

  clickAt(reload);
  ASSERT_TRUE(pumpUntil([&] { return loads == 2; })) << "Reload did not load the page again";
  EXPECT_FALSE(gtk_widget_is_visible(reload));
  EXPECT_EQ(std::string(webkit_web_view_get_uri(view)), quorvel::shell::kStartURL);
  EXPECT_FALSE(webProcesses().empty());

  // GTK holds the reference to a toplevel window, so it is destroyed, not unreferenced; the pause
  // afterwards lets the teardown's events run.
  gtk_widget_destroy(window);
  g_object_unref(context);
  pumpUntil([] { return false; }, 200ms);
}

// The program under a stale bus address: it starts with the sandbox on and
// its page calls the program, then it ends cleanly on SIGTERM.
class StaleBus : public ::testing::Test {
 protected:
  // `stale` edits the environment last, so its bad address replaces the working one set here.
  // NO_AT_BRIDGE, which VirtualDisplay sets for this process, is removed so that the program does
  // not inherit it.
  void expectStarts(const std::function<void(Environment&)>& stale) {
    TempDir tmp;
    fs::create_directories(tmp.file("home"));
    auto env = currentEnvironment();
    for (const char* name : {"NO_AT_BRIDGE", "AT_SPI_BUS_ADDRESS", "XDG_RUNTIME_DIR", "QUORVEL_API_BASE_URL"}) env.erase(name);
    env["HOME"] = tmp.file("home");
    env["DBUS_SESSION_BUS_ADDRESS"] = VirtualDisplay::bus;
    env["QUORVEL_TRACE_CALLS"] = tmp.file("calls.txt");
    stale(env);
    Child program({QUORVEL_BIN}, env, tmp.file("quorvel.log"));
    // An early exit also ends the wait, so a crash is reported without using up the patience; the
    // check below therefore asks again that the program is still running.
    const bool asked = poll([&] {
      return readFile(tmp.file("calls.txt")).find("IsAuthenticated\n") != std::string::npos || program.waitFor(0s);
    });
    EXPECT_TRUE(asked && !program.waitFor(0s)) << "the page never called; program output:\n"
                                                << readFile(tmp.file("quorvel.log"));
    ::kill(program.pid(), SIGTERM);
    const auto status = program.waitFor(kPatience);
    ASSERT_TRUE(status);
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << readFile(tmp.file("quorvel.log"));
  }
};

TEST_F(StaleBus, SessionBusAddress) {
  expectStarts([](Environment& env) { env["DBUS_SESSION_BUS_ADDRESS"] = "unix:path=/nonexistent-session/bus"; });
}

TEST_F(StaleBus, AccessibilityBusAddress) {
  expectStarts([](Environment& env) { env["AT_SPI_BUS_ADDRESS"] = "unix:path=/nonexistent-session/at-spi"; });
}

// Left on the display by an earlier session: the live bus stands in for it.
TEST_F(StaleBus, AccessibilityBusOfTheDisplay) {
  ::Display* display = gdk_x11_display_get_xdisplay(gdk_display_get_default());
  // False creates the atom when no client has named it yet.
  const Atom name = XInternAtom(display, "AT_SPI_BUS", False);
  const std::string stale = "unix:path=/nonexistent-session/at-spi";
  XChangeProperty(display, DefaultRootWindow(display), name, XA_STRING, 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(stale.data()), static_cast<int>(stale.size()));
  // Waits until the server has handled the change, so the program, on a connection of its own,
  // finds the property in place.
  XSync(display, False);
  expectStarts([](Environment&) {});
  // The display is shared by all tests here, and a root window property would outlast this one.
  XDeleteProperty(display, DefaultRootWindow(display), name);
  XSync(display, False);
}

}  // namespace
