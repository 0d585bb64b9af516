#pragma once
// Makes the window's start measurable from outside. Started with
// --bench-ready (or QUORVEL_BENCH=1), the program prints one line
//
//   READY real_ns=<CLOCK_REALTIME in ns> tti_ms=<ms since the process began>
//
// on standard output once the page says its first view has painted. With
// --quit-after=MS the window closes by itself MS after that (exit status 0);
// with --timeout=MS the program gives up and fails when the page has not
// said so within MS of the start. --bench-steps=FILE runs the script in FILE
// on the page after it has loaded, to drive it through a benchmark; each
// step it reports comes out as a line `STEP <name> real_ns=<ns>`.
//
// Without these flags the page has nobody to tell and nothing is printed.
#include <optional>
#include <string>
#include <string_view>

namespace quorvel::shell {

struct ReadySignal {
  bool print = false;               // print the READY line
  std::optional<int> quitAfterMs;   // close the window this long after READY
  std::optional<int> timeoutMs;     // fail when READY has not come by then
  std::string stepsScript;          // a script run on the page; empty: none

  // Whether the page's signal is listened for at all.
  bool watched() const { return print || quitAfterMs || timeoutMs || !stepsScript.empty(); }
};

// Takes `arg` when it is one of the flags above, into `signal`. Returns
// nothing for an argument that is not one of them, an empty text for one
// taken, and the problem for a flag with a bad value.
std::optional<std::string> takeReadyFlag(std::string_view arg, ReadySignal& signal);

// The READY line, without its newline, for this moment.
std::string readyLine();
// A STEP line, without its newline, for this moment. `name` is cut to one
// printable line.
std::string stepLine(std::string_view name);

// Milliseconds since this process began, from the kernel's record of its
// start (so the loading of libraries before main counts too).
long long millisecondsSinceStart();

}  // namespace quorvel::shell
