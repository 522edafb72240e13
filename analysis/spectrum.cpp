/*
 * Computes the figures a 5 ms burst supports: a Welch power spectral density per axis, built on a
 * local radix-2 FFT; a test of whether a recording is burst-like; and the runs of free fall.
 * WelchPsd builds its Hann window and twiddle table once, then runs each half-overlapping,
 * mean-removed segment through Fft and averages the squared magnitudes. AxisSpectra and FreeFalls
 * check every record's counts per G with CheckCountsPerG before reading its axes in G, so a
 * damaged record throws AnalysisError rather than yielding figures.
 */
#include "analysis/spectrum.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>
#include <string>

#include "analysis/analysis_error.h"
#include "analysis/shock.h"

namespace dorv::analysis {

namespace {

using Complex = std::complex<double>;

// In-place radix-2 FFT of a power-of-two length, with the twiddle factors
// e^(−2πik/N) for k < N/2 given.
void Fft(std::vector<Complex>& a, const std::vector<Complex>& twiddle) {
  const size_t n = a.size();
  // Bit-reversal permutation: j steps as i's bit-reversed counterpart, and swapping only when i <
  // j moves each pair once. For n = 8, i = 1 gives j = 4 and i = 3 gives j = 6, while i = 2 keeps
  // j = 2.
  for (size_t i = 1, j = 0; i < n; ++i) {
    size_t bit = n >> 1;
    for (; j & bit; bit >>= 1) j ^= bit;
    j ^= bit;
    if (i < j) std::swap(a[i], a[j]);
  }
  // Each stage doubles the butterfly length; k·stride picks e^(−2πik/len) out of the N-point
  // table. For n = 256 and len = 4 the stride is 64, so k = 1 uses twiddle[64], which is
  // e^(−iπ/2).
  for (size_t len = 2; len <= n; len <<= 1) {
    const size_t half = len / 2, stride = n / len;
    for (size_t i = 0; i < n; i += len)
      for (size_t k = 0; k < half; ++k) {
        // Multiplied out by hand: std::complex's operator* guards against
        // infinities at several times the cost, and none occur here.
        const Complex& w = twiddle[k * stride];
        const Complex& b = a[i + k + half];
        const Complex t(b.real() * w.real() - b.imag() * w.imag(),
                        b.real() * w.imag() + b.imag() * w.real());
        // b aliases a[i+k+half], so t is formed before that slot is overwritten, and a[i+k] is
        // only updated after its old value has been used.
        a[i + k + half] = a[i + k] - t;
        a[i + k] += t;
      }
  }
}

void CheckCountsPerG(const link::Sample& s) {
  if (s.countsPerG < 1)
    throw AnalysisError("a record has " + std::to_string(s.countsPerG) +
                        " counts per G; 1 or more are needed");
}

}  // namespace

// Returns the median of the consecutive time steps, taken with nth_element at size/2, which is the
// upper middle for an even count. For example, steps {5,5,10,5} give 5, which makes the recording
// burst-like. Without a burst origin, fewer than two samples have no step and never qualify.
bool IsBurstLike(const link::Recording& recording) {
  if (recording.origin == link::RecordingOrigin::kBurst) return true;
  const auto& s = recording.samples;
  if (s.size() < 2) return false;
  std::vector<link::LoggerMillis> steps(s.size() - 1);
  for (size_t i = 0; i + 1 < s.size(); ++i) steps[i] = s[i + 1].time - s[i].time;
  const size_t mid = steps.size() / 2;
  std::nth_element(steps.begin(), steps.begin() + mid, steps.end());
  return steps[mid] == kBurstSpacingMs;
}

Spectrum WelchPsd(const std::vector<double>& signalG, double sampleRateHz) {
  constexpr size_t n = kWelchSegment, step = n / 2;
  Spectrum out;
  // With fewer than 256 samples there is no whole segment, which also guarantees at least one
  // segment below so the scale never divides by zero.
  if (signalG.size() < n) return out;

  std::vector<double> window(n);
  double windowPower = 0;  // Σ w², the window's part in the density's scale
  for (size_t i = 0; i < n; ++i) {
    // The periodic Hann window, as spectral estimates use it.
    window[i] = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * static_cast<double>(i) / n);
    windowPower += window[i] * window[i];
  }
  std::vector<Complex> twiddle(n / 2);
  for (size_t k = 0; k < n / 2; ++k)
    twiddle[k] = std::polar(1.0, -2 * std::numbers::pi * static_cast<double>(k) / n);

  const size_t bins = n / 2 + 1;
  std::vector<double> sum(bins, 0.0);
  std::vector<Complex> buf(n);
  size_t segments = 0;
  // For 600 samples, segments start at 0, 128 and 256. A start at 384 would run past the end, so
  // the last 88 samples are left out.
  for (size_t at = 0; at + n <= signalG.size(); at += step, ++segments) {
    double mean = 0;
    for (size_t i = 0; i < n; ++i) mean += signalG[at + i];
    mean /= n;
    // Removing each segment's mean keeps the constant part, gravity included, from swamping bin 0
    // and leaking into its neighbours.
    for (size_t i = 0; i < n; ++i) buf[i] = (signalG[at + i] - mean) * window[i];
    Fft(buf, twiddle);
    for (size_t k = 0; k < bins; ++k) sum[k] += std::norm(buf[k]);
  }

  // Dividing by fs·Σw² turns the summed |X|² into a density in g²/Hz, and dividing by the segment
  // count averages the periodograms.
  const double scale = 1.0 / (sampleRateHz * windowPower * static_cast<double>(segments));
  // At the default 200 Hz rate, df = 200/256 = 0.78125 Hz, and the 129 bins reach 100 Hz.
  const double df = sampleRateHz / n;
  out.frequencyHz.resize(bins);
  out.g2PerHz.resize(bins);
  double power = 0;
  for (size_t k = 0; k < bins; ++k) {
    // One-sided: the negative frequencies fold onto the positive ones; 0 Hz
    // and the Nyquist frequency have no twin.
    const double fold = (k == 0 || k == n / 2) ? 1.0 : 2.0;
    out.frequencyHz[k] = static_cast<double>(k) * df;
    out.g2PerHz[k] = sum[k] * scale * fold;
    // Power is the rectangle sum of density × df; its root is the Grms.
    power += out.g2PerHz[k] * df;
  }
  out.grms = std::sqrt(power);
  return out;
}

std::optional<BurstSpectra> AxisSpectra(const std::vector<link::Sample>& samples) {
  if (samples.size() < static_cast<size_t>(kWelchSegment)) return std::nullopt;
  std::vector<double> x(samples.size()), y(samples.size()), z(samples.size());
  for (size_t i = 0; i < samples.size(); ++i) {
    CheckCountsPerG(samples[i]);
    x[i] = samples[i].XG();
    y[i] = samples[i].YG();
    z[i] = samples[i].ZG();
  }
  // All three axes are analysed at the default burst rate, whatever the records' actual spacing.
  return BurstSpectra{WelchPsd(x), WelchPsd(y), WelchPsd(z)};
}

// A run's length counts samples, each taken as 5 ms, so timestamps play no part. For example, 12
// samples give t = 0.06 s and a height of 0.5·9.80665·0.0036 ≈ 0.0177 m, while a run needs at
// least 10 samples to reach 50 ms.
std::vector<FreeFall> FreeFalls(const std::vector<link::Sample>& samples) {
  std::vector<FreeFall> out;
  size_t runStart = 0, run = 0;
  const auto close = [&] {
    if (run * kBurstSpacingMs >= static_cast<size_t>(kFreeFallMinMs)) {
      const double t = static_cast<double>(run * kBurstSpacingMs) / 1000;
      out.push_back(
          {samples[runStart].time, static_cast<int>(run), t, 0.5 * kStandardGravity * t * t});
    }
    run = 0;
  };
  for (size_t i = 0; i < samples.size(); ++i) {
    CheckCountsPerG(samples[i]);
    if (VectorSumG(samples[i]) < kFreeFallBelowG) {
      // The post-increment tests the old count, so the first quiet sample of a run marks its
      // start.
      if (run++ == 0) runStart = i;
    } else {
      close();
    }
  }
  // This catches a run that lasts to the final sample.
  close();
  return out;
}

}  // namespace dorv::analysis
