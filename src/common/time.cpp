/*
 * Converts between RFC 3339 text and Time. parse moves a Cursor over the text from left to right,
 * checks the ranges, then stores UTC seconds, nanoseconds and the written offset separately.
 * format adds the offset back to get the local clock reading, so a parsed time prints with the
 * offset it came with. fromUnix fills the same three fields directly.
 */
#include "common/time.hpp"

#include <cstdint>
#include <cstdio>
#include <string_view>

namespace quorvel {

using namespace std::chrono;

namespace {

// Reads RFC 3339 text field by field:
// YYYY-MM-DDTHH:MM:SS, an optional fraction of 1 to 9 digits, then Z or
// +HH:MM / -HH:MM. A month's answer holds thousands of times, and a
// regular expression took longer over them than the rest of the answer.
class Cursor {
 public:
  explicit Cursor(std::string_view text) : text_(text) {}

  // `count` decimal digits as a number; fails on anything else.
  bool digits(std::size_t count, int& out) {
    // pos_ never passes the end, so this subtraction cannot wrap. A failure leaves both pos_ and
    // out as they were.
    if (text_.size() - pos_ < count) return false;
    int n = 0;
    for (std::size_t i = 0; i < count; ++i) {
      const char c = text_[pos_ + i];
      if (c < '0' || c > '9') return false;
      n = n * 10 + (c - '0');
    }
    pos_ += count;
    out = n;
    return true;
  }
  bool literal(char c) {
    if (pos_ >= text_.size() || text_[pos_] != c) return false;
    ++pos_;
    return true;
  }
  // Up to nine digits as nanoseconds; at least one is needed.
  bool fraction(std::int32_t& nanos) {
    std::size_t count = 0;
    std::int32_t n = 0;
    while (pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '9') {
      if (++count > 9) return false;
      n = n * 10 + (text_[pos_++] - '0');
    }
    if (count == 0) return false;
    // Scales to nine places: ".25" gives n = 25 and count = 2, and seven multiplications make
    // 250000000.
    for (std::size_t i = count; i < 9; ++i) n *= 10;
    nanos = n;
    return true;
  }
  bool done() const { return pos_ == text_.size(); }

 private:
  std::string_view text_;
  std::size_t pos_ = 0;
};

}  // namespace

Result<Time> Time::parse(std::string_view text) {
  Cursor in(text);
  int y = 0, mo = 0, d = 0, hh = 0, mm = 0, ss = 0;
  std::int32_t nanos = 0;
  int sign = 0, oh = 0, om = 0;
  bool ok = in.digits(4, y) && in.literal('-') && in.digits(2, mo) && in.literal('-') && in.digits(2, d) &&
            in.literal('T') && in.digits(2, hh) && in.literal(':') && in.digits(2, mm) && in.literal(':') &&
            in.digits(2, ss);
  // Without a dot nothing is consumed and nanos stays 0; after a dot at least one digit must
  // follow.
  if (ok && in.literal('.')) ok = in.fraction(nanos);
  if (ok) {
    if (in.literal('Z')) sign = 0;
    else if (in.literal('+')) sign = 1;
    else if (in.literal('-')) sign = -1;
    else ok = false;
  }
  if (ok && sign != 0) ok = in.digits(2, oh) && in.literal(':') && in.digits(2, om);
  if (!ok || !in.done()) return fail("parsing time \"" + std::string(text) + "\" as RFC 3339: invalid format");

  // The type accepts impossible dates such as 30 February, so ok() has to pass before sys_days
  // turns the date into a day count.
  const year_month_day date{year{y}, month(static_cast<unsigned>(mo)), day(static_cast<unsigned>(d))};
  if (!date.ok() || hh > 23 || mm > 59 || ss > 59) {
    return fail("parsing time \"" + std::string(text) + "\": value out of range");
  }
  if (oh > 23 || om > 59) return fail("parsing time \"" + std::string(text) + "\": offset out of range");
  Time t;
  t.nanos_ = nanos;
  t.offset_ = sign * (oh * 3600 + om * 60);
  // Local time minus offset is UTC: 2024-03-01T01:30:00+02:00 has offset 7200 and is stored as
  // 2024-02-29T23:30:00.
  t.utc_ = sys_days{date} + hours{hh} + minutes{mm} + seconds{ss} - seconds{t.offset_};
  return t;
}

// Stores the values unchecked; format expects nanos from 0 to 999999999.
Time Time::fromUnix(std::int64_t secs, std::int32_t nanos, std::int32_t offsetSeconds) {
  Time t;
  t.utc_ = sys_seconds{seconds{secs}};
  t.nanos_ = nanos;
  t.offset_ = offsetSeconds;
  return t;
}

std::string Time::format() const {
  const auto local = utc_ + seconds{offset_};
  // floor rounds down before 1970 too, which keeps the clock part non-negative: -1 second is day
  // -1 at 23:59:59.
  const auto days = floor<std::chrono::days>(local);
  const year_month_day date{days};
  const hh_mm_ss clock{local - days};
  char buf[64];
  std::snprintf(buf, sizeof buf, "%04d-%02u-%02uT%02ld:%02ld:%02lld", static_cast<int>(date.year()),
                static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                static_cast<long>(clock.hours().count()), static_cast<long>(clock.minutes().count()),
                static_cast<long long>(clock.seconds().count()));
  std::string out = buf;
  if (nanos_ != 0) {
    std::snprintf(buf, sizeof buf, ".%09d", nanos_);
    std::string fraction = buf;
    // ".250000000" becomes ".25". As nanos_ is not zero, a digit remains after the dot.
    fraction.erase(fraction.find_last_not_of('0') + 1);
    out += fraction;
  }
  if (offset_ == 0) return out + "Z";
  const int abs = offset_ < 0 ? -offset_ : offset_;
  // The sign is printed apart from the magnitude: -12600 gives "-03:30".
  std::snprintf(buf, sizeof buf, "%c%02d:%02d", offset_ < 0 ? '-' : '+', abs / 3600, abs / 60 % 60);
  return out + buf;
}

}  // namespace quorvel
