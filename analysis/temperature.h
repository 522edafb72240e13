#pragma once
// Temperature of a recording: lowest, highest, time-weighted mean, mean
// kinetic temperature, and the excursions outside a range.
#include <optional>
#include <string_view>
#include <vector>

#include "link/recording.h"

namespace dorv::analysis {

inline constexpr double kDefaultActivationEnergyKjMol = 83.144;
inline constexpr double kGasConstant = 8.3144598;  // J/(mol·K)
inline constexpr double kZeroCelsiusK = 273.15;

// The records that carry a temperature, each with its weight: the time from
// it to the next of them (a step back in time weighs nothing), the last one
// the median of those spacings (the mean of the middle two for an even
// number of them; 0 with a single record).
struct TemperatureSeries {
  std::vector<link::LoggerMillis> times;
  std::vector<double> valuesC;
  std::vector<double> weightsMs;
};
TemperatureSeries TemperatureSeriesOf(const std::vector<link::Sample>& samples);

// A range of allowed temperatures; a side that is absent is open.
struct TemperatureRange {
  std::optional<double> lowC, highC;
  bool operator==(const TemperatureRange&) const = default;
};

// "LOW:HIGH" in degrees Celsius ("-2:8", "2.5:30"); one side may be left
// empty ("-2:", ":8"). Throws AnalysisError naming the text when it is not
// such a range or LOW is above HIGH.
TemperatureRange ParseTemperatureRange(std::string_view text);

// A run of consecutive records strictly below the range's low side (kLow) or
// strictly above its high side (kHigh). It starts at its first record's time,
// lasts the sum of its records' weights and ends at start + duration.
struct Excursion {
  enum class Kind { kLow, kHigh };
  Kind kind = Kind::kHigh;
  link::LoggerMillis start = 0, end = 0;
  double durationS = 0;
  double extremeC = 0;  // the lowest (kLow) or highest (kHigh) value of the run
};
const char* KindName(Excursion::Kind kind);  // "low", "high"

std::vector<Excursion> FindExcursions(const TemperatureSeries& series,
                                      const TemperatureRange& range);

struct TemperatureFigures {
  // None when no record carries a temperature.
  std::optional<double> minC, maxC, meanC, mktC;
  link::LoggerMillis minTime = 0, maxTime = 0;  // the first record at each
  double activationEnergyKjMol = kDefaultActivationEnergyKjMol;
  std::optional<TemperatureRange> range;  // the range of the excursions
  std::vector<Excursion> excursions;
};

// MKT = (ΔH/R) / −ln(Σ wᵢ·e^(−ΔH/(R·Tᵢ)) / Σ wᵢ) − 273.15, Tᵢ in kelvin. The
// mean and MKT weigh the records equally when the weights add up to nothing
// (a single record, or times that never advance). Throws AnalysisError for
// an activation energy that is not above 0 and for a temperature that is not
// above absolute zero (a damaged file).
TemperatureFigures Temperatures(const TemperatureSeries& series, double activationEnergyKjMol,
                                const std::optional<TemperatureRange>& range);

}  // namespace dorv::analysis
