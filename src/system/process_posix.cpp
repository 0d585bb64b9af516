#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/eventfd.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>

#include "system/process.hpp"
#include "system/process_output.hpp"

extern char** environ;

namespace quorvel::system {
namespace {

// A file descriptor, closed when it goes out of scope.
class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Fd& operator=(Fd&& other) noexcept {
    reset(std::exchange(other.fd_, -1));
    return *this;
  }
  ~Fd() { reset(); }
  int get() const { return fd_; }
  void reset(int fd = -1) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }

 private:
  int fd_ = -1;
};

struct Pipe {
  Fd read, write;
};

// Pipe ends are kept above the standard descriptors: if the program was
// started with 0, 1 or 2 closed, a pipe end there would be overwritten by the
// child's own redirections before it is copied.
Result<Fd> aboveStandardFds(int fd) {
  if (fd > STDERR_FILENO) return Fd(fd);
  int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
  int err = errno;
  ::close(fd);
  if (moved < 0) return std::unexpected(systemError("pipe", err));
  return Fd(moved);
}

Result<Pipe> makePipe() {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return std::unexpected(systemError("pipe", errno));
  auto read = aboveStandardFds(fds[0]);
  auto write = aboveStandardFds(fds[1]);
  if (!read) return std::unexpected(read.error());
  if (!write) return std::unexpected(write.error());
  return Pipe{std::move(*read), std::move(*write)};
}

// Where the child's standard output and error go: the given descriptors, or
// /dev/null when they are -1. The child never sees our other descriptors.
class SpawnSetup {
 public:
  SpawnSetup(int stdoutFd, int stderrFd, bool ownProcessGroup, int passedFd = -1) {
    posix_spawn_file_actions_init(&actions_);
    posix_spawnattr_init(&attributes_);
    posix_spawn_file_actions_addopen(&actions_, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    if (stdoutFd >= 0) posix_spawn_file_actions_adddup2(&actions_, stdoutFd, STDOUT_FILENO);
    else posix_spawn_file_actions_addopen(&actions_, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    if (stderrFd >= 0) posix_spawn_file_actions_adddup2(&actions_, stderrFd, STDERR_FILENO);
    else posix_spawn_file_actions_adddup2(&actions_, STDOUT_FILENO, STDERR_FILENO);
    // After the standard ones, which may have come from a descriptor 3.
    if (passedFd >= 0) posix_spawn_file_actions_adddup2(&actions_, passedFd, kPassedFd);
    posix_spawn_file_actions_addclosefrom_np(&actions_, passedFd >= 0 ? kPassedFd + 1 : STDERR_FILENO + 1);

    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attributes_, &none);
    posix_spawnattr_setsigdefault(&attributes_, &all);
    short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
    if (ownProcessGroup) {
      // A Ctrl-C meant for this program does not reach the child too.
      posix_spawnattr_setpgroup(&attributes_, 0);
      flags |= POSIX_SPAWN_SETPGROUP;
    }
    posix_spawnattr_setflags(&attributes_, flags);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;
  ~SpawnSetup() {
    posix_spawnattr_destroy(&attributes_);
    posix_spawn_file_actions_destroy(&actions_);
  }

  // A program named without a slash is looked up on PATH.
  Result<pid_t> spawn(const ProcessSpec& spec) const {
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(spec.program.c_str()));
    for (const auto& arg : spec.args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    const int rc = ::posix_spawnp(&pid, spec.program.c_str(), &actions_, &attributes_, argv.data(), environ);
    if (rc != 0) return std::unexpected(systemError(spec.program, rc));
    return pid;
  }

 private:
  posix_spawn_file_actions_t actions_;
  posix_spawnattr_t attributes_;
};

void waitQuietly(pid_t pid) {
  while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
  }
}

// The started child. Whichever way runProcess is left (an exception from
// the line handler included), the child is killed and reaped.
class Child {
 public:
  explicit Child(pid_t pid) : pid_(pid) {}
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  ~Child() {
    if (pid_ > 0) {
      kill();
      (void)wait();
    }
  }
  void kill() const { ::kill(pid_, SIGKILL); }
  // Blocks until the child has ended; its wait status, or nothing when it
  // could not be waited for (someone else reaped it).
  std::optional<int> wait() {
    int status = 0;
    int rc;
    while ((rc = ::waitpid(pid_, &status, 0)) < 0 && errno == EINTR) {
    }
    pid_ = -1;
    if (rc < 0) return std::nullopt;
    return status;
  }

 private:
  pid_t pid_;
};

using output::LineSplitter;
using output::Tail;

// "Killed", "Segmentation fault" -> "killed", "segmentation fault".
std::string signalName(int sig) {
  const char* description = ::sigdescr_np(sig);
  if (description == nullptr) return "signal " + std::to_string(sig);
  std::string name = description;
  if (!name.empty()) name[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(name[0])));
  return name;
}

}  // namespace

std::string passedFilePath(const RegularFile&) { return kPassedFdPath; }

std::string ProcessOutcome::describe() const {
  if (timedOut) return "timed out";
  if (signal != 0) return "signal: " + signalName(signal);
  return "exit status " + std::to_string(exitCode);
}

std::expected<ProcessOutcome, StartError> runProcess(const ProcessSpec& spec, std::stop_token stop,
                                                     const LineHandler& onStdoutLine) {
  using Stage = StartError::Stage;
  auto out = makePipe();
  if (!out) return std::unexpected(StartError{Stage::Pipe, out.error()});
  auto err = makePipe();
  if (!err) return std::unexpected(StartError{Stage::Pipe, err.error()});
  // The stop callback may run on any thread; it only signals this one, which
  // does the killing, so the child is never signalled after it was reaped.
  Fd wake(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
  if (wake.get() < 0) return std::unexpected(StartError{Stage::Pipe, systemError("eventfd", errno)});

  if (stop.stop_requested()) return std::unexpected(StartError{Stage::Spawn, Error{"cancelled"}});
  auto pid = SpawnSetup(out->write.get(), err->write.get(), false, spec.passedFd).spawn(spec);
  if (!pid) return std::unexpected(StartError{Stage::Spawn, pid.error()});
  Child child(*pid);
  out->write.reset();
  err->write.reset();
  // Tells when the child has ended even if something else keeps its pipes
  // open; without it (very old kernels) the pipes' end has to do.
  Fd exited(static_cast<int>(::syscall(SYS_pidfd_open, *pid, 0)));

  ProcessOutcome outcome;
  Tail stderrTail(spec.stderrTailBytes);
  {
    std::stop_callback onStop(stop, [fd = wake.get()] {
      std::uint64_t one = 1;
      (void)!::write(fd, &one, sizeof one);
    });
    std::optional<LineSplitter> lines;
    if (onStdoutLine) lines.emplace(onStdoutLine, stop);

    enum { kOut, kErr, kWake, kExited };
    pollfd fds[4] = {{out->read.get(), POLLIN, 0},
                     {err->read.get(), POLLIN, 0},
                     {wake.get(), POLLIN, 0},
                     {exited.get(), POLLIN, 0}};
    char buffer[16 * 1024];
    bool childEnded = exited.get() < 0;  // unknown: rely on the pipes alone
    const auto deadline = std::chrono::steady_clock::now() + spec.timeout;
    while (fds[kOut].fd >= 0 || fds[kErr].fd >= 0 || !childEnded) {
      int wait = -1;
      if (spec.timeout.count() > 0) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
          child.kill();
          outcome.timedOut = true;
          break;
        }
        wait = static_cast<int>(std::min<std::int64_t>(left.count(), INT32_MAX));
      }
      const int ready = ::poll(fds, 4, wait);
      if (ready < 0) {
        if (errno == EINTR) continue;
        child.kill();
        break;
      }
      if (ready == 0) continue;  // the deadline is looked at above
      if (fds[kWake].revents != 0) {
        child.kill();
        outcome.cancelled = true;
        break;
      }
      if (fds[kExited].revents != 0) {
        childEnded = true;
        fds[kExited].fd = -1;
      }
      for (int i : {kOut, kErr}) {
        if (fds[i].fd < 0 || fds[i].revents == 0) continue;
        ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (n <= 0) {
          fds[i].fd = -1;  // end of stream
          continue;
        }
        std::string_view data(buffer, static_cast<std::size_t>(n));
        if (i == kErr) stderrTail.append(data);
        else if (lines) lines->feed(data);
        else outcome.stdoutText.append(data);
      }
    }
    if (lines && !outcome.cancelled) lines->finish();
  }  // the stop callback is gone before `wake` closes

  out->read.reset();
  err->read.reset();
  auto status = child.wait();
  if (!status) {
    outcome.exitCode = -1;
  } else if (WIFSIGNALED(*status)) {
    outcome.signal = WTERMSIG(*status);
  } else {
    outcome.exitCode = WEXITSTATUS(*status);
  }
  outcome.stderrTail = stderrTail.take();
  return outcome;
}

Result<void> startDetached(const ProcessSpec& spec) {
  auto pid = SpawnSetup(-1, -1, true).spawn(spec);
  if (!pid) return std::unexpected(pid.error());
  // Reaped on a thread of its own, so it never lingers as a zombie and the
  // caller never waits for it.
  try {
    std::thread([pid = *pid] { waitQuietly(pid); }).detach();
  } catch (const std::system_error&) {
    // No thread to spare: the program runs all the same, and the one zombie
    // goes when this process ends.
  }
  return {};
}

}  // namespace quorvel::system
