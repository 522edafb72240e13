#pragma once
// Recordings built in code for the analysis tests: samples at chosen times
// and values, the logger's clock starting at 2024-01-02 03:04:05.000.
#include <cstdint>
#include <vector>

#include "link/recording.h"

namespace dorv::testing {

// 2024-01-02 03:04:05.000 on the logger's clock (1704164645 s after 1970).
inline constexpr link::LoggerMillis kT0 = 1704164645000;

inline link::Sample At(link::LoggerMillis time, int x, int y, int z, int countsPerG,
                       int temperatureTenths = 200, bool hasTemperature = true) {
  link::Sample s;
  s.time = time;
  s.x = x;
  s.y = y;
  s.z = z;
  s.countsPerG = countsPerG;
  s.temperatureTenths = temperatureTenths;
  s.hasTemperature = hasTemperature;
  return s;
}

// `count` records `spacingMs` apart from kT0, at rest (1 G on z) and 20.0 °C.
inline link::Recording AtRest(int count, int spacingMs, int countsPerG,
                              link::RecordingOrigin origin = link::RecordingOrigin::kDownload) {
  link::Recording r;
  r.origin = origin;
  r.countsPerG = countsPerG;
  for (int i = 0; i < count; ++i)
    r.samples.push_back(
        At(kT0 + static_cast<link::LoggerMillis>(i) * spacingMs, 0, 0, countsPerG, countsPerG));
  return r;
}

// A recording of temperatures only (at rest otherwise), in tenths of a
// degree, at the given times in ms after kT0.
inline link::Recording Temperatures(const std::vector<link::LoggerMillis>& times,
                                    const std::vector<int>& tenths) {
  link::Recording r;
  r.countsPerG = 10;
  for (size_t i = 0; i < times.size(); ++i)
    r.samples.push_back(At(kT0 + times[i], 0, 0, 10, 10, tenths[i]));
  return r;
}

// A fixed UTC offset of +09:00, whatever the date.
inline long Plus9(int, int, int, int, int, int) {
  return 9 * 3600;
}

}  // namespace dorv::testing
