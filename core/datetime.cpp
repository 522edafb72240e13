/*
 * Converts between calendar fields and the toolkit's day-count doubles, and formats and parses
 * them as text. EncodeDateTime and DecodeDateTime are the two directions. The formatters decode
 * first and then print the fields. SystemNow builds fields from the clock and encodes them, and
 * ParseYmdHms checks its fields before encoding them.
 */
#include "core/datetime.h"

#include <chrono>
#include <cmath>
#include <cstdio>

#include "base/civil_time.h"
#include "platform/local_time.h"

namespace dorv::core {

namespace {
const long kEpochOffset = 25569;  // days from 1899-12-30 to 1970-01-01

}  // namespace

TDateTime EncodeDateTime(const DateTimeParts& p) {
  long long days = base::DaysFromCivil(p.year, p.month, p.day) + kEpochOffset;
  double frac = (p.hour * 3600000.0 + p.minute * 60000.0 + p.second * 1000.0 + p.msec) / 86400000.0;
  return static_cast<double>(days) + frac;
}

DateTimeParts DecodeDateTime(TDateTime dt) {
  DateTimeParts p;
  // Flooring rather than truncating keeps dates before 1899-12-30 counting downward: -0.25 is day
  // -1 with a fraction of 0.75, which is 18:00.
  long days = static_cast<long>(std::floor(dt));
  long long ms = std::llround((dt - static_cast<double>(days)) * 86400000.0);
  // Rounding can reach a whole day. A fraction of 0.9999999999 rounds to 86400000 ms, so it
  // becomes 00:00:00.000 of the next day rather than hour 24.
  if (ms >= 86400000) {
    ms -= 86400000;
    ++days;
  }
  const base::CivilDate date = base::CivilFromDays(days - kEpochOffset);
  p.year = date.year;
  p.month = date.month;
  p.day = date.day;
  p.hour = static_cast<int>(ms / 3600000);
  p.minute = static_cast<int>(ms / 60000 % 60);
  p.second = static_cast<int>(ms / 1000 % 60);
  p.msec = static_cast<int>(ms % 1000);
  return p;
}

TDateTime SystemNow() {
  using namespace std::chrono;
  const auto ms = duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
  // Only the whole seconds go through local time; the millisecond remainder of the clock is added
  // back unchanged.
  const base::CivilTime t = platform::LocalTimeOf(ms / 1000);
  return EncodeDateTime(
      {t.year, t.month, t.day, t.hour, t.minute, t.second, static_cast<int>(ms % 1000)});
}

std::string FormatYmdHms(TDateTime dt) {
  DateTimeParts p = DecodeDateTime(dt);
  char buf[40];
  std::snprintf(buf, sizeof buf, "%04d/%02d/%02d %02d:%02d:%02d", p.year, p.month, p.day, p.hour,
                p.minute, p.second);
  return buf;
}

std::string DateToStr(TDateTime dt) {
  DateTimeParts p = DecodeDateTime(dt);
  char buf[20];
  std::snprintf(buf, sizeof buf, "%04d/%02d/%02d", p.year, p.month, p.day);
  return buf;
}

std::string TimeToStr(TDateTime dt) {
  DateTimeParts p = DecodeDateTime(dt);
  char buf[20];
  std::snprintf(buf, sizeof buf, "%d:%02d:%02d", p.hour, p.minute, p.second);
  return buf;
}

bool ParseYmdHms(const std::string& text, TDateTime& out) {
  DateTimeParts p;
  char tail = 0;
  // The trailing %c turns any text after the seconds into a seventh field, so only input that ends
  // right after the seconds yields 6.
  if (std::sscanf(text.c_str(), "%d/%d/%d %d:%d:%d%c", &p.year, &p.month, &p.day, &p.hour,
                  &p.minute, &p.second, &tail) != 6)
    return false;
  // A day the month does not have is no date (it is not carried over).
  if (p.month < 1 || p.month > 12 || p.day < 1 || p.day > base::DaysInMonth(p.year, p.month) ||
      p.hour > 23 || p.minute > 59 || p.second > 59 || p.hour < 0 || p.minute < 0 || p.second < 0)
    return false;
  out = EncodeDateTime(p);
  return true;
}

}  // namespace dorv::core
