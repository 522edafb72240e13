#pragma once
// A program under test that reads the clock runs at a fixed date: Debian's
// libfaketime, preloaded into that process only, starts its clock at the
// given local time in the given time zone and lets it run on from there. The
// monotonic clock stays real, so the serial layer's waits and time limits
// are not disturbed. The product has no hook of its own for this.
#include <time.h>

#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

namespace dorv::testing {

namespace fake_clock_detail {
inline std::vector<std::string> Env(const std::string& start, const std::string& tz, bool epoch) {
  // An AddressSanitizer runtime wants to be the first library loaded; the
  // clock's library comes first here, which is harmless for the checks.
  const char* asan = std::getenv("ASAN_OPTIONS");
  std::string asanOptions = std::string("ASAN_OPTIONS=") + (asan ? asan : "");
  if (asan && *asan) asanOptions += ":";
  asanOptions += "verify_asan_link_order=0";
  std::vector<std::string> env{std::string("LD_PRELOAD=") + DORV_FAKETIME_LIBRARY,
                               "FAKETIME=@" + start, "FAKETIME_DONT_FAKE_MONOTONIC=1", "TZ=" + tz,
                               asanOptions};
  if (epoch) env.push_back("FAKETIME_FMT=%s");
  return env;
}
}  // namespace fake_clock_detail

// The environment entries that start a child's clock at `localTime`
// ("yyyy-mm-dd hh:mm:ss") in time zone `tz`.
inline std::vector<std::string> FakeClockEnv(const std::string& localTime,
                                             const std::string& tz = "Asia/Tokyo") {
  return fake_clock_detail::Env(localTime, tz, false);
}

// The same from an instant in UTC ("yyyy-mm-dd hh:mm:ss"), for the hours a
// change of summer time makes ambiguous in local time.
inline std::vector<std::string> FakeClockEnvUtc(const std::string& utc, const std::string& tz) {
  std::tm tm{};
  strptime(utc.c_str(), "%Y-%m-%d %H:%M:%S", &tm);
  return fake_clock_detail::Env(std::to_string(static_cast<long long>(timegm(&tm))), tz, true);
}

}  // namespace dorv::testing
