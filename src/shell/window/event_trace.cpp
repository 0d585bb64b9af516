/*
 * Appends each event to the file the environment names, looked up once at the first call.
 */
#include "shell/window/event_trace.hpp"

#include <cstdlib>
#include <fstream>
#include <mutex>
#include <string>

namespace quorvel::shell {

void traceEvent(std::string_view name, const Json& items) {
  static const std::string file = [] {
    const char* value = std::getenv("QUORVEL_TRACE_EVENTS");
    return std::string(value != nullptr ? value : "");
  }();
  if (file.empty()) return;
  static std::mutex mu;
  // Held through the write, so that lines from different threads do not mix.
  std::lock_guard lock(mu);
  std::ofstream(file, std::ios::app) << name << ' ' << items.dump() << '\n';
}

}  // namespace quorvel::shell
