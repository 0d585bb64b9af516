// Time as the service stores it (whole Unix seconds, UTC) and as it writes
// and reads it on the wire (RFC 3339).
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quorvel::service {

using Days = std::chrono::sys_days;

int64_t unixNow();
int64_t unixNowMs();  // for lifetimes of a second or two, where whole seconds are too coarse

// For tests: the clock reads the whole seconds written in `file` at every look
// and runs that far ahead, so a test can pass a token's lifetime without
// waiting it out. A missing or unreadable file counts as 0. Set once, before
// the service's threads start.
void setClockOffsetFile(std::string file);

// "2026-12-15T10:00:00Z": always UTC, whole seconds.
std::string rfc3339(int64_t unixSeconds);

// Accepts the full RFC 3339 form: fractional seconds optional, "Z" or an
// offset such as "+01:00". Anything else gives nullopt.
std::optional<int64_t> parseRfc3339(std::string_view text);

// "YYYY-MM" with a four-digit year and a two-digit month.
struct YearMonth {
  int year = 0;
  unsigned month = 0;
};
std::optional<YearMonth> parseYearMonth(std::string_view text);
std::string formatYearMonth(YearMonth ym);
YearMonth yearMonthOf(int64_t unixSeconds);
YearMonth addMonths(YearMonth ym, int months);
int64_t startOfMonth(YearMonth ym);  // Unix seconds of day 1, 00:00 UTC

int64_t toUnix(Days day, int hour = 0, int minute = 0);
std::string isoDate(Days day);  // "YYYY-MM-DD"

}  // namespace quorvel::service
