#include "shell/browser/open_url.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string_view>
#include <system_error>
#include <thread>

extern char** environ;

namespace quorvel::shell {
namespace {

constexpr const char* kOpener = "xdg-open";

bool isScheme(std::string_view text, std::string_view scheme) {
  if (text.size() != scheme.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if ((c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c) != scheme[i]) return false;
  }
  return true;
}

// The opener hands its text to the desktop, which would as readily start a
// program or open a local file; only web pages are its job.
Result<void> checkWebURL(std::string_view url) {
  const auto colon = url.find(':');
  const std::string_view scheme = url.substr(0, colon == std::string_view::npos ? 0 : colon);
  if (!isScheme(scheme, "http") && !isScheme(scheme, "https"))
    return fail("cannot open URL: only http: and https: URLs can be opened");
  const std::string_view rest = url.substr(colon + 1);
  if (!rest.starts_with("//") || rest.size() == 2 || rest.find_first_of("/?#", 2) == 2)
    return fail("cannot open URL: it names no host");
  for (const char c : url) {
    // A valid URL carries these percent-encoded; raw, they would be split
    // or cut on their way through the opener's shell script.
    if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7f)
      return fail("cannot open URL: it contains a space or a control character");
  }
  return {};
}

// The opener gets nothing of ours: no input, no place on our output (browsers
// are chatty), no other descriptors, default signal handling with nothing
// blocked, and a process group of its own, so a Ctrl-C meant for this program
// does not close the browser too.
class SpawnSetup {
 public:
  SpawnSetup() {
    posix_spawn_file_actions_init(&actions_);
    posix_spawnattr_init(&attributes_);
    posix_spawn_file_actions_addopen(&actions_, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions_, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions_, STDOUT_FILENO, STDERR_FILENO);
    posix_spawn_file_actions_addclosefrom_np(&actions_, STDERR_FILENO + 1);

    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes_, &none);
    sigset_t all;
    sigfillset(&all);
    posix_spawnattr_setsigdefault(&attributes_, &all);
    posix_spawnattr_setpgroup(&attributes_, 0);
    posix_spawnattr_setflags(&attributes_, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;
  ~SpawnSetup() {
    posix_spawnattr_destroy(&attributes_);
    posix_spawn_file_actions_destroy(&actions_);
  }

  const posix_spawn_file_actions_t* actions() const { return &actions_; }
  const posix_spawnattr_t* attributes() const { return &attributes_; }

 private:
  posix_spawn_file_actions_t actions_;
  posix_spawnattr_t attributes_;
};

// Waits for the opener on a thread of its own, so it never lingers as a
// zombie and the caller never waits for the browser.
void reapLater(pid_t pid) {
  try {
    std::thread([pid] {
      while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
      }
    }).detach();
  } catch (const std::system_error&) {
    // No thread to spare: the browser is open all the same, and the one
    // zombie goes when this process ends.
  }
}

}  // namespace

Result<void> OpenURL(const std::string& url) {
  if (auto checked = checkWebURL(url); !checked) return checked;

  const SpawnSetup setup;
  char* argv[] = {const_cast<char*>(kOpener), const_cast<char*>(url.c_str()), nullptr};
  pid_t pid = 0;
  const int error = ::posix_spawnp(&pid, kOpener, setup.actions(), setup.attributes(), argv, environ);
  if (error != 0) return fail(std::string("cannot open URL: ") + kOpener + ": " + std::strerror(error));
  reapLater(pid);
  return {};
}

}  // namespace quorvel::shell
