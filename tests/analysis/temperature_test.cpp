// Temperature figures against closed forms worked out apart from the code.
#include "analysis/temperature.h"

#include <gtest/gtest.h>

#include <cmath>

#include "analysis/analysis.h"
#include "analysis/analysis_error.h"
#include "recording_builder.h"

namespace dorv::analysis {
namespace {

using testing::kT0;

TemperatureFigures Figures(const link::Recording& r,
                           std::optional<TemperatureRange> range = std::nullopt,
                           double kjMol = 83.144) {
  return Temperatures(TemperatureSeriesOf(r.samples), kjMol, range);
}

std::vector<link::LoggerMillis> Every(int count, link::LoggerMillis spacingMs) {
  std::vector<link::LoggerMillis> t;
  for (int i = 0; i < count; ++i) t.push_back(i * spacingMs);
  return t;
}

TEST(Temperature, ConstantTemperatureIsItsOwnMeanKineticTemperature) {
  for (int tenths : {250, -183, 0, 42}) {
    SCOPED_TRACE(tenths);
    const TemperatureFigures f =
        Figures(testing::Temperatures(Every(100, 60000), std::vector<int>(100, tenths)));
    const double c = tenths / 10.0;
    EXPECT_DOUBLE_EQ(*f.minC, c);
    EXPECT_DOUBLE_EQ(*f.maxC, c);
    EXPECT_NEAR(*f.meanC, c, 1e-12);
    EXPECT_NEAR(*f.mktC, c, 1e-9);
  }
}

TEST(Temperature, TwoLevelsGiveTheClosedFormMeanKineticTemperature) {
  // An hour at 5.0 °C, then half an hour at 25.0 °C, a record a minute: each
  // record stands for 60 s, the last one too (the median spacing).
  std::vector<int> tenths(60, 50);
  tenths.resize(90, 250);
  const TemperatureFigures f = Figures(testing::Temperatures(Every(90, 60000), tenths));

  // MKT = (ΔH/R) / −ln((t₁·e^(−ΔH/(R·T₁)) + t₂·e^(−ΔH/(R·T₂))) / (t₁ + t₂)) − 273.15
  const double hOverR = 83144.0 / 8.3144598;
  const double t1 = 3600, t2 = 1800, k1 = 5.0 + 273.15, k2 = 25.0 + 273.15;
  const double mkt =
      hOverR / -std::log((t1 * std::exp(-hOverR / k1) + t2 * std::exp(-hOverR / k2)) / (t1 + t2)) -
      273.15;
  EXPECT_NEAR(*f.mktC, mkt, 1e-9);
  // The same figure from a separate calculation (Python, double precision).
  EXPECT_NEAR(*f.mktC, 16.925092173400117, 1e-9);
  EXPECT_NEAR(*f.meanC, (3600 * 5.0 + 1800 * 25.0) / 5400, 1e-12);
  EXPECT_DOUBLE_EQ(*f.minC, 5.0);
  EXPECT_DOUBLE_EQ(*f.maxC, 25.0);
  EXPECT_EQ(f.minTime, kT0);
  EXPECT_EQ(f.maxTime, kT0 + 60 * 60000);
}

TEST(Temperature, TheActivationEnergyChangesTheMeanKineticTemperature) {
  std::vector<int> tenths(60, 50);
  tenths.resize(90, 250);
  const TemperatureFigures f = Figures(testing::Temperatures(Every(90, 60000), tenths), {}, 60);
  const double hOverR = 60000.0 / 8.3144598;
  const double mkt =
      hOverR / -std::log((3600 * std::exp(-hOverR / 278.15) + 1800 * std::exp(-hOverR / 298.15)) /
                         5400) -
      273.15;
  EXPECT_NEAR(*f.mktC, mkt, 1e-9);
  EXPECT_EQ(f.activationEnergyKjMol, 60);
}

TEST(Temperature, EachRecordWeighsTheTimeToTheNextAndTheLastTheMedianSpacing) {
  // Spacings of 1 h and 0.5 h: the last record weighs their median, 0.75 h.
  const TemperatureFigures even =
      Figures(testing::Temperatures({0, 3600000, 5400000}, {100, 200, 300}));
  EXPECT_NEAR(*even.meanC, (10.0 * 3600 + 20.0 * 1800 + 30.0 * 2700) / 8100, 1e-12);

  // Spacings of 2, 5 and 1 s: the median is 2 s (neither the last spacing
  // nor the mean). The last record alone is above 25 °C, so its excursion
  // lasts exactly its weight.
  const TemperatureFigures odd = Figures(
      testing::Temperatures({0, 2000, 7000, 8000}, {0, 100, 200, 300}), TemperatureRange{{}, 25.0});
  EXPECT_NEAR(*odd.meanC, (0.0 * 2 + 10.0 * 5 + 20.0 * 1 + 30.0 * 2) / 10, 1e-12);
  ASSERT_EQ(odd.excursions.size(), 1u);
  EXPECT_EQ(odd.excursions[0].start, kT0 + 8000);
  EXPECT_DOUBLE_EQ(odd.excursions[0].durationS, 2.0);
  EXPECT_EQ(odd.excursions[0].end, kT0 + 10000);
}

TEST(Temperature, RecordsWithoutATemperatureAreLeftOut) {
  link::Recording r = testing::Temperatures({0, 1000, 2000, 3000}, {100, 0, 300, 300});
  r.samples[1].hasTemperature = false;
  const TemperatureFigures f = Figures(r);
  EXPECT_DOUBLE_EQ(*f.minC, 10.0);
  // 10 °C for 2 s (up to the next record with a temperature), 30 °C for 1 s
  // and, the last, the median of those spacings (1.5 s).
  EXPECT_NEAR(*f.meanC, (10.0 * 2 + 30.0 * 1 + 30.0 * 1.5) / 4.5, 1e-12);
}

TEST(Temperature, NoTemperatureGivesNoFiguresAndOneRecordGivesItsOwn) {
  link::Recording none = testing::Temperatures({0, 1000}, {100, 200});
  for (auto& s : none.samples) s.hasTemperature = false;
  const TemperatureFigures f = Figures(none, TemperatureRange{2.0, 8.0});
  EXPECT_FALSE(f.minC || f.maxC || f.meanC || f.mktC);
  EXPECT_TRUE(f.excursions.empty());

  const TemperatureFigures one =
      Figures(testing::Temperatures({0}, {123}), TemperatureRange{{}, 8.0});
  EXPECT_DOUBLE_EQ(*one.meanC, 12.3);
  EXPECT_NEAR(*one.mktC, 12.3, 1e-9);
  ASSERT_EQ(one.excursions.size(), 1u);
  EXPECT_EQ(one.excursions[0].durationS, 0.0);  // no spacing to stand for
}

TEST(TemperatureExcursions, RunsStrictlyOutsideTheRangeOnOneSide) {
  // A record a minute, range 2:8.
  const std::vector<int> tenths = {50, 80, 90, 95, 90, 50, 20, 10, -5, 50, 100, 10, 81};
  const link::Recording r =
      testing::Temperatures(Every(static_cast<int>(tenths.size()), 60000), tenths);
  const TemperatureFigures f = Figures(r, TemperatureRange{2.0, 8.0});
  struct Expected {
    Excursion::Kind kind;
    int firstRecord, records;
    double extremeC;
  } expected[] = {
      {Excursion::Kind::kHigh, 2, 3, 9.5},  // 8.0 itself is inside
      {Excursion::Kind::kLow, 7, 2, -0.5},  // 2.0 itself is inside
      {Excursion::Kind::kHigh, 10, 1, 10.0},
      {Excursion::Kind::kLow, 11, 1, 1.0},   // straight from above to below: a new run
      {Excursion::Kind::kHigh, 12, 1, 8.1},  // the last record, weighing the median minute
  };
  ASSERT_EQ(f.excursions.size(), std::size(expected));
  for (size_t i = 0; i < std::size(expected); ++i) {
    SCOPED_TRACE(i);
    const Excursion& e = f.excursions[i];
    EXPECT_EQ(e.kind, expected[i].kind);
    EXPECT_EQ(e.start, kT0 + expected[i].firstRecord * 60000);
    EXPECT_DOUBLE_EQ(e.durationS, expected[i].records * 60.0);
    EXPECT_EQ(e.end, e.start + expected[i].records * 60000);
    EXPECT_DOUBLE_EQ(e.extremeC, expected[i].extremeC);
  }
  EXPECT_STREQ(KindName(Excursion::Kind::kLow), "low");
  EXPECT_STREQ(KindName(Excursion::Kind::kHigh), "high");

  // One side only.
  const TemperatureFigures high = Figures(r, TemperatureRange{{}, 8.0});
  EXPECT_EQ(high.excursions.size(), 3u);
}

TEST(TemperatureExcursions, TheOptionsRangeElseTheLimitsRange) {
  const link::Recording r = testing::Temperatures(Every(5, 60000), {50, 90, 50, 10, 50});
  AnalysisOptions o;
  EXPECT_FALSE(Analyze(r, o).temperature.range);
  o.limits = Limits{};
  o.limits->maxTemperatureC = 8;
  const Analysis fromLimits = Analyze(r, o);
  ASSERT_EQ(fromLimits.temperature.excursions.size(), 1u);
  EXPECT_EQ(fromLimits.temperature.excursions[0].kind, Excursion::Kind::kHigh);
  o.temperatureRange = TemperatureRange{2.0, 10.0};
  const Analysis fromOption = Analyze(r, o);
  ASSERT_EQ(fromOption.temperature.excursions.size(), 1u);
  EXPECT_EQ(fromOption.temperature.excursions[0].kind, Excursion::Kind::kLow);
  // The verdict still measures against the limits: 9 °C is over 8 °C.
  EXPECT_FALSE(fromOption.verdict.pass);
}

TEST(TemperatureRangeText, ParsesLowAndHighNegativeOnesIncluded) {
  struct Case {
    const char* text;
    std::optional<double> low, high;
  } cases[] = {
      {"-2:8", -2.0, 8.0}, {"2:8", 2.0, 8.0}, {"-5.5:-1", -5.5, -1.0}, {"+2:+8", 2.0, 8.0},
      {"-2:", -2.0, {}},   {":8", {}, 8.0},   {"3:3", 3.0, 3.0},       {" -2 : 8 ", -2.0, 8.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const TemperatureRange r = ParseTemperatureRange(c.text);
    EXPECT_EQ(r.lowC, c.low);
    EXPECT_EQ(r.highC, c.high);
  }
}

TEST(TemperatureRangeText, RefusesWhatIsNoRangeNamingIt) {
  struct Case {
    const char* text;
    const char* says;
  } cases[] = {
      {"", "LOW:HIGH"},
      {"8", "LOW:HIGH"},
      {"-2:8:9", "LOW:HIGH"},
      {":", "LOW, HIGH or both"},
      {"a:8", "LOW \"a\""},
      {"2:x", "HIGH \"x\""},
      {"8:-2", "LOW is above HIGH"},
      {"nan:8", "LOW \"nan\""},
      {"1e999:2", "not a number"},
      {"2..3:8", "not a number"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    try {
      ParseTemperatureRange(c.text);
      ADD_FAILURE() << "no error";
    } catch (const AnalysisError& e) {
      EXPECT_NE(std::string(e.what()).find(std::string("\"") + c.text + "\""), std::string::npos)
          << e.what();
      EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
    }
  }
}

TEST(Temperature, OutOfRangeInputsAreErrors) {
  const link::Recording r = testing::Temperatures({0, 1000}, {100, 200});
  EXPECT_THROW(Figures(r, {}, 0), AnalysisError);
  EXPECT_THROW(Figures(r, {}, -83), AnalysisError);
  const link::Recording cold = testing::Temperatures({0, 1000}, {100, -3000});
  EXPECT_THROW(Figures(cold), AnalysisError);
}

}  // namespace
}  // namespace dorv::analysis
