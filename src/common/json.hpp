#pragma once
// One JSON type for the whole program. Ordered, because records are written in
// the order their fields are declared and the page may rely on it.
#include <nlohmann/json.hpp>

namespace quorvel {
using Json = nlohmann::ordered_json;
}
