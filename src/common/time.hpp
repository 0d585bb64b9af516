#pragma once
// An instant read from RFC 3339 text that remembers the offset it was written
// with, so a time passes through the program unchanged ("+02:00" stays
// "+02:00"). The default value is the zero time, 0001-01-01T00:00:00Z.
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/error.hpp"

namespace quorvel {

class Time {
 public:
  Time() = default;

  // Accepts YYYY-MM-DDTHH:MM:SS[.fraction](Z|+HH:MM|-HH:MM).
  static Result<Time> parse(std::string_view text);
  static Time fromUnix(std::int64_t seconds, std::int32_t nanos = 0, std::int32_t offsetSeconds = 0);

  // RFC 3339 with the kept offset ("Z" for a zero offset) and only as many
  // fractional digits as needed.
  std::string format() const;

  bool isZero() const { return *this == Time{}; }
  std::chrono::sys_seconds utcSeconds() const { return utc_; }
  std::int32_t nanos() const { return nanos_; }
  std::int32_t offsetSeconds() const { return offset_; }

  friend bool operator==(const Time&, const Time&) = default;

 private:
  // Year 1 is outside what a nanosecond count from 1970 can hold, so the
  // instant is kept as whole seconds plus a fraction.
  std::chrono::sys_seconds utc_{std::chrono::sys_days{std::chrono::year{1} / 1 / 1}};
  std::int32_t nanos_ = 0;
  std::int32_t offset_ = 0;
};

}  // namespace quorvel
