#include "common/time.hpp"

#include <cstdio>
#include <regex>

namespace quorvel {

using namespace std::chrono;

namespace {

const std::regex& rfc3339Pattern() {
  static const std::regex pattern(
      R"(^(\d{4})-(\d{2})-(\d{2})T(\d{2}):(\d{2}):(\d{2})(\.(\d{1,9}))?(Z|([+-])(\d{2}):(\d{2}))$)");
  return pattern;
}

int number(const std::csub_match& m) { return std::stoi(m.str()); }

}  // namespace

Result<Time> Time::parse(std::string_view text) {
  std::cmatch m;
  if (!std::regex_match(text.begin(), text.end(), m, rfc3339Pattern())) {
    return fail("parsing time \"" + std::string(text) + "\" as RFC 3339: invalid format");
  }
  const year_month_day date{year{number(m[1])}, month(static_cast<unsigned>(number(m[2]))),
                            day(static_cast<unsigned>(number(m[3])))};
  const int hh = number(m[4]), mm = number(m[5]), ss = number(m[6]);
  if (!date.ok() || hh > 23 || mm > 59 || ss > 59) {
    return fail("parsing time \"" + std::string(text) + "\": value out of range");
  }
  Time t;
  if (m[8].matched) {
    std::string digits = m[8].str();
    digits.resize(9, '0');
    t.nanos_ = std::stoi(digits);
  }
  if (m[10].matched) {
    const int oh = number(m[11]), om = number(m[12]);
    if (oh > 23 || om > 59) return fail("parsing time \"" + std::string(text) + "\": offset out of range");
    t.offset_ = (m[10].str() == "-" ? -1 : 1) * (oh * 3600 + om * 60);
  }
  t.utc_ = sys_days{date} + hours{hh} + minutes{mm} + seconds{ss} - seconds{t.offset_};
  return t;
}

Time Time::fromUnix(std::int64_t secs, std::int32_t nanos, std::int32_t offsetSeconds) {
  Time t;
  t.utc_ = sys_seconds{seconds{secs}};
  t.nanos_ = nanos;
  t.offset_ = offsetSeconds;
  return t;
}

std::string Time::format() const {
  const auto local = utc_ + seconds{offset_};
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
    fraction.erase(fraction.find_last_not_of('0') + 1);
    out += fraction;
  }
  if (offset_ == 0) return out + "Z";
  const int abs = offset_ < 0 ? -offset_ : offset_;
  std::snprintf(buf, sizeof buf, "%c%02d:%02d", offset_ < 0 ? '-' : '+', abs / 3600, abs / 60 % 60);
  return out + buf;
}

}  // namespace quorvel
