#pragma once
// Child processes for the window tests: the program itself, Xvfb, a session
// bus and the content service.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace quorvel::testing {

using namespace std::chrono_literals;

// Upper bound that only keeps a broken run from hanging; nothing is timed.
inline constexpr auto kPatience = std::chrono::seconds(90);

using Environment = std::map<std::string, std::string>;

inline Environment currentEnvironment() {
  Environment env;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string text = *entry;
    const auto eq = text.find('=');
    if (eq != std::string::npos) env[text.substr(0, eq)] = text.substr(eq + 1);
  }
  return env;
}

inline std::string readFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Checks `condition` every 100 ms until it holds or patience runs out.
inline bool poll(auto condition) {
  const auto until = std::chrono::steady_clock::now() + kPatience;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(100ms);
  }
  return true;
}

// A child process, found on the search path. Its standard output goes to a pipe (to read its first
// line) or to `logFile`; standard error always goes to `logFile`. Stopped
// (SIGTERM, then SIGKILL) when it goes out of scope.
class Child {
 public:
  Child(std::vector<std::string> argv, const Environment& env, const std::string& logFile, bool pipeOutput = false) {
    std::vector<char*> args;
    for (auto& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    std::vector<std::string> envText;
    for (const auto& [k, v] : env) envText.push_back(k + "=" + v);
    std::vector<char*> envp;
    for (auto& e : envText) envp.push_back(e.data());
    envp.push_back(nullptr);

    int out[2] = {-1, -1};
    if (pipeOutput && ::pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    if (pipeOutput) posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    else posix_spawn_file_actions_addopen(&actions, 1, logFile.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, logFile.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    const int rc = posix_spawnp(&pid_, args[0], &actions, nullptr, args.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (pipeOutput) {
      ::close(out[1]);
      output_ = out[0];
    }
    if (rc != 0) throw std::runtime_error("cannot start " + argv[0] + ": " + std::strerror(rc));
  }
  ~Child() {
    stop();
    if (output_ >= 0) ::close(output_);
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  pid_t pid() const { return pid_; }

  std::string firstLine() {
    std::string line;
    char c;
    while (::read(output_, &c, 1) == 1 && c != '\n') line += c;
    return line;
  }

  // The wait status, once the child has ended within `patience`.
  std::optional<int> waitFor(std::chrono::steady_clock::duration patience) {
    const auto until = std::chrono::steady_clock::now() + patience;
    while (!status_) {
      int status = 0;
      const pid_t done = ::waitpid(pid_, &status, WNOHANG);
      if (done == pid_) status_ = status;
      else if (std::chrono::steady_clock::now() > until) return std::nullopt;
      else std::this_thread::sleep_for(50ms);
    }
    return status_;
  }

  void stop() {
    if (pid_ <= 0 || status_) return;
    ::kill(pid_, SIGTERM);
    if (!waitFor(10s)) {
      ::kill(pid_, SIGKILL);
      waitFor(10s);
    }
  }

 private:
  pid_t pid_ = -1;
  int output_ = -1;
  std::optional<int> status_;
};

// Xvfb on a free display that it picks itself; `display` becomes ":N".
inline bool startXvfb(std::optional<Child>& xvfb, const Environment& env, const std::string& logFile,
                      std::string& display, const std::string& screen = "1280x800x24") {
  int fds[2];
  if (::pipe(fds) != 0) return false;
  ::fcntl(fds[0], F_SETFD, FD_CLOEXEC);  // the write end is inherited on purpose
  xvfb.emplace(std::vector<std::string>{"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0",
                                        screen, "-nolisten", "tcp"},
               env, logFile);
  ::close(fds[1]);
  std::string number;
  char c;
  while (::read(fds[0], &c, 1) == 1 && c != '\n') number += c;
  ::close(fds[0]);
  if (number.empty()) return false;
  display = ":" + number;
  return true;
}

// A session bus of its own, so that nothing the test starts finds (or
// autolaunches) another one; `address` is the bus's address.
inline bool startSessionBus(std::optional<Child>& bus, const Environment& env, const std::string& logFile,
                            std::string& address) {
  bus.emplace(std::vector<std::string>{"dbus-daemon", "--session", "--nofork", "--nopidfile",
                                       "--print-address=1"},
              env, logFile, /*pipeOutput=*/true);
  address = bus->firstLine();
  return !address.empty();
}

}  // namespace quorvel::testing
