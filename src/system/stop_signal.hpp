#pragma once
// Ending a program that runs without a window from outside: SIGINT and
// SIGTERM on Linux; Ctrl+C, Ctrl+Break and the console closing on Windows.
#include "common/error.hpp"

namespace quorvel::system {

// Call once, early, before waiting.
Result<void> catchStopSignals();

// Returns once one of those has come.
void waitForStopSignal();

}  // namespace quorvel::system
