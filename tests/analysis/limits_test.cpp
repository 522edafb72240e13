// The limits file and the verdict against it.
#include "analysis/limits.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "analysis/analysis.h"
#include "analysis/analysis_error.h"
#include "recording_builder.h"

namespace dorv::analysis {
namespace {

using testing::kT0;

// ParseLimits takes the JSON text and the file's name. A key that is absent keeps the default of
// Limits, so "{}" compares equal to Limits{}. Range() pairs the two temperature bounds and is left
// empty only when neither is given.
TEST(LimitsFile, ReadsEveryKeyAndLeavesOutTheOnesNotGiven) {
  const Limits all = ParseLimits(
      R"({"max_shock_g": 5, "min_temperature_c": -2.5, "max_temperature_c": 8,
          "max_excursion_s": 1800, "max_mkt_c": 7.5})",
      "trip.json");
  EXPECT_EQ(all.maxShockG, 5.0);
  EXPECT_EQ(all.minTemperatureC, -2.5);
  EXPECT_EQ(all.maxTemperatureC, 8.0);
  EXPECT_EQ(all.maxExcursionS, 1800.0);
  EXPECT_EQ(all.maxMktC, 7.5);
  EXPECT_EQ(all.Range(), (TemperatureRange{-2.5, 8.0}));

  // With no temperature bound at all, Range() converts to false, and no range is judged.
  EXPECT_EQ(ParseLimits("{}", "empty.json"), Limits{});
  EXPECT_FALSE(ParseLimits("{}", "empty.json").Range());
  const Limits high = ParseLimits(R"({"max_temperature_c": 8})", "high.json");
  // With only the upper bound given, the range's lower end stays empty instead of taking some
  // default.
  EXPECT_EQ(high.Range(), (TemperatureRange{{}, 8.0}));
}

// Each case holds a text that must be refused and a piece of the message it must produce. Zero is
// refused for max_shock_g, but zero is allowed for max_excursion_s. max_excursion_s alone is
// refused because it needs a temperature bound to measure against.
TEST(LimitsFile, RefusesWhatIsNoLimitsFileSayingWhy) {
  struct Case {
    const char* text;
    const char* says;
  } cases[] = {
      {"", "not valid JSON"},
      {"{\"max_shock_g\": 5", "not valid JSON"},
      {"[5]", "expected a JSON object"},
      {R"({"max_shock": 5})", "unknown key \"max_shock\""},
      {R"({"max_shock_g": "5"})", "\"max_shock_g\" must be a number, not \"5\""},
      {R"({"max_shock_g": null})", "must be a number, not null"},
      {R"({"max_shock_g": true})", "must be a number, not true"},
      {R"({"max_shock_g": 0})", "above 0 G"},
      {R"({"max_temperature_c": 8, "max_excursion_s": -1})", "0 s or more"},
      {R"({"min_temperature_c": 9, "max_temperature_c": 8})", "is above \"max_temperature_c\""},
      {R"({"max_excursion_s": 600})", "needs \"min_temperature_c\" or \"max_temperature_c\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // Only AnalysisError is caught, so any other exception type escapes and fails the test. A
    // parse that returns normally is recorded by ADD_FAILURE.
    try {
      ParseLimits(c.text, "trip.json");
      ADD_FAILURE() << "no error";
    } catch (const AnalysisError& e) {
      const std::string what = e.what();
      // The file name passed as the second argument always leads the message, and the specific
      // reason follows it.
      EXPECT_TRUE(what.starts_with("limits file trip.json: ")) << what;
      EXPECT_NE(what.find(c.says), std::string::npos) << what;
    }
  }
}

TEST(LimitsFile, LoadsAFileAndNamesOneThatCannotBeRead) {
  const std::string dir = ::testing::TempDir();
  const std::string path = dir + "/limits_test_trip.json";
  {
    std::ofstream f(path, std::ios::binary);
    // The file is written in binary mode, so the \r\n line endings reach the file unchanged and
    // LoadLimits must accept them.
    f << "{\r\n  \"max_shock_g\": 4,\r\n  \"max_temperature_c\": 8\r\n}\r\n";
  }
  const Limits l = LoadLimits(path);
  EXPECT_EQ(l.maxShockG, 4.0);
  EXPECT_EQ(l.maxTemperatureC, 8.0);
  std::remove(path.c_str());

  // A missing file must still raise AnalysisError, and its message must name the path so the user
  // can see which file failed.
  const std::string missing = dir + "/limits_test_missing.json";
  try {
    LoadLimits(missing);
    ADD_FAILURE() << "no error";
  } catch (const AnalysisError& e) {
    EXPECT_NE(std::string(e.what()).find(missing), std::string::npos) << e.what();
  }
}

// A trip: an hour at rest at 5 °C, a record a minute, with one shock of
// √(4² + 1) = 4.12 G at minute 10 and an excursion to 9.5 °C for 3 minutes
// from minute 20.
link::Recording Trip() {
  // There are 60 records, 60000 ms apart, at 10 counts per G. Every record starts at 50 tenths,
  // which is 5.0 °C.
  link::Recording r = testing::AtRest(60, 60000, 10);
  for (auto& s : r.samples) s.temperatureTenths = 50;
  // 40 counts on x at 10 counts per G is 4 G. Together with the 1 G at rest, the peak is 4.123 G.
  r.samples[10].x = 40;
  // Records 20 to 22 read 9.0, 9.5 and 9.0 °C. At 60 s apart, that excursion above 8 °C lasts 180
  // s.
  r.samples[20].temperatureTenths = 90;
  r.samples[21].temperatureTenths = 95;
  r.samples[22].temperatureTenths = 90;
  return r;
}

// The helper runs Trip() against the given limits and returns the keys of the failed limits, in
// the order the verdict lists them. It also checks that pass is true exactly when there are no
// failures.
std::vector<std::string> FailedLimits(const char* limitsJson) {
  AnalysisOptions o;
  o.limits = ParseLimits(limitsJson, "trip.json");
  const Analysis a = Analyze(Trip(), o);
  EXPECT_TRUE(a.verdict.judged);
  EXPECT_EQ(a.verdict.pass, a.verdict.failures.empty());
  std::vector<std::string> keys;
  for (const LimitFailure& f : a.verdict.failures) {
    keys.push_back(f.limit);
    // Every reason names its limit.
    EXPECT_NE(ReasonText(f, testing::Plus9).find(f.limit), std::string::npos);
  }
  return keys;
}

// A bound equal to the extreme passes: min 5 passes against a lowest reading of 5.0, and
// max_excursion_s 180 passes against 180 s. In the last case, both breaches of the range are
// reported once, under max_excursion_s, and not under min_temperature_c or max_temperature_c.
TEST(Verdict, OneReasonForEachFailedLimit) {
  using Keys = std::vector<std::string>;
  struct Case {
    const char* limits;
    Keys failed;
  } cases[] = {
      {"{}", {}},
      {R"({"max_shock_g": 5})", {}},
      {R"({"max_shock_g": 4})", {"max_shock_g"}},
      {R"({"max_temperature_c": 10})", {}},
      // With a range and no max_excursion_s any excursion fails.
      {R"({"max_temperature_c": 9})", {"max_temperature_c"}},
      {R"({"min_temperature_c": 5})", {}},
      {R"({"min_temperature_c": 5.1})", {"min_temperature_c"}},
      {R"({"min_temperature_c": 6, "max_temperature_c": 8})",
       {"min_temperature_c", "max_temperature_c"}},
      // With it, the longest excursion may not exceed it: 180 s.
      {R"({"min_temperature_c": 2, "max_temperature_c": 8, "max_excursion_s": 180})", {}},
      {R"({"min_temperature_c": 2, "max_temperature_c": 8, "max_excursion_s": 179})",
       {"max_excursion_s"}},
      {R"({"max_mkt_c": 30})", {}},
      {R"({"max_mkt_c": 5})", {"max_mkt_c"}},
      {R"({"max_shock_g": 1, "min_temperature_c": 6, "max_temperature_c": 9,
           "max_excursion_s": 60, "max_mkt_c": 5})",
       {"max_shock_g", "max_excursion_s", "max_mkt_c"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.limits);
    EXPECT_EQ(FailedLimits(c.limits), c.failed);
  }
}

// The times are those of the records. Minute 10 after the start is 03:14:05, and minute 20 is
// 03:24:05. The failures come in the order of the keys, shock first.
TEST(Verdict, ReasonsCarryTheFiguresAndTheirTimes) {
  AnalysisOptions o;
  o.limits = ParseLimits(
      R"({"max_shock_g": 4, "max_temperature_c": 8, "min_temperature_c": 2,
          "max_excursion_s": 120})",
      "trip.json");
  const Analysis a = Analyze(Trip(), o);
  ASSERT_EQ(a.verdict.failures.size(), 2u);
  EXPECT_EQ(ReasonText(a.verdict.failures[0], testing::Plus9),
            "peak 4.123 G at 2024-01-02T03:14:05.000+09:00 is over max_shock_g 4 G");
  EXPECT_EQ(ReasonText(a.verdict.failures[1], testing::Plus9),
            "excursion above the range from 2024-01-02T03:24:05.000+09:00 lasting 180 s (to "
            "9.5 °C) is longer than max_excursion_s 120 s");
}

TEST(Verdict, ALimitOnAFigureTheRecordingLacksFails) {
  link::Recording r = Trip();
  // Clearing hasTemperature on every record leaves the temperature limits nothing to measure. They
  // fail rather than pass, and so does max_mkt_c, which gives two failures.
  for (auto& s : r.samples) s.hasTemperature = false;
  AnalysisOptions o;
  o.limits = ParseLimits(R"({"max_temperature_c": 8, "max_mkt_c": 8})", "trip.json");
  const Analysis a = Analyze(r, o);
  ASSERT_EQ(a.verdict.failures.size(), 2u);
  EXPECT_FALSE(a.verdict.pass);
  EXPECT_EQ(ReasonText(a.verdict.failures[0], testing::Plus9),
            "max_temperature_c 8 °C: the recording has no temperature values to judge");

  // An empty recording fails even a shock limit, because there are no records to judge.
  o.limits = ParseLimits(R"({"max_shock_g": 8})", "trip.json");
  const Analysis empty = Analyze(link::Recording{}, o);
  EXPECT_FALSE(empty.verdict.pass);
  EXPECT_EQ(ReasonText(empty.verdict.failures[0], testing::Plus9),
            "max_shock_g 8 G: the recording has no records to judge");
}

// Analyze with no options sets no limits, so judged stays false and pass is not decided.
TEST(Verdict, NoLimitsNoVerdict) {
  const Analysis a = Analyze(Trip());
  EXPECT_FALSE(a.verdict.judged);
  EXPECT_TRUE(a.verdict.failures.empty());
}

}  // namespace
}  // namespace dorv::analysis
