#pragma once
// Shock events: records whose acceleration, the vector sum of the three axes
// in G as the logger measured it (gravity included), is over a threshold,
// gathered into events; and the histogram of every record's vector sum with
// the largest of them.
#include <cstddef>
#include <optional>
#include <vector>

#include "link/recording.h"

namespace dorv::analysis {

inline constexpr double kDefaultThresholdG = 2.0;
inline constexpr double kDefaultGapS = 1.0;
inline constexpr double kHistogramBinG = 0.5;

// √(x² + y² + z²) in G.
double VectorSumG(const link::Sample& s);

struct ShockEvent {
  link::LoggerMillis start = 0;  // the first over-threshold record's time
  link::LoggerMillis end = 0;    // the last over-threshold record's time
  int records = 0;               // over-threshold records in the event
  double peakG = 0;              // the largest vector sum, the first one on a tie
  link::LoggerMillis peakTime = 0;
  double xG = 0, yG = 0, zG = 0;  // the axes at the peak
  // The records of the start, the peak and the end, by their place in the
  // samples (for a window that moves its cursor there).
  size_t startIndex = 0, peakIndex = 0, endIndex = 0;
};

// Records whose vector sum lies in [fromG, toG).
struct HistogramBin {
  double fromG = 0, toG = 0;
  int count = 0;
};

struct ShockFigures {
  double thresholdG = kDefaultThresholdG;
  double gapS = kDefaultGapS;
  std::optional<double> peakG;  // the largest vector sum of any record; none without records
  std::optional<link::LoggerMillis> peakTime;
  std::vector<ShockEvent> events;  // in the records' order
  // The bins that hold records, from the lowest up.
  std::vector<HistogramBin> histogram;
};

// The threshold an analysis uses: the given one, else the logger's own
// setting when the recording knows it, else kDefaultThresholdG.
double ThresholdFor(const link::Recording& recording, std::optional<double> given);

// A record is over the threshold when its vector sum exceeds it. Records over
// it whose times are at most gapS apart (inclusive) form one event; the gap
// is measured between over-threshold records, so quieter records between
// them do not split an event, and a step back in time counts by its size.
// Throws AnalysisError for a threshold that is not above 0, a negative gap or
// a record with fewer than 1 count per G.
ShockFigures Shocks(const std::vector<link::Sample>& samples, double thresholdG, double gapS);

}  // namespace dorv::analysis
