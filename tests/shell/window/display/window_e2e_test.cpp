// The real program in a real window: under Xvfb, with a session bus of its
// own and, when it is built, the local content service. The program must
// bring the page up far enough to ask IsAuthenticated, keep a second start
// from opening a second window, close on SIGTERM with exit status 0 and leave
// no process behind (the WebKit processes included).
//
// Paths come from the build: QUORVEL_BIN, QUORVEL_SERVICE_BIN (may be empty)
// and QUORVEL_SCREENSHOTS.
#include <gtest/gtest.h>
#include <sys/prctl.h>

#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "support/temp_dir.hpp"
#include "shell/window/display/processes.hpp"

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
                             "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_CONFIG_HOME", "QUORVEL_TRACE_CALLS"}) {
      base_.erase(name);
    }
    base_["HOME"] = tmp_.file("home");
  }

  void startDisplay() {
    ASSERT_TRUE(startXvfb(xvfb_, base_, tmp_.file("xvfb.log"), display_)) << readFile(tmp_.file("xvfb.log"));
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
    if (!serviceURL_.empty()) env["QUORVEL_API_BASE_URL"] = serviceURL_;
    return env;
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
  Child program({QUORVEL_BIN}, programEnvironment(), log);
  const bool asked = poll([&] { return readFile(calls).find("IsAuthenticated\n") != std::string::npos; });
  ASSERT_TRUE(asked) << "the page never called IsAuthenticated; program output:\n" << readFile(log);

  // A second start hands over to the running program and ends at once.
  Child second({QUORVEL_BIN}, programEnvironment(), tmp_.file("second.log"));
  const auto secondStatus = second.waitFor(kPatience);
  ASSERT_TRUE(secondStatus) << "a second start opened a window of its own";
  EXPECT_TRUE(WIFEXITED(*secondStatus) && WEXITSTATUS(*secondStatus) == 0) << readFile(tmp_.file("second.log"));
  EXPECT_FALSE(program.waitFor(0s)) << "the running program ended: " << readFile(log);

  // Let the page draw its answer, then keep a picture of the window.
  std::this_thread::sleep_for(1500ms);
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

}  // namespace
