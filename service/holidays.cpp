#include "holidays.hpp"

#include <algorithm>

namespace quorvel::service {

namespace chr = std::chrono;

namespace {

Days date(int y, unsigned m, unsigned d) {
  return Days{chr::year{y} / chr::month{m} / chr::day{d}};
}

Days nthWeekday(int y, unsigned m, chr::weekday wd, unsigned n) {
  return Days{chr::year{y} / chr::month{m} / wd[n]};
}

Days lastWeekday(int y, unsigned m, chr::weekday wd) {
  return Days{chr::year{y} / chr::month{m} / wd[chr::last]};
}

bool isWeekend(Days d) {
  const chr::weekday wd{d};
  return wd == chr::Saturday || wd == chr::Sunday;
}

// Fixed-date holidays keep their day when it is a weekday; those that fall on
// a weekend move to the next weekday that no other holiday holds. The
// weekday ones are placed first, so that Christmas on a Sunday moves past a
// Boxing Day that stays on the Monday.
void addFixedDays(std::vector<Holiday>& out, std::initializer_list<Holiday> days) {
  const auto taken = [&](Days d) {
    return std::any_of(out.begin(), out.end(), [&](const Holiday& h) { return h.date == d; });
  };
  for (const auto& h : days)
    if (!isWeekend(h.date)) out.push_back(h);
  for (const auto& h : days) {
    if (!isWeekend(h.date)) continue;
    Days substitute = h.date;
    while (isWeekend(substitute) || taken(substitute)) substitute += chr::days{1};
    out.push_back({substitute, h.name + " (substitute day)"});
  }
}

// Departures from the standing rules.
struct Moved {
  int year;
  const char* name;
  unsigned month, day;  // the day the holiday was moved to
};
constexpr Moved kMoved[] = {
    {1995, "Early May bank holiday", 5, 8},  // VE Day, 50th anniversary
    {2002, "Spring bank holiday", 6, 4},     // Golden Jubilee
    {2012, "Spring bank holiday", 6, 4},     // Diamond Jubilee
    {2020, "Early May bank holiday", 5, 8},  // VE Day, 75th anniversary
    {2022, "Spring bank holiday", 6, 2},     // Platinum Jubilee
};

struct Extra {
  int year;
  unsigned month, day;
  const char* name;
};
constexpr Extra kExtra[] = {
    {1973, 11, 14, "Wedding of Princess Anne"},
    {1977, 6, 7, "Silver Jubilee of Elizabeth II"},
    {1981, 7, 29, "Wedding of Prince Charles"},
    {1999, 12, 31, "Millennium Celebrations"},
    {2002, 6, 3, "Golden Jubilee of Elizabeth II"},
    {2011, 4, 29, "Wedding of Prince William"},
    {2012, 6, 5, "Diamond Jubilee of Elizabeth II"},
    {2022, 6, 3, "Platinum Jubilee of Elizabeth II"},
    {2022, 9, 19, "State Funeral of Queen Elizabeth II"},
    {2023, 5, 8, "Coronation of King Charles III"},
};

Days movedOr(int year, const char* name, Days standing) {
  for (const auto& m : kMoved)
    if (m.year == year && std::string_view(m.name) == name) return date(year, m.month, m.day);
  return standing;
}

}  // namespace

Days easterSunday(int year) {
  // The anonymous Gregorian algorithm (Meeus/Jones/Butcher).
  const int a = year % 19, b = year / 100, c = year % 100, d = b / 4, e = b % 4;
  const int f = (b + 8) / 25, g = (b - f + 1) / 3, h = (19 * a + b - d - g + 15) % 30;
  const int i = c / 4, k = c % 4, l = (32 + 2 * e + 2 * i - h - k) % 7;
  const int m = (a + 11 * h + 22 * l) / 451;
  const int month = (h + l - 7 * m + 114) / 31, day = (h + l - 7 * m + 114) % 31 + 1;
  return date(year, unsigned(month), unsigned(day));
}

std::vector<Holiday> bankHolidays(int year) {
  std::vector<Holiday> out;
  addFixedDays(out, {{date(year, 1, 1), "New Year's Day"}});
  const Days easter = easterSunday(year);
  out.push_back({easter - chr::days{2}, "Good Friday"});
  out.push_back({easter + chr::days{1}, "Easter Monday"});
  out.push_back({movedOr(year, "Early May bank holiday", nthWeekday(year, 5, chr::Monday, 1)),
                 "Early May bank holiday"});
  out.push_back({movedOr(year, "Spring bank holiday", lastWeekday(year, 5, chr::Monday)),
                 "Spring bank holiday"});
  out.push_back({lastWeekday(year, 8, chr::Monday), "Summer bank holiday"});
  addFixedDays(out, {{date(year, 12, 25), "Christmas Day"}, {date(year, 12, 26), "Boxing Day"}});
  for (const auto& extra : kExtra)
    if (extra.year == year) out.push_back({date(year, extra.month, extra.day), extra.name});
  std::stable_sort(out.begin(), out.end(),
                   [](const Holiday& a, const Holiday& b) { return a.date < b.date; });
  return out;
}

}  // namespace quorvel::service
