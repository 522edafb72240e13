#pragma once
// The PC's local time: its time zone and summer-time rules, between civil
// times (base/civil_time.h) and instants. Any thread.
#include <cstdint>
#include <optional>

#include "base/civil_time.h"

namespace dorv::platform {

// A local civil time placed by the zone's rules: the instant, in seconds
// since 1970-01-01 00:00:00 UTC, and the local time it is, which the zone
// moves on when its clocks skipped the time asked for (the start of summer
// time). Nothing when the system cannot place it.
struct PlacedLocalTime {
  std::int64_t utcSeconds = 0;
  base::CivilTime local;
};
std::optional<PlacedLocalTime> PlaceLocalTime(const base::CivilTime& local);

// The local civil time of an instant (whole seconds).
base::CivilTime LocalTimeOf(std::int64_t utcSeconds);

}  // namespace dorv::platform
