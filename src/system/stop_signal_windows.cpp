#include <windows.h>

#include "system/stop_signal.hpp"
#include "system/windows_text.hpp"

namespace quorvel::system {
namespace {

HANDLE stopEvent = nullptr;

// Runs on a thread the system starts for it; the waiting thread does the rest.
BOOL WINAPI onConsoleEvent(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      ::SetEvent(stopEvent);
      return TRUE;
    default:
      return FALSE;
  }
}

}  // namespace

Result<void> catchStopSignals() {
  stopEvent = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (stopEvent == nullptr) return std::unexpected(windowsError("cannot create the stop event", ::GetLastError()));
  if (!::SetConsoleCtrlHandler(onConsoleEvent, TRUE))
    return std::unexpected(windowsError("cannot catch Ctrl+C", ::GetLastError()));
  return {};
}

void waitForStopSignal() { ::WaitForSingleObject(stopEvent, INFINITE); }

}  // namespace quorvel::system
