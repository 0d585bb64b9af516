#pragma once
// With QUORVEL_TRACE_EVENTS=<file> set, each event the program sends to the
// page is appended to that file as one line, `<name> <items as JSON>` (tests
// use it to see what the page was told). Nothing is written when it is unset.
#include <string_view>

#include "common/json.hpp"

namespace quorvel::shell {

// Any thread.
void traceEvent(std::string_view name, const Json& items);

}  // namespace quorvel::shell
