// RFC 3339 times as records carry them. A time that reads must print as text
// that reads back to the same time.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "common/time.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using quorvel::Time;
  const auto parsed = Time::parse(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!parsed) return 0;
  const auto again = Time::parse(parsed->format());
  if (!again || *again != *parsed) std::abort();
  return 0;
}
