// Request bodies as the local content service reads them: the JSON text with
// its depth limit, then the members a route takes, by every reader a route
// may use, and the times and months inside them. A time or month that reads
// must be written as text that reads back to the same value.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "api.hpp"
#include "clock.hpp"

namespace {

using namespace quorvel::service;

void readText(const std::string& text) {
  if (const auto when = parseRfc3339(text)) {
    const auto again = parseRfc3339(rfc3339(*when));
    if (!again || *again != *when) std::abort();
  }
  if (const auto month = parseYearMonth(text)) {
    const auto again = parseYearMonth(formatYearMonth(*month));
    if (!again || again->year != month->year || again->month != month->month) std::abort();
  }
}

void readMembers(const Json& body) {
  int looked = 0;
  for (const auto& [key, value] : body.items()) {
    if (++looked > 16) break;
    const char* name = key.c_str();
    (void)requireInt(body, name);
    (void)optionalInt(body, name);
    (void)optionalBool(body, name, false);
    (void)optionalText(body, name, 64);
    if (auto text = requireText(body, name, 4096)) readText(*text);
    if (value.is_array()) {
      for (const auto& item : value) {
        if (item.is_string()) readText(item.get<std::string>());
        else if (item.is_object()) (void)optionalInt(item, "id"), (void)optionalText(item, "key", 512);
      }
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  readText(std::string(text));
  const auto body = parseJsonBody(text);
  if (!body) {
    if (body.error().status != 400 || body.error().detail.empty()) std::abort();
    return 0;
  }
  if (body->is_object()) readMembers(*body);
  return 0;
}
