/*
 * Converts between milliseconds on the logger's clock and civil date and time fields. It uses
 * day-count arithmetic over 400-year eras of the proleptic Gregorian calendar, with no time zone.
 * IsoTime formats the fields and then asks the caller's function for the UTC offset of that same
 * local time.
 */
#include "analysis/civil_time.h"

#include <cstdint>
#include <cstdio>

namespace dorv::analysis {

namespace {

constexpr std::int64_t kMsPerDay = 86400000;

// Days since 1970-01-01 of a proleptic Gregorian date.
std::int64_t DaysFromCivil(std::int64_t y, int m, int d) {
  // Years are counted from March so that a leap day falls at a year's end; January and February
  // count in the previous year.
  y -= m <= 2;
  // The division floors for negative years, so each era spans exactly 400 years, which is 146097
  // days.
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const std::int64_t yoe = y - era * 400;
  const std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // Example: 1970-03-01 gives era 4, yoe 370, doy 0 and doe 135139. 4 × 146097 + 135139 − 719468 =
  // 59, the days of January and February.
  return era * 146097 + doe - 719468;
}

}  // namespace

link::LoggerMillis MillisFromCivil(const CivilTime& c) {
  return DaysFromCivil(c.year, c.month, c.day) * kMsPerDay +
         ((c.hour * 60LL + c.minute) * 60LL + c.second) * 1000LL + c.millisecond;
}

CivilTime CivilFromMillis(link::LoggerMillis t) {
  // Division truncates toward zero, so times before 1970 leave a negative remainder. This step
  // moves it into the previous day: −1 ms becomes day −1 at 23:59:59.999.
  std::int64_t days = t / kMsPerDay;
  std::int64_t ms = t % kMsPerDay;
  if (ms < 0) {
    ms += kMsPerDay;
    --days;
  }
  CivilTime c;
  std::int64_t z = days + 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const std::int64_t doe = z - era * 146097;
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const std::int64_t mp = (5 * doy + 2) / 153;
  c.day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  c.month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  // January and February were counted in the March-based year before them, so one year is added
  // back.
  c.year = static_cast<int>(yoe + era * 400 + (c.month <= 2));
  c.hour = static_cast<int>(ms / 3600000);
  c.minute = static_cast<int>(ms / 60000 % 60);
  c.second = static_cast<int>(ms / 1000 % 60);
  c.millisecond = static_cast<int>(ms % 1000);
  return c;
}

std::string IsoTime(link::LoggerMillis t, const files::UtcOffsetFn& offset) {
  const CivilTime c = CivilFromMillis(t);
  char buf[40];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%03d", c.year, c.month, c.day,
                c.hour, c.minute, c.second, c.millisecond);
  // Looking up the offset from the local time's own fields lets dates on either side of a
  // daylight-saving change get different offsets.
  return buf + files::FormatUtcOffset(offset(c.year, c.month, c.day, c.hour, c.minute, c.second));
}

}  // namespace dorv::analysis
