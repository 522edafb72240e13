/*
 * Builds one Analysis value from a recording: it copies the recording's identity, works out the
 * clock offset, then computes shock and temperature figures, and spectra and free falls for bursts
 * only. The verdict comes last because it needs the finished shock and temperature figures. The
 * verdict is judged only when limits are given.
 */
#include "analysis/analysis.h"

namespace dorv::analysis {

Analysis Analyze(const link::Recording& recording, const AnalysisOptions& options) {
  Analysis a;
  a.source = recording.source;
  a.origin = recording.origin;
  a.logger = recording.logger;
  // A clock offset measured now takes precedence over the one the recording's logger reported.
  a.clockOffsetS = options.clock ? std::optional<double>(options.clock->Seconds())
                                 : recording.logger.clockOffsetS;
  const std::vector<link::Sample>& samples = recording.samples;
  a.records = static_cast<int>(samples.size());
  if (!samples.empty()) {
    a.firstTime = samples.front().time;
    a.lastTime = samples.back().time;
  }
  // A recording stating 0 or fewer counts per G falls back to its first record's value, and an
  // empty recording gets 0.
  a.countsPerG = recording.countsPerG > 0 ? recording.countsPerG
                 : samples.empty()        ? 0
                                          : samples.front().countsPerG;

  a.shock = Shocks(samples, ThresholdFor(recording, options.thresholdG), options.gapS);

  const TemperatureSeries series = TemperatureSeriesOf(samples);
  const std::optional<TemperatureRange> limitsRange =
      options.limits ? options.limits->Range() : std::nullopt;
  a.temperature = Temperatures(series, options.activationEnergyKjMol,
                               options.temperatureRange ? options.temperatureRange : limitsRange);

  a.burst = IsBurstLike(recording);
  if (a.burst) {
    a.psd = AxisSpectra(samples);
    a.freeFalls = FreeFalls(samples);
  }

  if (options.limits) {
    // The verdict measures excursions against the limits' range, whatever
    // range the shown excursions use.
    const std::vector<Excursion> excursions = !limitsRange ? std::vector<Excursion>{}
                                              : a.temperature.range == limitsRange
                                                  ? a.temperature.excursions
                                                  : FindExcursions(series, *limitsRange);
    a.verdict = Judge(*options.limits, a.shock, a.temperature, excursions);
  }
  return a;
}

}  // namespace dorv::analysis
