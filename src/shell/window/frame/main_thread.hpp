#pragma once
// Hands work to the GTK main thread, the only one that may touch widgets and
// the web view. Safe to call from any thread; tasks run in the order given.
#include <functional>

namespace quorvel::shell {

void runOnMainThread(std::function<void()> task);

// Wakes the main loop so that a loop waiting for a condition checks it again.
void wakeMainThread();

}  // namespace quorvel::shell
