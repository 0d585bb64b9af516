#pragma once
// One JSON type for the whole program. Ordered, because records are written in
// the order their fields are declared and the page may rely on it.
#include <string>

#include <nlohmann/json.hpp>

namespace quorvel {

using Json = nlohmann::ordered_json;

// Compact JSON text for the page. Text from the program may hold bytes that
// are not UTF-8 (a file name, say); they become U+FFFD rather than an
// exception.
inline std::string dumpLenient(const Json& value) {
  return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace quorvel
