#pragma once
// Runs a piece of a test as an ordinary user. Root reads every file, so a
// test about what a user may read runs that part as nobody, in a child
// process, and gets back the text the child produced. Run as anybody else,
// the function simply runs here.
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>
#include <string>

namespace quorvel::testing {

// `produce` returns text; as root it runs in a child as nobody (uid and gid
// 65534). Throws when the child cannot drop its rights or fails to answer.
template <class F>
std::string asOrdinaryUser(F produce) {
  if (::geteuid() != 0) return produce();
  int fds[2];
  if (::pipe(fds) != 0) throw std::runtime_error("pipe failed");
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    constexpr uid_t nobody = 65534;
    if (::setgid(nobody) != 0 || ::setuid(nobody) != 0) ::_exit(2);
    const std::string text = produce();
    const bool written = ::write(fds[1], text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ::_exit(written ? 0 : 3);
  }
  ::close(fds[1]);
  std::string text;
  char buffer[4096];
  for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(n));
  ::close(fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) throw std::runtime_error("running as nobody failed");
  return text;
}

}  // namespace quorvel::testing
