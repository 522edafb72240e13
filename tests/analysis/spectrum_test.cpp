// Burst figures: the spectrum of known sines and free falls of known length.
#include "analysis/spectrum.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "analysis/analysis.h"
#include "recording_builder.h"

namespace dorv::analysis {
namespace {

using testing::At;
using testing::kT0;

constexpr int kC = 50;  // counts per G
constexpr double kFs = 200;

// A burst of `count` rows 5 ms apart: x a sine of 2 G at 25 Hz (a bin's
// centre: 25 / (200/256) = 32), y one of 1 G at 37.3 Hz (between bins),
// z gravity alone.
link::Recording SineBurst(int count) {
  link::Recording r;
  r.origin = link::RecordingOrigin::kBurst;
  r.countsPerG = kC;
  for (int i = 0; i < count; ++i) {
    const double t = i / kFs;
    const int x = static_cast<int>(std::lround(2.0 * kC * std::sin(2 * std::numbers::pi * 25 * t)));
    const int y =
        static_cast<int>(std::lround(1.0 * kC * std::sin(2 * std::numbers::pi * 37.3 * t + 0.3)));
    r.samples.push_back(At(kT0 + i * 5, x, y, kC, kC));
  }
  return r;
}

size_t Strongest(const Spectrum& s) {
  return static_cast<size_t>(std::max_element(s.g2PerHz.begin(), s.g2PerHz.end()) -
                             s.g2PerHz.begin());
}

TEST(BurstSpectrum, ASinePeaksAtItsFrequencyWithGrmsOfAmplitudeOverRootTwo) {
  const Analysis a = Analyze(SineBurst(4000));
  ASSERT_TRUE(a.burst);
  ASSERT_TRUE(a.psd);
  const double df = kFs / 256;
  for (const Spectrum* s : {&a.psd->x, &a.psd->y, &a.psd->z}) {
    ASSERT_EQ(s->frequencyHz.size(), 129u);  // 0 to 100 Hz
    EXPECT_EQ(s->frequencyHz[1], df);
    EXPECT_EQ(s->frequencyHz.back(), 100.0);
  }
  EXPECT_EQ(a.psd->x.frequencyHz[Strongest(a.psd->x)], 25.0);
  EXPECT_NEAR(a.psd->y.frequencyHz[Strongest(a.psd->y)], 37.3, df / 2);

  // Tolerance 1 %: what separates the estimate from A/√2 here is the counts'
  // rounding (noise of 1/12 count², some 1e-5 of the power), the leakage of
  // the Hann-windowed sine's double-frequency term and, for the 37.3 Hz sine,
  // the mean removed from segments that hold no whole number of periods
  // (below 0.1 % of the power). A missing window normalisation (factor 3/8),
  // one-sided doubling (2) or bin width is far outside it.
  EXPECT_NEAR(a.psd->x.grms, 2.0 / std::sqrt(2.0), 0.01 * 2.0 / std::sqrt(2.0));
  EXPECT_NEAR(a.psd->y.grms, 1.0 / std::sqrt(2.0), 0.01 * 1.0 / std::sqrt(2.0));
  EXPECT_LT(a.psd->z.grms, 1e-9);  // gravity is a constant: the mean removed leaves nothing

  // A sine at a bin's centre, Hann window w: |X| = A/2·Σw = A·N/4, density
  // 2·|X|²/(fs·Σw²) with Σw² = 3N/8, that is A²·N/(3·fs).
  const double peak = 2.0 * 2.0 * 256 / (3 * kFs);
  EXPECT_NEAR(a.psd->x.g2PerHz[32], peak, 0.01 * peak);
  // and a quarter of it in the bins beside (|X| = A·N/8 there).
  EXPECT_NEAR(a.psd->x.g2PerHz[31], peak / 4, 0.01 * peak);
  EXPECT_NEAR(a.psd->x.g2PerHz[33], peak / 4, 0.01 * peak);
}

TEST(BurstSpectrum, NeedsOneWholeSegment) {
  EXPECT_FALSE(Analyze(SineBurst(255)).psd);
  const Analysis one = Analyze(SineBurst(256));
  ASSERT_TRUE(one.psd);
  EXPECT_EQ(one.psd->x.frequencyHz[Strongest(one.psd->x)], 25.0);
}

TEST(BurstSpectrum, ARecordingAtFiveMillisecondsIsABurstOneAtASecondIsNot) {
  link::Recording r = testing::AtRest(300, 5, kC, link::RecordingOrigin::kFile);
  EXPECT_TRUE(IsBurstLike(r));
  r = testing::AtRest(300, 1000, kC, link::RecordingOrigin::kDownload);
  EXPECT_FALSE(IsBurstLike(r));
  const Analysis a = Analyze(r);
  EXPECT_FALSE(a.burst);
  EXPECT_FALSE(a.psd);
  r.origin = link::RecordingOrigin::kBurst;
  EXPECT_TRUE(IsBurstLike(r));
}

TEST(FreeFall, RunsBelowPointThreeGOfAtLeastFiftyMilliseconds) {
  struct Case {
    int samples;  // in free fall, between rows at rest
    int level;    // counts on z during the fall, at 50 per G
    int falls;
    double heightM;
  } cases[] = {
      {60, 0, 1, 0.44129925},    // 0.3 s: ½·9.80665·0.3²
      {10, 0, 1, 0.0122583125},  // 50 ms, the shortest
      {9, 0, 0, 0},              // 45 ms
      {20, 14, 1, 0.04903325},   // 0.28 G is below
      {20, 15, 0, 0},            // 0.3 G exactly is not
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.samples << " samples at " << c.level);
    link::Recording r =
        testing::AtRest(100 + c.samples + 100, 5, kC, link::RecordingOrigin::kBurst);
    for (int i = 100; i < 100 + c.samples; ++i) r.samples[i].z = c.level;
    const Analysis a = Analyze(r);
    ASSERT_EQ(a.freeFalls.size(), static_cast<size_t>(c.falls));
    if (c.falls == 0) continue;
    EXPECT_EQ(a.freeFalls[0].start, kT0 + 100 * 5);
    EXPECT_EQ(a.freeFalls[0].samples, c.samples);
    EXPECT_DOUBLE_EQ(a.freeFalls[0].durationS, c.samples * 0.005);
    EXPECT_NEAR(a.freeFalls[0].heightM, c.heightM, 1e-7);
  }
}

TEST(FreeFall, AFallAtTheEndOfTheBurstCounts) {
  link::Recording r = testing::AtRest(50, 5, kC, link::RecordingOrigin::kBurst);
  for (int i = 30; i < 50; ++i) r.samples[i].z = 0;
  const std::vector<FreeFall> f = FreeFalls(r.samples);
  ASSERT_EQ(f.size(), 1u);
  EXPECT_EQ(f[0].samples, 20);
  EXPECT_DOUBLE_EQ(f[0].durationS, 0.1);
}

}  // namespace
}  // namespace dorv::analysis
