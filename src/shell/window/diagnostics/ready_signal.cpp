#include "shell/window/diagnostics/ready_signal.hpp"

#include <time.h>
#include <unistd.h>

#include <charconv>
#include <fstream>
#include <sstream>

namespace quorvel::shell {
namespace {

// Long enough for any benchmark, short enough that MS * 1000 fits GLib's
// and the kernel's timers.
constexpr int kLongestWaitMs = 24 * 60 * 60 * 1000;

long long nanoseconds(clockid_t clock) {
  timespec now{};
  clock_gettime(clock, &now);
  return static_cast<long long>(now.tv_sec) * 1'000'000'000LL + now.tv_nsec;
}

std::optional<int> milliseconds(std::string_view text) {
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || value < 0 || value > kLongestWaitMs) {
    return std::nullopt;
  }
  return value;
}

}  // namespace

std::optional<std::string> takeReadyFlag(std::string_view arg, ReadySignal& signal) {
  if (arg == "--bench-ready") {
    signal.print = true;
    return "";
  }
  for (auto [flag, slot] : {std::pair{std::string_view("--quit-after="), &signal.quitAfterMs},
                            std::pair{std::string_view("--timeout="), &signal.timeoutMs}}) {
    if (!arg.starts_with(flag)) continue;
    *slot = milliseconds(arg.substr(flag.size()));
    if (!*slot) return "invalid " + std::string(flag.substr(0, flag.size() - 1)) + ": " +
                       std::string(arg.substr(flag.size())) + " (milliseconds, 0 to " +
                       std::to_string(kLongestWaitMs) + ")";
    return "";
  }
  constexpr std::string_view kSteps = "--bench-steps=";
  if (arg.starts_with(kSteps)) {
    signal.stepsScript = arg.substr(kSteps.size());
    if (signal.stepsScript.empty()) return std::string("--bench-steps needs a file");
    return "";
  }
  return std::nullopt;
}

long long millisecondsSinceStart() {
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
  const long long nowMs = nanoseconds(CLOCK_BOOTTIME) / 1'000'000;
  return nowMs - static_cast<long long>(startTicks) * 1000 / ticksPerSecond;
}

std::string readyLine() {
  return "READY real_ns=" + std::to_string(nanoseconds(CLOCK_REALTIME)) +
         " tti_ms=" + std::to_string(millisecondsSinceStart());
}

std::string stepLine(std::string_view name) {
  std::string clean;
  for (const char c : name.substr(0, 200)) clean += (c >= 0x21 && c <= 0x7e) ? c : '_';
  if (clean.empty()) clean = "_";
  return "STEP " + clean + " real_ns=" + std::to_string(nanoseconds(CLOCK_REALTIME));
}

}  // namespace quorvel::shell
