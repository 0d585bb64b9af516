/*
 * Subtracts the creation time Windows keeps for this process from the current system time.
 */
#include <windows.h>

#include "system/process_start.hpp"

namespace quorvel::system {

long long millisecondsSinceProcessStart() {
  FILETIME created{}, exited{}, kernel{}, user{};
  if (!::GetProcessTimes(::GetCurrentProcess(), &created, &exited, &kernel, &user)) return -1;
  FILETIME now{};
  ::GetSystemTimeAsFileTime(&now);
  auto ticks = [](const FILETIME& time) {  // 100 ns each
    return (static_cast<long long>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
  };
  // 10,000 ticks make one millisecond, so 25,000,000 ticks give 2,500.
  return (ticks(now) - ticks(created)) / 10'000;
}

}  // namespace quorvel::system
