#pragma once
// What a 5 ms burst says beyond its values: the power spectral density of
// each axis with its Grms, and the intervals of free fall.
#include <optional>
#include <vector>

#include "link/recording.h"

namespace dorv::analysis {

inline constexpr int kBurstSpacingMs = 5;
inline constexpr double kBurstSampleRateHz = 1000.0 / kBurstSpacingMs;
inline constexpr int kWelchSegment = 256;
inline constexpr double kFreeFallBelowG = 0.3;
inline constexpr int kFreeFallMinMs = 50;
inline constexpr double kStandardGravity = 9.80665;  // m/s²

// A recording the burst figures apply to: a burst, or any recording whose
// records lie a burst's 5 ms apart (the median spacing), such as a saved
// burst file.
bool IsBurstLike(const link::Recording& recording);

// One-sided power spectral density in g²/Hz from 0 Hz to half the sampling
// rate, by Welch's method: segments of kWelchSegment samples overlapping by
// half, the mean of each removed and a Hann window applied, the periodograms
// averaged. Grms is the root of its integral over that band.
struct Spectrum {
  std::vector<double> frequencyHz;
  std::vector<double> g2PerHz;
  double grms = 0;
};
// Empty (no bins, Grms 0) when the signal is shorter than one segment.
Spectrum WelchPsd(const std::vector<double>& signalG, double sampleRateHz = kBurstSampleRateHz);

struct BurstSpectra {
  Spectrum x, y, z;
};
// The three axes' spectra; none when the recording is shorter than a segment.
// Throws AnalysisError for a record with fewer than 1 count per G.
std::optional<BurstSpectra> AxisSpectra(const std::vector<link::Sample>& samples);

// A run of consecutive samples whose vector sum is below kFreeFallBelowG and
// that lasts at least kFreeFallMinMs, a sample standing for kBurstSpacingMs.
// The height is the fall's: ½·g·t².
struct FreeFall {
  link::LoggerMillis start = 0;
  int samples = 0;
  double durationS = 0;
  double heightM = 0;
};
std::vector<FreeFall> FreeFalls(const std::vector<link::Sample>& samples);

}  // namespace dorv::analysis
