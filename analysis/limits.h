#pragma once
// The limits a recording is judged against, as a small JSON file:
//   {"max_shock_g": 5, "min_temperature_c": 2, "max_temperature_c": 8,
//    "max_excursion_s": 1800, "max_mkt_c": 8}
// Every key is optional.
#include <optional>
#include <string>
#include <string_view>

#include "analysis/temperature.h"

namespace dorv::analysis {

struct Limits {
  std::optional<double> maxShockG;
  std::optional<double> minTemperatureC, maxTemperatureC;
  std::optional<double> maxExcursionS;
  std::optional<double> maxMktC;
  // The temperature range the limits allow; none without either side.
  std::optional<TemperatureRange> Range() const;
  bool operator==(const Limits&) const = default;
};

// Reads a limits file's text; `name` (the file's name) leads every message.
// Throws AnalysisError for text that is not a JSON object, an unknown key
// (a misspelt limit would otherwise pass unjudged), a value that is not a
// finite number, a shock limit not above 0, a negative excursion limit, a
// minimum above the maximum, and max_excursion_s without a temperature
// range to measure excursions against.
Limits ParseLimits(std::string_view text, const std::string& name);

// Reads and parses a limits file. Throws AnalysisError naming the file when
// it cannot be read or is not a limits file.
Limits LoadLimits(const std::string& path);

}  // namespace dorv::analysis
