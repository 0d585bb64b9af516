#include "shell/window/diagnostics/traces.hpp"

#include <cstdlib>
#include <fstream>
#include <mutex>
#include <string>

namespace quorvel::shell {
namespace {

// A trace file named by `variable`, read once; lines from any thread.
class TraceFile {
 public:
  explicit TraceFile(const char* variable) {
    if (const char* value = std::getenv(variable)) path_ = value;
  }

  template <typename... Parts>
  void append(const Parts&... parts) {
    if (path_.empty()) return;
    std::lock_guard lock(mu_);
    std::ofstream out(path_, std::ios::app);
    (out << ... << parts) << '\n';
  }

 private:
  std::string path_;  // empty: not traced
  std::mutex mu_;
};

}  // namespace

void traceCall(std::string_view operation) {
  static TraceFile calls("QUORVEL_TRACE_CALLS");
  calls.append(operation);
}

void traceEvent(std::string_view name, const Json& items) {
  static TraceFile events("QUORVEL_TRACE_EVENTS");
  events.append(name, ' ', items.dump());
}

}  // namespace quorvel::shell
