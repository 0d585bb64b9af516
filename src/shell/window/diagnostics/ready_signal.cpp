/*
 * Reads the command-line flags of a timed run into a ReadySignal and builds the text lines that
 * report its moments. The flags say what to print and how long to wait; the lines carry wall-clock
 * nanoseconds, and the ready line adds the milliseconds since the process began.
 */
#include "shell/window/diagnostics/ready_signal.hpp"

#include <charconv>
#include <chrono>

#include "system/process_start.hpp"

namespace quorvel::shell {
namespace {

// Long enough for any benchmark, short enough that MS * 1000 fits GLib's
// and the kernel's timers.
constexpr int kLongestWaitMs = 24 * 60 * 60 * 1000;

// Wall-clock time, which a benchmark compares with its own.
long long realNanoseconds() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

std::optional<int> milliseconds(std::string_view text) {
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars stops at the first character it cannot use, so the end is compared too: "5x" is
  // refused, as are "-1" and an empty text.
  if (error != std::errc() || end != text.data() + text.size() || value < 0 || value > kLongestWaitMs) {
    return std::nullopt;
  }
  return value;
}

}  // namespace

// nullopt means the argument is not one of these flags; a flag with a bad value yields the error
// text.
std::optional<std::string> takeReadyFlag(std::string_view arg, ReadySignal& signal) {
  if (arg == "--bench-ready") {
    signal.print = true;
    return "";
  }
  for (auto [flag, slot] : {std::pair{std::string_view("--quit-after="), &signal.quitAfterMs},
                            std::pair{std::string_view("--timeout="), &signal.timeoutMs}}) {
    if (!arg.starts_with(flag)) continue;
    *slot = milliseconds(arg.substr(flag.size()));
    // The flag is named without its "=": --timeout=5x reads "invalid --timeout: 5x".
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

long long millisecondsSinceStart() { return system::millisecondsSinceProcessStart(); }

std::string readyLine() {
  return "READY real_ns=" + std::to_string(realNanoseconds()) +
         " tti_ms=" + std::to_string(millisecondsSinceStart());
}

std::string stepLine(std::string_view name) {
  std::string clean;
  // Spaces become "_" too, so the name stays one field of the line: "open file" gives "open_file".
  // A non-ASCII letter in UTF-8 gives one "_" per byte.
  for (const char c : name.substr(0, 200)) clean += (c >= 0x21 && c <= 0x7e) ? c : '_';
  if (clean.empty()) clean = "_";
  return "STEP " + clean + " real_ns=" + std::to_string(realNanoseconds());
}

}  // namespace quorvel::shell
