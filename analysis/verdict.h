#pragma once
// Pass or fail against the limits, with one reason for each failed limit.
#include <optional>
#include <string>
#include <vector>

#include "analysis/limits.h"
#include "analysis/shock.h"
#include "analysis/temperature.h"
#include "files/export_csv.h"  // UtcOffsetFn

namespace dorv::analysis {

struct LimitFailure {
  std::string limit;  // the limits file's key
  double limitValue = 0;
  std::optional<double> value;             // the figure measured; none when the recording lacks it
  std::optional<link::LoggerMillis> time;  // when: the peak or the extreme
  int excursions = 0;                      // the excursions on that side
  double excursionsS = 0;                  // their time in all
  std::optional<Excursion> longest;        // for max_excursion_s
};

struct Verdict {
  bool judged = false;  // limits were given
  bool pass = true;
  std::vector<LimitFailure> failures;
};

// Judges the figures against the limits; `excursions` are those outside the
// limits' own range. A limit that needs a figure the recording lacks (no
// records, no temperature) fails, since nothing shows it was kept. With a
// range and no max_excursion_s any excursion fails its side's limit; with
// max_excursion_s the sides only define the excursions and the longest may
// not exceed it.
Verdict Judge(const Limits& limits, const ShockFigures& shock,
              const TemperatureFigures& temperature, const std::vector<Excursion>& excursions);

// The reason for people, e.g. "peak 5.3 G at 2024-03-01T10:00:02.000+09:00
// is over max_shock_g 4 G".
std::string ReasonText(const LimitFailure& failure, const files::UtcOffsetFn& offset);

}  // namespace dorv::analysis
