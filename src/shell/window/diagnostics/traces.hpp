#pragma once
// What tests read to see how far the page has come, each trace a file named
// by an environment variable and written to only when it is set:
//
//   QUORVEL_TRACE_CALLS=<file>   the name of each operation the page calls,
//                                one a line, as its call returns
//   QUORVEL_TRACE_EVENTS=<file>  each event the program sends to the page,
//                                one a line: `<name> <items as JSON>`
#include <string_view>

#include "common/json.hpp"

namespace quorvel::shell {

// Any thread.
void traceCall(std::string_view operation);
void traceEvent(std::string_view name, const Json& items);

}  // namespace quorvel::shell
