#pragma once
// Civil dates and times of the proleptic Gregorian calendar, with no time
// zone: day counts, month lengths, and a date and time to the millisecond as
// one count of milliseconds since 1970-01-01 00:00:00.000 and back. Pure
// arithmetic; what the local time of the PC is, is the platform's.
#include <cstdint>

namespace dorv::base {

inline bool IsLeapYear(long long year) {
  return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}

// Days of a month (1-12) of a year; 0 for a month that does not exist.
inline int DaysInMonth(long long year, int month) {
  static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12) return 0;
  return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

// Days since 1970-01-01 of a date. Days past the month's end run on into the
// next months, so that a count of days may be added to a date's day.
inline long long DaysFromCivil(long long y, int m, int d) {
  y -= m <= 2;
  const long long era = (y >= 0 ? y : y - 399) / 400;
  const long long yoe = y - era * 400;
  const long long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const long long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

// The date of a count of days since 1970-01-01.
struct CivilDate {
  int year = 1970;
  int month = 1, day = 1;
};
inline CivilDate CivilFromDays(long long z) {
  z += 719468;
  const long long era = (z >= 0 ? z : z - 146096) / 146097;
  const long long doe = z - era * 146097;
  const long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const long long mp = (5 * doy + 2) / 153;
  CivilDate c;
  c.day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  c.month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  c.year = static_cast<int>(yoe + era * 400 + (c.month <= 2));
  return c;
}

constexpr std::int64_t kMillisPerDay = 86400000;

// A date and time of day to the millisecond. The time fields may run past
// their ranges (a second of 89, a millisecond of 1005): they carry on into
// the next minute, second or day.
struct CivilTime {
  int year = 1970;
  int month = 1, day = 1, hour = 0, minute = 0, second = 0, millisecond = 0;
  bool operator==(const CivilTime&) const = default;
};

// Milliseconds since 1970-01-01 00:00:00.000.
inline std::int64_t MillisFromCivil(const CivilTime& t) {
  return DaysFromCivil(t.year, t.month, t.day) * kMillisPerDay + t.hour * 3600000LL +
         t.minute * 60000LL + t.second * 1000LL + t.millisecond;
}

// The date and time of such a count, every field within its range.
inline CivilTime CivilFromMillis(std::int64_t ms) {
  std::int64_t days = ms / kMillisPerDay, rest = ms % kMillisPerDay;
  if (rest < 0) rest += kMillisPerDay, --days;
  const CivilDate d = CivilFromDays(days);
  CivilTime t;
  t.year = d.year;
  t.month = d.month;
  t.day = d.day;
  t.hour = static_cast<int>(rest / 3600000);
  t.minute = static_cast<int>(rest / 60000 % 60);
  t.second = static_cast<int>(rest / 1000 % 60);
  t.millisecond = static_cast<int>(rest % 1000);
  return t;
}

// The milliseconds since midnight of such a count.
inline int MillisOfDay(std::int64_t ms) {
  std::int64_t rest = ms % kMillisPerDay;
  return static_cast<int>(rest < 0 ? rest + kMillisPerDay : rest);
}

}  // namespace dorv::base
