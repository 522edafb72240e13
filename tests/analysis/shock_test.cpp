// Shock events, the histogram and the threshold, against values worked out
// by hand from the synthetic recordings.
#include "analysis/shock.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "analysis/analysis.h"
#include "analysis/analysis_error.h"
#include "recording_builder.h"

namespace dorv::analysis {
namespace {

using testing::At;
using testing::AtRest;
using testing::kT0;

constexpr int kC = 20;  // counts per G

// Puts a half-sine of `peakG` on one axis over records first..first+4:
// peak·sin(π·j/6) for j = 1..5, its top (j = 3) exactly peak.
void HalfSine(link::Recording& r, int first, double peakG, int axis) {
  for (int j = 1; j <= 5; ++j) {
    const int counts =
        static_cast<int>(std::lround(peakG * kC * std::sin(std::numbers::pi * j / 6)));
    link::Sample& s = r.samples[first + j - 1];
    (axis == 0 ? s.x : s.y) = counts;
  }
}

TEST(ShockEvents, HalfSinesOfKnownPeakAndSpacingAreSeparateEvents) {
  // 60 s at 100 ms, at rest with 1 G on z; shocks of 4 G on x at record 100,
  // 6 G on y at record 130 (2.6 s after the first one ends), -3 G on x at
  // record 400.
  link::Recording r = AtRest(600, 100, kC);
  HalfSine(r, 100, 4, 0);
  HalfSine(r, 130, 6, 1);
  HalfSine(r, 400, -3, 0);
  const ShockFigures f = Shocks(r.samples, 2.0, 1.0);

  // Over 2 G with 1 G of gravity beside it: an axis above √3 G. The 4 G and
  // 6 G shocks are over it on all five records (their flanks are peak/2 =
  // 2 and 3 G); of the 3 G one the flanks (1.5 G) stay below.
  struct Expected {
    int first, last, records, peakRecord;
    double peakG, xG, yG;
  };
  const Expected expected[] = {
      {100, 104, 5, 102, std::sqrt(4.0 * 4 + 1), 4, 0},
      {130, 134, 5, 132, std::sqrt(6.0 * 6 + 1), 0, 6},
      {401, 403, 3, 402, std::sqrt(3.0 * 3 + 1), -3, 0},
  };
  ASSERT_EQ(f.events.size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    const ShockEvent& e = f.events[i];
    const Expected& x = expected[i];
    EXPECT_EQ(e.start, kT0 + x.first * 100);
    EXPECT_EQ(e.end, kT0 + x.last * 100);
    EXPECT_EQ(e.records, x.records);
    EXPECT_NEAR(e.peakG, x.peakG, 1e-12);
    EXPECT_EQ(e.peakTime, kT0 + x.peakRecord * 100);
    EXPECT_DOUBLE_EQ(e.xG, x.xG);
    EXPECT_DOUBLE_EQ(e.yG, x.yG);
    EXPECT_DOUBLE_EQ(e.zG, 1.0);
  }
  ASSERT_TRUE(f.peakG);
  EXPECT_NEAR(*f.peakG, std::sqrt(37.0), 1e-12);
  EXPECT_EQ(*f.peakTime, kT0 + 132 * 100);
  int total = 0;
  for (const HistogramBin& b : f.histogram) total += b.count;
  EXPECT_EQ(total, 600);
}

TEST(ShockEvents, GapBetweenOverThresholdRecordsIsInclusive) {
  struct Case {
    double gapS;
    int apartMs;
    size_t events;
  } cases[] = {
      {1.0, 1000, 1}, {1.0, 1001, 2}, {0.5, 500, 1},  {0.5, 501, 2},
      {0.0, 0, 1},    {0.0, 1, 2},    {2.5, 2500, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "gap " << c.gapS << " s, " << c.apartMs << " ms apart");
    // Two shocks of one record each, quiet records between them.
    std::vector<link::Sample> s = {At(kT0, 0, 0, kC, kC), At(kT0 + 10, 3 * kC, 0, kC, kC),
                                   At(kT0 + 10 + c.apartMs / 2, 0, 0, kC, kC),
                                   At(kT0 + 10 + c.apartMs, 0, 3 * kC, kC, kC),
                                   At(kT0 + 20 + c.apartMs, 0, 0, kC, kC)};
    const ShockFigures f = Shocks(s, 2.0, c.gapS);
    ASSERT_EQ(f.events.size(), c.events);
    if (c.events == 1) {
      EXPECT_EQ(f.events[0].start, kT0 + 10);
      EXPECT_EQ(f.events[0].end, kT0 + 10 + c.apartMs);
      EXPECT_EQ(f.events[0].records, 2);
    }
  }
}

TEST(ShockEvents, ARecordExactlyAtTheThresholdIsNotOverIt) {
  // 200 counts at 100 per G: exactly 2 G.
  const std::vector<link::Sample> at = {At(kT0, 0, 0, 200, 100)};
  EXPECT_TRUE(Shocks(at, 2.0, 1.0).events.empty());
  const std::vector<link::Sample> over = {At(kT0, 0, 0, 201, 100)};
  EXPECT_EQ(Shocks(over, 2.0, 1.0).events.size(), 1u);
}

TEST(ShockHistogram, BinsAreClosedBelowAndOpenAbove) {
  // At 100 counts per G; (30, 40, 0) and (60, 80, 0) have vector sums of
  // exactly 0.5 and 1.0 G.
  struct Case {
    int x, y, z;
    double fromG;
  } cases[] = {
      {0, 0, 0, 0.0},   {0, 0, 49, 0.0},     {0, 0, 50, 0.5},   {30, 40, 0, 0.5},
      {0, 0, 99, 0.5},  {0, 0, 100, 1.0},    {60, 80, 0, 1.0},  {0, 0, 149, 1.0},
      {0, 0, 150, 1.5}, {0, -120, 160, 2.0}, {0, 0, -250, 2.5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.x << "," << c.y << "," << c.z);
    const std::vector<link::Sample> s = {At(kT0, c.x, c.y, c.z, 100)};
    const ShockFigures f = Shocks(s, 2.0, 1.0);
    ASSERT_EQ(f.histogram.size(), 1u);
    EXPECT_DOUBLE_EQ(f.histogram[0].fromG, c.fromG);
    EXPECT_DOUBLE_EQ(f.histogram[0].toG, c.fromG + 0.5);
    EXPECT_EQ(f.histogram[0].count, 1);
  }
}

TEST(ShockHistogram, CountsEachBinInOrderAndLeavesOutEmptyOnes) {
  const std::vector<link::Sample> s = {At(kT0, 0, 0, 100, 100), At(kT0 + 1, 0, 0, 120, 100),
                                       At(kT0 + 2, 0, 0, 30, 100), At(kT0 + 3, 0, 0, 310, 100),
                                       At(kT0 + 4, 0, 0, 101, 100)};
  const ShockFigures f = Shocks(s, 2.0, 1.0);
  ASSERT_EQ(f.histogram.size(), 3u);
  EXPECT_EQ(f.histogram[0].fromG, 0.0);
  EXPECT_EQ(f.histogram[0].count, 1);
  EXPECT_EQ(f.histogram[1].fromG, 1.0);
  EXPECT_EQ(f.histogram[1].count, 3);
  EXPECT_EQ(f.histogram[2].fromG, 3.0);
  EXPECT_EQ(f.histogram[2].count, 1);
}

TEST(ShockHistogram, AHugeValueInADamagedFileStaysOneBin) {
  const std::vector<link::Sample> s = {At(kT0, 2000000000, 2000000000, 2000000000, 1),
                                       At(kT0 + 1, 0, 0, 1, 1)};
  const ShockFigures f = Shocks(s, 2.0, 1.0);
  ASSERT_EQ(f.histogram.size(), 2u);
  EXPECT_EQ(f.histogram[1].count, 1);
  EXPECT_GT(f.histogram[1].fromG, 3e9);
}

TEST(ShockThreshold, GivenElseTheLoggersOwnElseTwoG) {
  link::Recording r;
  EXPECT_EQ(ThresholdFor(r, std::nullopt), 2.0);
  EXPECT_EQ(ThresholdFor(r, 3.5), 3.5);
  r.logger.thresholdG = 1.5;
  EXPECT_EQ(ThresholdFor(r, std::nullopt), 1.5);
  EXPECT_EQ(ThresholdFor(r, 3.5), 3.5);
  // A setting of 0 G (detection off) would make every record an event.
  r.logger.thresholdG = 0;
  EXPECT_EQ(ThresholdFor(r, std::nullopt), 2.0);
}

TEST(ShockThreshold, TheLoggersSettingDecidesTheEventsOfAnAnalysis) {
  link::Recording r = AtRest(10, 1000, kC);
  r.samples[5].x = static_cast<int>(1.6 * kC);  // √(1.6² + 1) = 1.89 G
  EXPECT_TRUE(Analyze(r).shock.events.empty());
  r.logger.thresholdG = 1.5;
  EXPECT_EQ(Analyze(r).shock.events.size(), 1u);
  EXPECT_EQ(Analyze(r).shock.thresholdG, 1.5);
}

TEST(ShockEvents, OptionsAndRecordsOutOfRangeAreErrors) {
  const std::vector<link::Sample> s = {At(kT0, 0, 0, 10, 10)};
  EXPECT_THROW(Shocks(s, 0.0, 1.0), AnalysisError);
  EXPECT_THROW(Shocks(s, -1.0, 1.0), AnalysisError);
  EXPECT_THROW(Shocks(s, NAN, 1.0), AnalysisError);
  EXPECT_THROW(Shocks(s, 2.0, -0.1), AnalysisError);
  const std::vector<link::Sample> noDivisor = {At(kT0, 0, 0, 10, 0)};
  EXPECT_THROW(Shocks(noDivisor, 2.0, 1.0), AnalysisError);
}

}  // namespace
}  // namespace dorv::analysis
