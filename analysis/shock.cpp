#include "analysis/shock.h"

#include <cmath>
#include <cstdlib>
#include <map>
#include <string>

#include "analysis/analysis_error.h"

namespace dorv::analysis {

double VectorSumG(const link::Sample& s) {
  const double x = s.x, y = s.y, z = s.z;
  return std::sqrt(x * x + y * y + z * z) / s.countsPerG;
}

double ThresholdFor(const link::Recording& recording, std::optional<double> given) {
  if (given) return *given;
  // A setting of 0 G would make every record an event: the logger's
  // detection is off then, and the default serves.
  if (recording.logger.thresholdG && *recording.logger.thresholdG > 0)
    return *recording.logger.thresholdG;
  return kDefaultThresholdG;
}

ShockFigures Shocks(const std::vector<link::Sample>& samples, double thresholdG, double gapS) {
  if (!(thresholdG > 0) || !std::isfinite(thresholdG))
    throw AnalysisError("the shock threshold must be a number of G above 0");
  if (!(gapS >= 0) || !std::isfinite(gapS))
    throw AnalysisError("the gap between a shock's records must be 0 seconds or more");
  ShockFigures f;
  f.thresholdG = thresholdG;
  f.gapS = gapS;
  const long long gapMs = std::llround(gapS * 1000);
  // Bins up to 2048 G in an array (the logger's counts reach some 220 G at
  // the least sensitive setting); a file's stray larger values in a map, so
  // that they cannot make the histogram huge.
  constexpr size_t kArrayBins = 4096;
  std::vector<int> bins;
  std::map<double, int> farBins;
  link::LoggerMillis lastOver = 0;
  bool open = false;  // the last event may still grow
  for (size_t i = 0; i < samples.size(); ++i) {
    const link::Sample& s = samples[i];
    if (s.countsPerG < 1)
      throw AnalysisError("a record has " + std::to_string(s.countsPerG) +
                          " counts per G; 1 or more are needed");
    const double g = VectorSumG(s);
    // Exact at the edges: g is the correctly rounded quotient of exact
    // values, and a division by 0.5 is exact.
    const double bin = std::floor(g / kHistogramBinG);
    if (bin < kArrayBins) {
      const auto k = static_cast<size_t>(bin);
      if (k >= bins.size()) bins.resize(k + 1, 0);
      ++bins[k];
    } else {
      ++farBins[bin];
    }
    if (!f.peakG || g > *f.peakG) {
      f.peakG = g;
      f.peakTime = s.time;
    }
    if (!(g > thresholdG)) continue;
    if (!open || std::llabs(s.time - lastOver) > gapMs) {
      ShockEvent started;
      started.start = s.time;
      started.peakG = -1;
      started.startIndex = i;
      f.events.push_back(started);
      open = true;
    }
    ShockEvent& e = f.events.back();
    e.end = s.time;
    e.endIndex = i;
    ++e.records;
    if (g > e.peakG) {
      e.peakG = g;
      e.peakTime = s.time;
      e.peakIndex = i;
      e.xG = s.XG();
      e.yG = s.YG();
      e.zG = s.ZG();
    }
    lastOver = s.time;
  }
  for (size_t k = 0; k < bins.size(); ++k)
    if (bins[k] > 0) f.histogram.push_back({k * kHistogramBinG, (k + 1) * kHistogramBinG, bins[k]});
  for (const auto& [bin, count] : farBins)
    f.histogram.push_back({bin * kHistogramBinG, (bin + 1) * kHistogramBinG, count});
  return f;
}

}  // namespace dorv::analysis
