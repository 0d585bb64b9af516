// The real program in a real window: under Xvfb, with a session bus of its
// own and, when it is built, the local content service. The program must
// bring the page up far enough to ask IsAuthenticated, keep a second start
// from opening a second window (handing its files and links to the first),
// close on SIGTERM with exit status 0 and leave no process behind (the WebKit
// processes included), open where it was left, and draw at twice the pixels
// at scale 2.
//
// Paths come from the build: QUORVEL_BIN, QUORVEL_SERVICE_BIN (may be empty)
// and QUORVEL_SCREENSHOTS.
#include <gtest/gtest.h>
#include <sys/prctl.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "support/temp_dir.hpp"
#include "shell/window/display/processes.hpp"
// Last: Xlib defines macros (None, Status, Bool) that other headers use as names.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace quorvel::testing;

// This process's children, read from /proc.
std::set<pid_t> childrenOfThisProcess() {
  std::set<pid_t> out;
  for (const auto& task : fs::directory_iterator("/proc/self/task")) {
    std::ifstream in(task.path() / "children");
    pid_t pid;
    while (in >> pid) out.insert(pid);
  }
  return out;
}

std::string describe(pid_t pid) {
  std::string cmdline = readFile("/proc/" + std::to_string(pid) + "/cmdline");
  for (char& c : cmdline) c = c == '\0' ? ' ' : c;
  return std::to_string(pid) + " " + cmdline;
}

// Reaps children that have already ended (orphans of the program become ours).
void reapEnded() {
  while (::waitpid(-1, nullptr, WNOHANG) > 0) {
  }
}

class DesktopWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    // Orphans of the program (a WebKit process it failed to end) come to us,
    // so that we can see them.
    ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    fs::create_directories(tmp_.file("home"));
    base_ = currentEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS", "XDG_RUNTIME_DIR",
                             "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_CONFIG_HOME", "QUORVEL_TRACE_CALLS",
                             "QUORVEL_TRACE_EVENTS", "GDK_SCALE", "GDK_DPI_SCALE"}) {
      base_.erase(name);
    }
    base_["HOME"] = tmp_.file("home");
  }

  void startDisplay(const std::string& screen = "1280x800x24") {
    ASSERT_TRUE(startXvfb(xvfb_, base_, tmp_.file("xvfb.log"), display_, screen)) << readFile(tmp_.file("xvfb.log"));
  }

  void startSessionBus() {
    ASSERT_TRUE(quorvel::testing::startSessionBus(bus_, base_, tmp_.file("dbus.log"), busAddress_))
        << readFile(tmp_.file("dbus.log"));
  }

  void startService() {
    const std::string bin = QUORVEL_SERVICE_BIN;
    if (bin.empty()) return;
    fs::create_directories(tmp_.file("service"));
    service_.emplace(std::vector<std::string>{bin, "--port", "0", "--data", tmp_.file("service"), "--seed", "demo"},
                     base_, tmp_.file("service.log"), /*pipeOutput=*/true);
    serviceURL_ = service_->firstLine();
    ASSERT_TRUE(serviceURL_.starts_with("http://")) << serviceURL_ << readFile(tmp_.file("service.log"));
  }

  Environment programEnvironment() {
    auto env = base_;
    env["DISPLAY"] = display_;
    env["DBUS_SESSION_BUS_ADDRESS"] = busAddress_;
    env["QUORVEL_TRACE_CALLS"] = tmp_.file("calls.txt");
    env["QUORVEL_TRACE_EVENTS"] = tmp_.file("events.txt");
    env["XDG_CONFIG_HOME"] = tmp_.file("config");
    if (!serviceURL_.empty()) env["QUORVEL_API_BASE_URL"] = serviceURL_;
    return env;
  }

  // Starts the program and waits until its page has asked IsAuthenticated.
  std::unique_ptr<Child> startProgram(const Environment& env, const std::string& log) {
    std::filesystem::remove(tmp_.file("calls.txt"));
    auto program = std::make_unique<Child>(std::vector<std::string>{QUORVEL_BIN}, env, log);
    const bool asked =
        poll([&] { return readFile(tmp_.file("calls.txt")).find("IsAuthenticated\n") != std::string::npos; });
    EXPECT_TRUE(asked) << "the page never called IsAuthenticated; program output:\n" << readFile(log);
    return program;
  }

  // A program started with QUORVEL_BENCH=1 prints its READY line into `log`
  // once the page has drawn the view that answers IsAuthenticated.
  void waitUntilDrawn(const std::string& log) {
    const bool drawn = poll([&] { return readFile(log).find("READY ") != std::string::npos; });
    ASSERT_TRUE(drawn) << "the page never said it had drawn its first view; program output:\n" << readFile(log);
  }

  void stopProgram(Child& program, const std::string& log) {
    ASSERT_EQ(::kill(program.pid(), SIGTERM), 0);
    const auto status = program.waitFor(kPatience);
    ASSERT_TRUE(status) << "SIGTERM did not close the window";
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << readFile(log);
  }

  void screenshot(const std::string& name) {
    const fs::path shots = QUORVEL_SCREENSHOTS;
    fs::create_directories(shots);
    const std::string shot = (shots / name).string();
    Child import({"import", "-display", display_, "-window", "root", shot}, base_, tmp_.file("import.log"));
    const auto imported = import.waitFor(kPatience);
    EXPECT_TRUE(imported && WIFEXITED(*imported) && WEXITSTATUS(*imported) == 0) << readFile(tmp_.file("import.log"));
  }

  quorvel::testing::TempDir tmp_;
  Environment base_;
  std::optional<Child> xvfb_, bus_, service_;
  std::string display_, busAddress_, serviceURL_;
};

TEST_F(DesktopWindow, ShowsThePageAndClosesCleanlyOnSigterm) {
  ASSERT_NO_FATAL_FAILURE(startDisplay());
  ASSERT_NO_FATAL_FAILURE(startSessionBus());
  ASSERT_NO_FATAL_FAILURE(startService());

  const std::string log = tmp_.file("quorvel.log");
  const std::string calls = tmp_.file("calls.txt");
  auto env = programEnvironment();
  env["QUORVEL_BENCH"] = "1";
  Child program({QUORVEL_BIN}, env, log);
  const bool asked = poll([&] { return readFile(calls).find("IsAuthenticated\n") != std::string::npos; });
  ASSERT_TRUE(asked) << "the page never called IsAuthenticated; program output:\n" << readFile(log);

  // A second start hands over to the running program and ends at once.
  Child second({QUORVEL_BIN}, programEnvironment(), tmp_.file("second.log"));
  const auto secondStatus = second.waitFor(kPatience);
  ASSERT_TRUE(secondStatus) << "a second start opened a window of its own";
  EXPECT_TRUE(WIFEXITED(*secondStatus) && WEXITSTATUS(*secondStatus) == 0) << readFile(tmp_.file("second.log"));
  EXPECT_FALSE(program.waitFor(0s)) << "the running program ended: " << readFile(log);

  // Once the page has drawn its answer, keep a picture of the window.
  ASSERT_NO_FATAL_FAILURE(waitUntilDrawn(log));
  const fs::path shots = QUORVEL_SCREENSHOTS;
  fs::create_directories(shots);
  const std::string shot = (shots / "desktop.png").string();
  Child import({"import", "-display", display_, "-window", "root", shot}, base_, tmp_.file("import.log"));
  const auto imported = import.waitFor(kPatience);
  EXPECT_TRUE(imported && WIFEXITED(*imported) && WEXITSTATUS(*imported) == 0) << readFile(tmp_.file("import.log"));
  EXPECT_TRUE(fs::exists(shot));

  // Whatever is our child already (session bus services that the bus
  // started and left to us) is not the program's.
  const auto before = childrenOfThisProcess();
  ASSERT_EQ(::kill(program.pid(), SIGTERM), 0);
  const auto status = program.waitFor(kPatience);
  ASSERT_TRUE(status) << "SIGTERM did not close the window";
  EXPECT_TRUE(WIFEXITED(*status)) << "ended by signal " << WTERMSIG(*status);
  EXPECT_EQ(WEXITSTATUS(*status), 0) << readFile(log);

  reapEnded();
  std::vector<std::string> left;
  for (const pid_t pid : childrenOfThisProcess()) {
    if (!before.contains(pid)) left.push_back(describe(pid));
  }
  EXPECT_TRUE(left.empty()) << "processes left behind:\n" << ::testing::PrintToString(left);
}

TEST_F(DesktopWindow, WithoutADisplayItSaysSoAndFails) {
  // A display number no server listens on.
  int number = 900;
  while (fs::exists("/tmp/.X11-unix/X" + std::to_string(number)) || fs::exists("/tmp/.X" + std::to_string(number) + "-lock")) {
    ++number;
  }
  auto env = base_;
  env["DISPLAY"] = ":" + std::to_string(number);
  const std::string log = tmp_.file("quorvel.log");
  Child program({QUORVEL_BIN}, env, log);
  const auto status = program.waitFor(kPatience);
  ASSERT_TRUE(status);
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 1);
  EXPECT_NE(readFile(log).find("Error: cannot open display: :" + std::to_string(number) + "\n"), std::string::npos)
      << readFile(log);
}

// The program's window on the display, as the X server sees it.
class XWindows {
 public:
  explicit XWindows(const std::string& display) : display_(XOpenDisplay(display.c_str())) {}
  ~XWindows() {
    if (display_ != nullptr) XCloseDisplay(display_);
  }
  bool open() const { return display_ != nullptr; }

  // The shown top-level window titled `title`; 0 while there is none.
  ::Window find(const std::string& title) {
    ::Window root = DefaultRootWindow(display_), parent = 0, *children = nullptr;
    unsigned count = 0;
    ::Window found = 0;
    if (XQueryTree(display_, root, &root, &parent, &children, &count) == 0) return 0;
    for (unsigned i = 0; i < count && found == 0; ++i) {
      XWindowAttributes a;
      char* name = nullptr;
      if (XGetWindowAttributes(display_, children[i], &a) != 0 && a.map_state == IsViewable &&
          XFetchName(display_, children[i], &name) != 0 && name != nullptr) {
        if (title == name) found = children[i];
      }
      if (name != nullptr) XFree(name);
    }
    if (children != nullptr) XFree(children);
    return found;
  }

  struct Box {
    int x, y, width, height;
    friend bool operator==(const Box&, const Box&) = default;
  };
  Box box(::Window window) {
    XWindowAttributes a{};
    XGetWindowAttributes(display_, window, &a);
    return {a.x, a.y, a.width, a.height};
  }
  // As a window manager would on the user's drag; there is none here.
  void moveResize(::Window window, const Box& to) {
    XMoveResizeWindow(display_, window, to.x, to.y, static_cast<unsigned>(to.width), static_cast<unsigned>(to.height));
    XSync(display_, False);
  }

 private:
  ::Display* display_;
};

std::ostream& operator<<(std::ostream& out, const XWindows::Box& b) {
  return out << b.width << "x" << b.height << "+" << b.x << "+" << b.y;
}

TEST_F(DesktopWindow, OpensWhereItWasLeftAndTakesLaterStartsArguments) {
  ASSERT_NO_FATAL_FAILURE(startDisplay("1600x1000x24"));
  ASSERT_NO_FATAL_FAILURE(startSessionBus());
  XWindows x(display_);
  ASSERT_TRUE(x.open());
  const std::string log = tmp_.file("quorvel.log");
  const std::string events = tmp_.file("events.txt");
  const auto env = programEnvironment();

  // The first run: the default size in the middle of the screen.
  auto program = startProgram(env, log);
  ::Window window = 0;
  ASSERT_TRUE(poll([&] { return (window = x.find("Quorvel")) != 0; })) << readFile(log);
  EXPECT_EQ(x.box(window), (XWindows::Box{160, 100, 1280, 800}));

  // The user moves and resizes it.
  const XWindows::Box moved{50, 40, 1100, 720};
  x.moveResize(window, moved);
  ASSERT_TRUE(poll([&] { return x.box(window) == moved; }));

  // Later starts hand a link and a file (named relative to where they start)
  // to the running window and end at once.
  fs::create_directories(tmp_.file("clips"));
  const std::vector<std::vector<std::string>> later = {
      {QUORVEL_BIN, "quorvel://calendar/2026-12-16"},
      {"sh", "-c", "cd \"$0\" && exec \"$1\" clip.mp4", tmp_.file("clips"), QUORVEL_BIN},
  };
  for (const auto& argv : later) {
    Child second(argv, env, tmp_.file("second.log"));
    const auto status = second.waitFor(kPatience);
    ASSERT_TRUE(status) << "a second start opened a window of its own";
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << readFile(tmp_.file("second.log"));
  }
  const std::string clip = tmp_.file("clips") + "/clip.mp4";
  const std::string expected = "app:open [{\"uri\":\"quorvel://calendar/2026-12-16\"}]\n"
                               "app:open [{\"uri\":\"file://" + clip + "\",\"path\":\"" + clip + "\"}]\n";
  EXPECT_TRUE(poll([&] { return readFile(events).find(expected) != std::string::npos; })) << readFile(events);
  EXPECT_EQ(x.find("Quorvel"), window) << "a second window opened";

  ASSERT_NO_FATAL_FAILURE(stopProgram(*program, log));
  const std::string kept = readFile(tmp_.file("config") + "/quorvel/window.ini");
  EXPECT_NE(kept.find("x=50\ny=40\nwidth=1100\nheight=720\nmaximized=false\n"), std::string::npos) << kept;

  // The next run opens where the last one was left.
  program = startProgram(env, log);
  ASSERT_TRUE(poll([&] { return (window = x.find("Quorvel")) != 0; })) << readFile(log);
  EXPECT_EQ(x.box(window), moved);
  ASSERT_NO_FATAL_FAILURE(stopProgram(*program, log));
}

TEST_F(DesktopWindow, DrawsWithTwiceThePixelsAtScaleTwo) {
  ASSERT_NO_FATAL_FAILURE(startDisplay("2560x1600x24"));
  ASSERT_NO_FATAL_FAILURE(startSessionBus());
  ASSERT_NO_FATAL_FAILURE(startService());
  XWindows x(display_);
  ASSERT_TRUE(x.open());
  auto env = programEnvironment();
  env["GDK_SCALE"] = "2";
  env["QUORVEL_BENCH"] = "1";
  const std::string log = tmp_.file("quorvel.log");
  auto program = startProgram(env, log);
  ::Window window = 0;
  ASSERT_TRUE(poll([&] { return (window = x.find("Quorvel")) != 0; })) << readFile(log);
  // 1280 by 800 of the page's pixels, each drawn as two by two.
  EXPECT_EQ(x.box(window), (XWindows::Box{0, 0, 2560, 1600}));
  ASSERT_NO_FATAL_FAILURE(waitUntilDrawn(log));
  screenshot("desktop-scale-2.png");
  ASSERT_NO_FATAL_FAILURE(stopProgram(*program, log));
}

}  // namespace
