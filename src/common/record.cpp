/*
 * Converts JSON numbers to signed 64-bit integers without loss and words the errors for values of
 * the wrong kind.
 */
#include "common/record.hpp"

#include <limits>

namespace quorvel::record {

std::string describe(const Json& value) {
  switch (value.type()) {
    case Json::value_t::null: return "null";
    case Json::value_t::boolean: return "a boolean";
    case Json::value_t::string: return "text";
    case Json::value_t::array: return "a list";
    case Json::value_t::object: return "an object";
    // Numbers show their value, so 1.5 read as an integer gives "expected a whole number, got the
    // number 1.5".
    default: return "the number " + value.dump();
  }
}

std::unexpected<Error> mismatch(const Json& value, std::string_view expected) {
  return fail("expected " + std::string(expected) + ", got " + describe(value));
}

Result<std::int64_t> readInteger(const Json& value) {
  // is_number_integer() is true for unsigned values too; without the second test,
  // 9223372036854775808 would convert to a negative number here instead of reaching the range
  // check.
  if (value.is_number_integer() && !value.is_number_unsigned()) return value.get<std::int64_t>();
  if (value.is_number_unsigned()) {
    const auto n = value.get<std::uint64_t>();
    if (n <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
      return static_cast<std::int64_t>(n);
  }
  // A fraction, an exponent or a value beyond 64 bits.
  return mismatch(value, "a whole number");
}

}  // namespace quorvel::record
