/*
 * Gives the current time, shifted by an optional offset read from a file, and converts between
 * Unix seconds, RFC 3339 text, dates and months, in UTC throughout. unixNow and unixNowMs share
 * the offset, so they move together. Parsers return nullopt for malformed text instead of
 * throwing, and month arithmetic goes through std::chrono, which carries over year ends.
 */
#include "clock.hpp"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <fstream>
#include <iterator>

namespace quorvel::service {

namespace chr = std::chrono;

namespace {

// Reads exactly `width` decimal digits at `pos`.
std::optional<int> digits(std::string_view s, size_t pos, size_t width) {
  // Text that is too short gives nullopt, so callers may ask for any field before checking the
  // length. Signs and spaces are refused like other non-digits.
  if (pos + width > s.size()) return std::nullopt;
  int value = 0;
  for (size_t i = pos; i < pos + width; ++i) {
    if (s[i] < '0' || s[i] > '9') return std::nullopt;
    value = value * 10 + (s[i] - '0');
  }
  return value;
}

std::string offsetFile;

// The file is read on each call, so a new offset takes effect at once. A missing file or text
// without a leading number leaves the offset at 0.
chr::seconds offset() {
  if (offsetFile.empty()) return chr::seconds{0};
  std::ifstream in(offsetFile);
  const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  int64_t seconds = 0;
  std::from_chars(text.data(), text.data() + text.size(), seconds);
  return chr::seconds{seconds};
}

}  // namespace

// There is no lock around the name, so set it before other threads ask for the time.
void setClockOffsetFile(std::string file) { offsetFile = std::move(file); }

int64_t unixNow() {
  return chr::duration_cast<chr::seconds>((chr::system_clock::now() + offset()).time_since_epoch()).count();
}

int64_t unixNowMs() {
  return chr::duration_cast<chr::milliseconds>((chr::system_clock::now() + offset()).time_since_epoch()).count();
}

std::string rfc3339(int64_t unixSeconds) {
  const chr::sys_seconds t{chr::seconds{unixSeconds}};
  // floor rounds down for times before 1970 too: -1 gives the day 1969-12-31 and 23:59:59 left
  // over, where truncation would give a negative time of day.
  const auto day = chr::floor<chr::days>(t);
  const chr::year_month_day ymd{day};
  const chr::hh_mm_ss hms{t - day};
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04d-%02u-%02uT%02d:%02d:%02dZ", int(ymd.year()),
                unsigned(ymd.month()), unsigned(ymd.day()), int(hms.hours().count()),
                int(hms.minutes().count()), int(hms.seconds().count()));
  return buf;
}

std::optional<int64_t> parseRfc3339(std::string_view s) {
  // YYYY-MM-DDTHH:MM:SS[.frac](Z|+HH:MM|-HH:MM)
  const auto year = digits(s, 0, 4), month = digits(s, 5, 2), day = digits(s, 8, 2);
  const auto hour = digits(s, 11, 2), minute = digits(s, 14, 2), second = digits(s, 17, 2);
  if (!year || !month || !day || !hour || !minute || !second) return std::nullopt;
  // These reads are in bounds because the seconds were found at 17 and 18, so the text has at
  // least 19 characters.
  if (s[4] != '-' || s[7] != '-' || (s[10] != 'T' && s[10] != 't') || s[13] != ':' ||
      s[16] != ':')
    return std::nullopt;
  const chr::year_month_day ymd{chr::year{*year}, chr::month(unsigned(*month)),
                                chr::day(unsigned(*day))};
  // ok() refuses days such as February 30. Second 60 is let in for leap seconds and counted as 59
  // below.
  if (!ymd.ok() || *hour > 23 || *minute > 59 || *second > 60) return std::nullopt;

  size_t pos = 19;
  if (pos < s.size() && s[pos] == '.') {
    size_t end = pos + 1;
    while (end < s.size() && s[end] >= '0' && s[end] <= '9') ++end;
    // A point needs at least one digit after it. The fraction is checked but dropped, so the
    // result is in whole seconds.
    if (end == pos + 1) return std::nullopt;
    pos = end;
  }
  int64_t offset = 0;
  if (pos < s.size() && (s[pos] == 'Z' || s[pos] == 'z')) {
    ++pos;
  } else if (pos < s.size() && (s[pos] == '+' || s[pos] == '-')) {
    const auto oh = digits(s, pos + 1, 2), om = digits(s, pos + 4, 2);
    if (!oh || !om || pos + 3 >= s.size() || s[pos + 3] != ':' || *oh > 23 || *om > 59)
      return std::nullopt;
    // "+02:30" gives (2 * 60 + 30) * 60 = 9000. It is subtracted at the end, so 02:30:00+02:30 is
    // midnight UTC.
    offset = (int64_t(*oh) * 60 + *om) * 60 * (s[pos] == '-' ? -1 : 1);
    pos += 6;
  } else {
    return std::nullopt;
  }
  // Text after the zone makes the whole time invalid.
  if (pos != s.size()) return std::nullopt;

  const int64_t days = Days{ymd}.time_since_epoch().count();
  return days * 86400 + *hour * 3600 + *minute * 60 + std::min(*second, 59) - offset;
}

std::optional<YearMonth> parseYearMonth(std::string_view s) {
  // The exact length rules out "2024-5" and trailing text before the digits are read.
  if (s.size() != 7 || s[4] != '-') return std::nullopt;
  const auto year = digits(s, 0, 4), month = digits(s, 5, 2);
  if (!year || !month || *month < 1 || *month > 12) return std::nullopt;
  return YearMonth{*year, unsigned(*month)};
}

std::string formatYearMonth(YearMonth ym) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04d-%02u", ym.year, ym.month);
  return buf;
}

YearMonth yearMonthOf(int64_t unixSeconds) {
  const chr::year_month_day ymd{
      chr::floor<chr::days>(chr::sys_seconds{chr::seconds{unixSeconds}})};
  return {int(ymd.year()), unsigned(ymd.month())};
}

// Negative counts work too: 2024-11 plus 3 is 2025-02, and 2024-01 minus 1 is 2023-12.
YearMonth addMonths(YearMonth ym, int months) {
  const auto shifted =
      chr::year_month{chr::year{ym.year}, chr::month{ym.month}} + chr::months{months};
  return {int(shifted.year()), unsigned(shifted.month())};
}

// Midnight UTC on the first, so it is the earliest second for which yearMonthOf gives this month.
int64_t startOfMonth(YearMonth ym) {
  return toUnix(Days{chr::year{ym.year} / chr::month{ym.month} / chr::day{1}});
}

int64_t toUnix(Days day, int hour, int minute) {
  // The cast comes before the multiplication because day 25,000 times 86,400 is 2,160,000,000, too
  // much for a 32-bit int. Hour and minute are not checked; hour 24 gives the next midnight.
  return int64_t(day.time_since_epoch().count()) * 86400 + hour * 3600 + minute * 60;
}

std::string isoDate(Days day) {
  const chr::year_month_day ymd{day};
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04d-%02u-%02u", int(ymd.year()), unsigned(ymd.month()),
                unsigned(ymd.day()));
  return buf;
}

}  // namespace quorvel::service
