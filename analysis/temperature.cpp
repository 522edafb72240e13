/*
 * Builds the series of records that carry a temperature and weights each by the time to the next
 * such record. Temperatures takes that series to produce the extremes, the time-weighted mean and
 * the MKT, and calls FindExcursions only when a range is given. ParseTemperatureRange turns the
 * LOW:HIGH text into that range with Number, and both the durations and the weighted averages rely
 * on the series' weights.
 */
#include "analysis/temperature.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>

#include "analysis/analysis_error.h"
#include "analysis/number_text.h"

namespace dorv::analysis {

namespace {

// A whole text as a finite decimal number; a leading "+" is allowed.
std::optional<double> Number(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  // from_chars does not accept a leading "+", so it is removed first; "+8" becomes 8.
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  if (s.empty()) return std::nullopt;
  double v = 0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  // The whole text must be consumed, so "8x" is rejected, and isfinite rejects the "inf" and "nan"
  // that from_chars parses.
  if (ec != std::errc() || p != s.data() + s.size() || !std::isfinite(v)) return std::nullopt;
  return v;
}

// nth_element puts the upper middle at mid, and for an even count the lower middle is the largest
// element left of it. For example, {10,30,20,40} gives (20+30)/2 = 25. The vector must not be
// empty.
double Median(std::vector<double> v) {
  const size_t n = v.size(), mid = n / 2;
  std::nth_element(v.begin(), v.begin() + mid, v.end());
  const double upper = v[mid];
  if (n % 2 == 1) return upper;
  const double lower = *std::max_element(v.begin(), v.begin() + mid);
  return (lower + upper) / 2;
}

// The temperature as written, so that a file's "-4.25" is not cut to its
// tenths; the tenths where the written form does not agree with them (a
// sample made from its tenths alone has none).
double TemperatureOf(const link::Sample& s) {
  const double exact = s.TemperatureExactC();
  // Rounding at 1e-6 before truncating removes floating-point noise. For example, -4.25 becomes
  // -42.5 and then truncates to -42 tenths; if the record's tenths are also -42, the exact -4.25
  // is kept.
  const double tenths = std::trunc(std::round(exact * 1e6) / 1e5);
  return tenths == s.temperatureTenths ? exact : s.TemperatureC();
}

}  // namespace

TemperatureSeries TemperatureSeriesOf(const std::vector<link::Sample>& samples) {
  TemperatureSeries s;
  for (const link::Sample& r : samples) {
    if (!r.hasTemperature) continue;
    s.times.push_back(r.time);
    s.valuesC.push_back(TemperatureOf(r));
  }
  const size_t n = s.times.size();
  // A step back in time is clamped to weigh 0. For example, times 0, 600000 and 1200000 ms give
  // 600000 and 600000, and the last record then receives their median, 600000.
  s.weightsMs.resize(n, 0.0);
  for (size_t i = 0; i + 1 < n; ++i)
    s.weightsMs[i] =
        static_cast<double>(std::max<link::LoggerMillis>(0, s.times[i + 1] - s.times[i]));
  if (n >= 2) s.weightsMs[n - 1] = Median({s.weightsMs.begin(), s.weightsMs.end() - 1});
  return s;
}

TemperatureRange ParseTemperatureRange(std::string_view text) {
  const std::string shown(text);
  const size_t colon = text.find(':');
  // Exactly one colon is accepted; "1:2:3" and "5" are both rejected.
  if (colon == std::string_view::npos || text.find(':', colon + 1) != std::string_view::npos)
    throw AnalysisError("temperature range \"" + shown +
                        "\": give it as LOW:HIGH in degrees Celsius, for example -2:8");
  const std::string_view low = text.substr(0, colon), high = text.substr(colon + 1);
  TemperatureRange r;
  // A side that is empty or all spaces is left open rather than parsed.
  const auto blank = [](std::string_view s) { return s.find_first_not_of(' ') == s.npos; };
  // The parse result is stored in the range and tested in the same expression.
  if (!blank(low) && !(r.lowC = Number(low)))
    throw AnalysisError("temperature range \"" + shown + "\": LOW \"" + std::string(low) +
                        "\" is not a number");
  if (!blank(high) && !(r.highC = Number(high)))
    throw AnalysisError("temperature range \"" + shown + "\": HIGH \"" + std::string(high) +
                        "\" is not a number");
  if (!r.lowC && !r.highC)
    throw AnalysisError("temperature range \"" + shown + "\": give LOW, HIGH or both");
  if (r.lowC && r.highC && *r.lowC > *r.highC)
    throw AnalysisError("temperature range \"" + shown + "\": LOW is above HIGH");
  return r;
}

const char* KindName(Excursion::Kind kind) {
  return kind == Excursion::Kind::kLow ? "low" : "high";
}

std::vector<Excursion> FindExcursions(const TemperatureSeries& series,
                                      const TemperatureRange& range) {
  std::vector<Excursion> out;
  bool open = false;
  double durationMs = 0;
  // Closing derives the end from the start plus the rounded sum of weights, not from the last
  // record's time.
  const auto close = [&] {
    if (!open) return;
    Excursion& e = out.back();
    e.durationS = durationMs / 1000;
    e.end = e.start + std::llround(durationMs);
    open = false;
  };
  for (size_t i = 0; i < series.valuesC.size(); ++i) {
    const double v = series.valuesC[i];
    std::optional<Excursion::Kind> kind;
    if (range.lowC && v < *range.lowC) kind = Excursion::Kind::kLow;
    // If both sides are broken, the high side wins because it is checked last.
    if (range.highC && v > *range.highC) kind = Excursion::Kind::kHigh;
    // A change of side closes the open run, so a jump from low to high starts a new excursion with
    // no gap between them.
    if (open && (!kind || *kind != out.back().kind)) close();
    if (!kind) continue;
    if (!open) {
      out.push_back({*kind, series.times[i], series.times[i], 0, v});
      durationMs = 0;
      open = true;
    }
    Excursion& e = out.back();
    // Each record adds its own weight, which is its time to the next record. For example, three
    // records 10 min apart, all above the range, give 1800 s, since the last one takes the median
    // spacing.
    durationMs += series.weightsMs[i];
    e.extremeC = *kind == Excursion::Kind::kLow ? std::min(e.extremeC, v) : std::max(e.extremeC, v);
  }
  close();
  return out;
}

TemperatureFigures Temperatures(const TemperatureSeries& series, double activationEnergyKjMol,
                                const std::optional<TemperatureRange>& range) {
  // Written as !(x > 0) so that NaN is rejected as well.
  if (!(activationEnergyKjMol > 0) || !std::isfinite(activationEnergyKjMol))
    throw AnalysisError("the activation energy must be a number of kJ/mol above 0");
  TemperatureFigures f;
  f.activationEnergyKjMol = activationEnergyKjMol;
  f.range = range;
  const size_t n = series.valuesC.size();
  if (n == 0) return f;

  double total = 0;
  for (double w : series.weightsMs) total += w;
  // When the weights sum to nothing, for a single record or times that never advance, every record
  // counts 1.
  const bool equal = !(total > 0);
  const auto weight = [&](size_t i) { return equal ? 1.0 : series.weightsMs[i]; };
  if (equal) total = static_cast<double>(n);

  // ΔH/R in kelvin; the exponents are shifted by their largest so that the
  // sum keeps its precision whatever the temperatures.
  const double hOverR = activationEnergyKjMol * 1000 / kGasConstant;
  // With ΔH/R near 10000 K for the default energy, each exponent is about −34 at 20 °C. Shifting
  // by the largest keeps one term at exactly 1, so the sum cannot underflow to 0.
  double maxExp = -INFINITY;
  for (double c : series.valuesC) {
    // This check comes before any division by c + 273.15, and it also rejects NaN.
    if (!(c > -kZeroCelsiusK))
      throw AnalysisError("a record's temperature of " + NumberText(c, 1) +
                          " °C is not above absolute zero");
    maxExp = std::max(maxExp, -hOverR / (c + kZeroCelsiusK));
  }
  double weighted = 0, kinetic = 0;
  for (size_t i = 0; i < n; ++i) {
    const double c = series.valuesC[i];
    // Strict comparisons keep the first record at each extreme.
    if (!f.minC || c < *f.minC) {
      f.minC = c;
      f.minTime = series.times[i];
    }
    if (!f.maxC || c > *f.maxC) {
      f.maxC = c;
      f.maxTime = series.times[i];
    }
    weighted += weight(i) * c;
    kinetic += weight(i) * std::exp(-hOverR / (c + kZeroCelsiusK) - maxExp);
  }
  f.meanC = weighted / total;
  // Adding maxExp back undoes the shift: ln(Σw·e^(E−max)/Σw) + max equals ln of the weighted mean
  // of e^E. For example, a single record at 20 °C yields an MKT of exactly 20.
  f.mktC = hOverR / -(maxExp + std::log(kinetic / total)) - kZeroCelsiusK;
  if (range) f.excursions = FindExcursions(series, *range);
  return f;
}

}  // namespace dorv::analysis
