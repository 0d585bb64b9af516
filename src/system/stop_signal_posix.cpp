#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

#include "system/stop_signal.hpp"

namespace quorvel::system {
namespace {

// Libraries may have started threads of their own before main, so the
// signals cannot be kept to one thread by a mask; the handler (run by
// whichever thread gets the signal) only writes to a pipe that the waiting
// thread reads.
int stopPipe[2] = {-1, -1};

void onStopSignal(int) {
  const char byte = 1;
  [[maybe_unused]] auto written = ::write(stopPipe[1], &byte, 1);
}

}  // namespace

Result<void> catchStopSignals() {
  if (::pipe2(stopPipe, O_CLOEXEC) != 0) return fail("cannot create the signal pipe");
  struct sigaction action {};
  action.sa_handler = onStopSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  ::sigaction(SIGINT, &action, nullptr);
  ::sigaction(SIGTERM, &action, nullptr);
  return {};
}

// Waits in poll() rather than a blocking read(): ThreadSanitizer defers a
// signal's handler while its thread sits in a read, but runs it during poll.
void waitForStopSignal() {
  pollfd ready{stopPipe[0], POLLIN, 0};
  while (::poll(&ready, 1, -1) < 0 && errno == EINTR) {
  }
}

}  // namespace quorvel::system
