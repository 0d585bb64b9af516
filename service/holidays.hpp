// Bank holidays of England and Wales, worked out for any Gregorian year from
// the standing rules (with weekend substitutes) plus the one-off changes made
// by royal proclamation.
#pragma once

#include <string>
#include <vector>

#include "clock.hpp"

namespace quorvel::service {

struct Holiday {
  Days date;
  std::string name;
};

inline constexpr const char* kHolidayCountry = "GB";
inline constexpr int kFirstHolidayYear = 1583;  // the Gregorian Easter rule holds from here
inline constexpr int kLastHolidayYear = 9999;

// The year's holidays in date order.
std::vector<Holiday> bankHolidays(int year);

Days easterSunday(int year);

}  // namespace quorvel::service
