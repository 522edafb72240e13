#pragma once
// What a recording says, in one value: its shock events, its temperature
// with MKT and excursions, for a burst its spectra and free falls, and the
// verdict against limits. The command line's text and JSON, the summary row
// and the trip report all render this one value, so they cannot disagree.
#include <optional>
#include <string>
#include <vector>

#include "analysis/clock_offset.h"
#include "analysis/limits.h"
#include "analysis/shock.h"
#include "analysis/spectrum.h"
#include "analysis/temperature.h"
#include "analysis/verdict.h"
#include "link/recording.h"

namespace dorv::analysis {

struct AnalysisOptions {
  std::optional<double> thresholdG;  // else the logger's own setting, else 2 G
  double gapS = kDefaultGapS;
  double activationEnergyKjMol = kDefaultActivationEnergyKjMol;
  // The range of the excursions; without it the limits' range serves.
  std::optional<TemperatureRange> temperatureRange;
  std::optional<Limits> limits;      // no verdict is judged without them
  std::optional<ClockOffset> clock;  // measured now; carried to the report
};

struct Analysis {
  std::string source;  // the file's path, or the port
  link::RecordingOrigin origin = link::RecordingOrigin::kFile;
  link::RecordingLogger logger;
  int records = 0;
  std::optional<link::LoggerMillis> firstTime, lastTime;
  int countsPerG = 0;  // the recording's counts per G; its first record's when it states none
  ShockFigures shock;
  TemperatureFigures temperature;
  bool burst = false;               // the burst figures below apply
  std::optional<BurstSpectra> psd;  // a burst of at least one spectrum segment
  std::vector<FreeFall> freeFalls;  // for a burst
  Verdict verdict;
  // The logger's clock less the PC's in seconds: measured now (the
  // options'), else as the recording's logger knew it.
  std::optional<double> clockOffsetS;
};

// Computes every figure of the recording. Throws AnalysisError for options
// out of their range (a threshold not above 0, a negative gap, an activation
// energy not above 0) and for records no figure can be made of (fewer than
// 1 count per G, a temperature not above absolute zero).
Analysis Analyze(const link::Recording& recording, const AnalysisOptions& options = {});

}  // namespace dorv::analysis
