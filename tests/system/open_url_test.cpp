// OpenURL with the real xdg-open; a stand-in named by $BROWSER takes the
// browser's place, records the URL it was given and stays open until the test
// lets it go.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "system/open_url.hpp"

namespace fs = std::filesystem;
using quorvel::system::OpenURL;

namespace {

struct Child {
  pid_t pid;
  char state;  // 'Z' for a zombie
};

// This process's children, from /proc.
std::vector<Child> children() {
  std::vector<Child> found;
  for (const auto& entry : fs::directory_iterator("/proc")) {
    const std::string name = entry.path().filename();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream in(entry.path() / "stat");
    std::string stat;
    if (!std::getline(in, stat)) continue;  // gone meanwhile
    // "pid (comm) state ppid ...": comm may hold anything, so read after the last ')'.
    std::istringstream rest(stat.substr(stat.rfind(')') + 1));
    char state = 0;
    pid_t parent = 0;
    if (rest >> state >> parent && parent == ::getpid()) found.push_back({std::stoi(name), state});
  }
  return found;
}

bool hasLiveChild() {
  for (const auto& child : children())
    if (child.state != 'Z') return true;
  return false;
}

// Polls for a condition that the processes under test bring about.
bool eventually(const std::function<bool()>& condition) {
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > giveUp) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

class OpenURLTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // With a display or a known desktop, xdg-open would ask the desktop for
    // the real browser; without them it uses $BROWSER.
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "XDG_CURRENT_DESKTOP", "DESKTOP_SESSION", "KDE_FULL_SESSION",
                             "GNOME_DESKTOP_SESSION_ID", "MATE_DESKTOP_SESSION_ID", "DE"})
      ::unsetenv(name);
  }

  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "quorvel-browser-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    const fs::path browser = dir_ / "browser";
    std::ofstream(browser) << "#!/bin/sh\n"
                              "[ -e /proc/$$/fd/" << kStrayFd << " ] && : > '" << (dir_ / "stray-fd").string() << "'\n"
                              // Read with builtins only: a child such as grep could see the
                              // mask the shell holds for a moment while it forks.
                              "while read -r name mask; do case $name in SigBlk:|SigIgn:) echo \"$name $mask\";; esac; done"
                              " < /proc/$$/status > '" << signals().string() << "'\n"
                              "printf '%s' \"$1\" > '" << (dir_ / "url.part").string() << "'\n"
                              "mv '" << (dir_ / "url.part").string() << "' '" << url().string() << "'\n"
                              "i=0\n"
                              "while [ ! -e '" << release().string() << "' ] && [ $i -lt 600 ]; do sleep 0.1; i=$((i+1)); done\n";
    fs::permissions(browser, fs::perms::owner_all);
    ::setenv("BROWSER", browser.c_str(), 1);
    ASSERT_TRUE(children().empty()) << "children left from before";
  }

  void TearDown() override {
    std::ofstream(release()) << "";
    EXPECT_TRUE(eventually([] { return children().empty(); })) << "the opener was not reaped";
    fs::remove_all(dir_);
  }

  static constexpr int kStrayFd = 77;

  fs::path url() const { return dir_ / "url"; }
  fs::path signals() const { return dir_ / "signals"; }
  fs::path release() const { return dir_ / "release"; }

  // Opens `address`, checks the stand-in received it while the call did not
  // wait, then lets the stand-in end and checks nothing is left behind.
  void openAndCheck(const std::string& address) {
    SCOPED_TRACE(address);
    fs::remove(url());
    fs::remove(release());
    auto opened = OpenURL(address);
    ASSERT_TRUE(opened) << opened.error().message;

    ASSERT_TRUE(eventually([&] { return fs::exists(url()); })) << "the stand-in browser never ran";
    EXPECT_EQ(readFile(url()), address);
    // The stand-in is still open, so the call returned without waiting.
    EXPECT_TRUE(hasLiveChild());

    std::ofstream(release()) << "";
    EXPECT_TRUE(eventually([] { return children().empty(); })) << "a zombie or a stray process remains";
  }

  fs::path dir_;
};

TEST_F(OpenURLTest, HandsWebURLsToTheBrowserWithoutWaitingAndLeavesNoZombie) {
  for (const std::string address : {
           "https://app.quorvel.com/social/",
           "http://127.0.0.1:49152/auth/desktop/google/start/?port=49152&state=a%20b",
           "HTTPS://Example.com/x?q='$(touch%20nope)';&y=`id`#frag",
       })
    openAndCheck(address);
}

// The browser must not hold our descriptors open (a pipe a parent waits on, a
// listening socket) or inherit a signal mask or ignored signals of ours.
TEST_F(OpenURLTest, BrowserGetsNoDescriptorsAndDefaultSignals) {
  const int fd = ::open("/dev/null", O_RDONLY);  // inheritable on purpose
  ASSERT_EQ(::dup2(fd, kStrayFd), kStrayFd);
  ::close(fd);
  sigset_t usr1, previousMask;
  sigemptyset(&usr1);
  sigaddset(&usr1, SIGUSR1);
  ::pthread_sigmask(SIG_BLOCK, &usr1, &previousMask);
  struct sigaction ignore {}, previousAction {};
  ignore.sa_handler = SIG_IGN;
  ::sigaction(SIGUSR2, &ignore, &previousAction);

  openAndCheck("https://example.com/");

  ::sigaction(SIGUSR2, &previousAction, nullptr);
  ::pthread_sigmask(SIG_SETMASK, &previousMask, nullptr);
  ::close(kStrayFd);

  EXPECT_FALSE(fs::exists(dir_ / "stray-fd")) << "descriptor " << kStrayFd << " reached the browser";
  std::istringstream lines(readFile(signals()));
  std::string name, mask;
  int seen = 0;
  while (lines >> name >> mask) {
    const unsigned long long bits = std::stoull(mask, nullptr, 16);
    if (name == "SigBlk:") {
      EXPECT_EQ(bits & (1ull << (SIGUSR1 - 1)), 0u) << "SIGUSR1 blocked in the browser";
    } else if (name == "SigIgn:") {
      EXPECT_EQ(bits & (1ull << (SIGUSR2 - 1)), 0u) << "SIGUSR2 ignored in the browser";
    }
    ++seen;
  }
  EXPECT_EQ(seen, 2);
}

TEST_F(OpenURLTest, RefusesWhatIsNotAWebPage) {
  struct Case {
    const char* url;
    const char* error;
  };
  const char* const notWeb = "cannot open URL: only http: and https: URLs can be opened";
  const Case cases[] = {
      {"", notWeb},
      {"file:///etc/passwd", notWeb},
      {"/usr/bin/xterm", notWeb},
      {"javascript:alert(1)", notWeb},
      {"mailto:someone@example.com", notWeb},
      {"ftp://example.com/", notWeb},
      {"--help", notWeb},
      {"httpx://example.com/", notWeb},
      {"https:example.com", "cannot open URL: it names no host"},
      {"https://", "cannot open URL: it names no host"},
      {"https:///etc/passwd", "cannot open URL: it names no host"},
      {"https://example.com/a b", "cannot open URL: it contains a space or a control character"},
      {"https://example.com/\n--new-window", "cannot open URL: it contains a space or a control character"},
  };
  for (const auto& c : cases) {
    auto opened = OpenURL(c.url);
    ASSERT_FALSE(opened) << c.url;
    EXPECT_EQ(opened.error().message, c.error) << c.url;
  }
  EXPECT_TRUE(children().empty()) << "a refused URL started a process";
}

TEST_F(OpenURLTest, MissingOpenerIsAnError) {
  const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
  ::setenv("PATH", dir_.c_str(), 1);  // holds no xdg-open
  auto opened = OpenURL("https://example.com/");
  ::setenv("PATH", path.c_str(), 1);
  ASSERT_FALSE(opened);
  EXPECT_EQ(opened.error().message, "cannot open URL: xdg-open: no such file or directory");
}

}  // namespace
