#include <ctime>

#include "platform/local_time.h"

namespace dorv::platform {

namespace {

base::CivilTime CivilOf(const std::tm& tm) {
  base::CivilTime c;
  c.year = tm.tm_year + 1900;
  c.month = tm.tm_mon + 1;
  c.day = tm.tm_mday;
  c.hour = tm.tm_hour;
  c.minute = tm.tm_min;
  c.second = tm.tm_sec;
  return c;
}

}  // namespace

std::optional<PlacedLocalTime> PlaceLocalTime(const base::CivilTime& local) {
  std::tm tm{};
  tm.tm_year = local.year - 1900;
  tm.tm_mon = local.month - 1;
  tm.tm_mday = local.day;
  tm.tm_hour = local.hour;
  tm.tm_min = local.minute;
  tm.tm_sec = local.second;
  tm.tm_isdst = -1;  // the zone's own rule for that date
  const std::time_t when = std::mktime(&tm);
  if (when == static_cast<std::time_t>(-1)) return std::nullopt;
  // mktime has normalised the fields to the local time it chose.
  return PlacedLocalTime{static_cast<std::int64_t>(when), CivilOf(tm)};
}

base::CivilTime LocalTimeOf(std::int64_t utcSeconds) {
  const std::time_t t = static_cast<std::time_t>(utcSeconds);
  std::tm tm{};
  localtime_r(&t, &tm);
  return CivilOf(tm);
}

}  // namespace dorv::platform
