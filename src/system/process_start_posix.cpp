#include <time.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "system/process_start.hpp"

namespace quorvel::system {

long long millisecondsSinceProcessStart() {
  // Field 22 of /proc/self/stat, counted after the command name, which is in
  // parentheses and may itself hold blanks and parentheses.
  std::ifstream in("/proc/self/stat");
  const std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const auto close = stat.rfind(')');
  if (close == std::string::npos) return -1;
  std::istringstream fields(stat.substr(close + 2));
  std::string field;
  for (int i = 3; i < 22 && fields >> field; ++i) {
  }
  unsigned long long startTicks = 0;
  if (!(fields >> startTicks)) return -1;
  const long long ticksPerSecond = sysconf(_SC_CLK_TCK);
  // The kernel counts the start on the boot clock, which goes on in suspend.
  timespec now{};
  clock_gettime(CLOCK_BOOTTIME, &now);
  const long long nowMs = static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1'000'000;
  return nowMs - static_cast<long long>(startTicks) * 1000 / ticksPerSecond;
}

}  // namespace quorvel::system
