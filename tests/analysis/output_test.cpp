// What the faces print: the JSON's keys and times, the summary row, the
// terminal text, and the clock offset.
#include <gtest/gtest.h>

#include <set>

#include "analysis/analysis.h"
#include "analysis/analysis_error.h"
#include "analysis/analysis_json.h"
#include "analysis/analysis_text.h"
#include "analysis/clock_offset.h"
#include "analysis/summary_csv.h"
#include "base/civil_time.h"
#include "files/export_csv.h"
#include "recording_builder.h"

namespace dorv::analysis {
namespace {

using nlohmann::ordered_json;
using testing::kT0;
using Keys = std::set<std::string>;

// The keys go into a set, so comparisons ignore the order that ordered_json keeps.
Keys KeysOf(const ordered_json& j) {
  Keys k;
  for (const auto& [key, value] : j.items()) k.insert(key);
  return k;
}

// The clock fields are the same for every offset: kT0 shows 03:04:05 both at +09:00 and at -03:30.
// The millis count the logger's own local time, and the offset only labels it. So -1 ms reads
// 1969-12-31T23:59:59.999 even with +01:00.
TEST(CivilTime, IsoTimesWithTheOffsetOfThatLocalTime) {
  struct Case {
    link::LoggerMillis t;
    long offsetS;
    const char* iso;
  } cases[] = {
      {kT0 + 678, 9 * 3600, "2024-01-02T03:04:05.678+09:00"},
      {kT0, -(3 * 3600 + 1800), "2024-01-02T03:04:05.000-03:30"},
      {1709251199999, 0, "2024-02-29T23:59:59.999+00:00"},  // a leap day's last millisecond
      {0, 0, "1970-01-01T00:00:00.000+00:00"},
      {-1, 3600, "1969-12-31T23:59:59.999+01:00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.iso);
    EXPECT_EQ(files::IsoTime(c.t, [&](int, int, int, int, int, int) { return c.offsetS; }), c.iso);
  }
  // MillisFromCivil is the inverse: it turns civil fields back into the same millis.
  EXPECT_EQ(base::MillisFromCivil({2024, 1, 2, 3, 4, 5, 678}), kT0 + 678);
  EXPECT_EQ(base::MillisFromCivil({2024, 2, 29, 23, 59, 59, 999}), 1709251199999);
}

// The offset function receives the civil fields of the time itself. Here March 31 gets +01:00 and
// April 1 gets +02:00.
TEST(CivilTime, TheOffsetIsAskedForTheLocalTimeItself) {
  // A zone with summer time from April: the offset follows each time's date.
  const files::UtcOffsetFn zone = [](int, int month, int, int, int, int) {
    return month >= 4 && month <= 9 ? 2 * 3600L : 3600L;
  };
  EXPECT_EQ(files::IsoTime(base::MillisFromCivil({2024, 3, 31, 12, 0, 0, 0}), zone),
            "2024-03-31T12:00:00.000+01:00");
  EXPECT_EQ(files::IsoTime(base::MillisFromCivil({2024, 4, 1, 12, 0, 0, 0}), zone),
            "2024-04-01T12:00:00.000+02:00");
}

// Ten minutes at 1 s with a shock and an excursion.
link::Recording Download() {
  // There are 600 records at 1000 ms, 10 counts per G, and at rest the temperature is 20 °C. The
  // source name holds a comma, for the CSV quoting test.
  link::Recording r = testing::AtRest(600, 1000, 10);
  r.source = "trip, March.csv";
  r.logger.usbSerial = "DORV0001";
  // Record 100 is 100 s after 03:04:05, which is 03:05:45. It reads 4 G on x, so its peak is 4.123
  // G.
  r.samples[100].x = 40;
  // 300 tenths is 30 °C at 200 s, which is 03:07:25. That is above the 25 °C range, so the
  // excursion ends at the next record, 1 s later.
  r.samples[200].temperatureTenths = 300;
  return r;
}

// A recording that is not a burst has no "psd" or "free_falls" key. The burst test below shows
// those two keys added.
TEST(AnalysisJson, HasExactlyTheKeysOfTheContract) {
  AnalysisOptions o;
  o.temperatureRange = TemperatureRange{2.0, 25.0};
  const ordered_json j = AnalysisJson(Analyze(Download(), o), testing::Plus9);
  EXPECT_EQ(KeysOf(j), (Keys{"records", "first_time", "last_time", "counts_per_g", "shock",
                             "temperature", "verdict"}));
  EXPECT_EQ(KeysOf(j["shock"]), (Keys{"threshold_g", "gap_s", "peak_g", "events", "histogram"}));
  ASSERT_EQ(j["shock"]["events"].size(), 1u);
  EXPECT_EQ(KeysOf(j["shock"]["events"][0]),
            (Keys{"start", "end", "records", "peak_g", "peak_time", "x_g", "y_g", "z_g"}));
  EXPECT_EQ(KeysOf(j["shock"]["histogram"][0]), (Keys{"from_g", "to_g", "count"}));
  EXPECT_EQ(KeysOf(j["temperature"]),
            (Keys{"min_c", "max_c", "mean_c", "mkt_c", "activation_energy_kj_mol", "excursions"}));
  ASSERT_EQ(j["temperature"]["excursions"].size(), 1u);
  EXPECT_EQ(KeysOf(j["temperature"]["excursions"][0]),
            (Keys{"start", "end", "duration_s", "extreme_c", "kind"}));
  EXPECT_EQ(KeysOf(j["verdict"]), (Keys{"pass", "reasons"}));

  // Figures known from the recording's making.
  EXPECT_EQ(j["records"], 600);
  EXPECT_EQ(j["first_time"], "2024-01-02T03:04:05.000+09:00");
  EXPECT_EQ(j["last_time"], "2024-01-02T03:14:04.000+09:00");
  EXPECT_EQ(j["counts_per_g"], 10);
  EXPECT_EQ(j["shock"]["events"][0]["peak_time"], "2024-01-02T03:05:45.000+09:00");
  EXPECT_EQ(j["shock"]["events"][0]["x_g"], 4.0);
  EXPECT_EQ(j["shock"]["threshold_g"], 2.0);
  EXPECT_EQ(j["shock"]["gap_s"], 1.0);
  EXPECT_EQ(j["temperature"]["excursions"][0]["kind"], "high");
  EXPECT_EQ(j["temperature"]["excursions"][0]["start"], "2024-01-02T03:07:25.000+09:00");
  EXPECT_EQ(j["temperature"]["excursions"][0]["end"], "2024-01-02T03:07:26.000+09:00");
  EXPECT_EQ(j["temperature"]["excursions"][0]["duration_s"], 1.0);
  EXPECT_EQ(j["temperature"]["activation_energy_kj_mol"], 83.144);
  // No limits: nothing judged.
  EXPECT_TRUE(j["verdict"]["pass"].is_null());
  EXPECT_TRUE(j["verdict"]["reasons"].empty());
}

TEST(AnalysisJson, ABurstAddsItsSpectraByAxisAndItsFreeFalls) {
  // There are 400 records 5 ms apart, which is 200 per second, at 50 counts per G. The spectrum
  // therefore reaches 100 Hz in its last bin, index 128.
  link::Recording r = testing::AtRest(400, 5, 50, link::RecordingOrigin::kBurst);
  // 20 records at 5 ms with z at 0 make one free fall of 0.1 s. It starts at record 100, 500 ms
  // in, which is 03:04:05.500.
  for (int i = 100; i < 120; ++i) r.samples[i].z = 0;
  const ordered_json j = AnalysisJson(Analyze(r), testing::Plus9);
  EXPECT_EQ(KeysOf(j), (Keys{"records", "first_time", "last_time", "counts_per_g", "shock",
                             "temperature", "psd", "free_falls", "verdict"}));
  EXPECT_EQ(KeysOf(j["psd"]), (Keys{"x", "y", "z"}));
  for (const char* axis : {"x", "y", "z"}) {
    EXPECT_EQ(KeysOf(j["psd"][axis]), (Keys{"frequency_hz", "g2_per_hz", "grms"}));
    EXPECT_EQ(j["psd"][axis]["frequency_hz"].size(), 129u);
    EXPECT_EQ(j["psd"][axis]["frequency_hz"][128], 100.0);
  }
  ASSERT_EQ(j["free_falls"].size(), 1u);
  EXPECT_EQ(KeysOf(j["free_falls"][0]), (Keys{"start", "duration_s", "height_m"}));
  EXPECT_EQ(j["free_falls"][0]["start"], "2024-01-02T03:04:05.500+09:00");
  EXPECT_EQ(j["free_falls"][0]["duration_s"], 0.1);

  // Too short for a spectrum: null, the key still there.
  const ordered_json shortBurst = AnalysisJson(
      Analyze(testing::AtRest(100, 5, 50, link::RecordingOrigin::kBurst)), testing::Plus9);
  // A 100-record burst gives no spectrum, but "psd" is still written, as null.
  EXPECT_TRUE(shortBurst["psd"].is_null());
}

// In an empty recording the count is 0 and each figure that needs records is null. The list of
// events is empty.
TEST(AnalysisJson, AnEmptyRecordingHasNullFigures) {
  const ordered_json j = AnalysisJson(Analyze(link::Recording{}), testing::Plus9);
  EXPECT_EQ(j["records"], 0);
  EXPECT_TRUE(j["first_time"].is_null());
  EXPECT_TRUE(j["shock"]["peak_g"].is_null());
  EXPECT_TRUE(j["temperature"]["mkt_c"].is_null());
  EXPECT_TRUE(j["shock"]["events"].empty());
}

TEST(AnalysisJson, TheVerdictWithItsReasons) {
  AnalysisOptions o;
  o.limits = ParseLimits(R"({"max_shock_g": 3})", "l.json");
  const ordered_json fail = AnalysisJson(Analyze(Download(), o), testing::Plus9);
  EXPECT_EQ(fail["verdict"]["pass"], false);
  ASSERT_EQ(fail["verdict"]["reasons"].size(), 1u);
  EXPECT_EQ(fail["verdict"]["reasons"][0],
            "peak 4.123 G at 2024-01-02T03:05:45.000+09:00 is over max_shock_g 3 G");
  o.limits = ParseLimits(R"({"max_shock_g": 5})", "l.json");
  EXPECT_EQ(AnalysisJson(Analyze(Download(), o), testing::Plus9)["verdict"]["pass"], true);
}

// The row lists peak 4.123, 1 event, min 20 and max 30. MKT begins "20." because a single second
// at 30 °C lifts it only a little. The 30 °C reading breaks the 25 °C limit, so the row ends in
// fail.
TEST(SummaryCsv, OneRowPerRecordingWithItsFigures) {
  EXPECT_EQ(SummaryCsvHeader(),
            "file,serial,first_time,last_time,records,peak_g,events,min_c,max_c,mkt_c,verdict");
  AnalysisOptions o;
  o.limits = ParseLimits(R"({"max_temperature_c": 25})", "l.json");
  const std::string row = SummaryCsvRow(Analyze(Download(), o), testing::Plus9);
  // The file's name has a comma: quoted. MKT lies between 20 and 30 °C.
  const std::string head =
      "\"trip, March.csv\",DORV0001,2024-01-02T03:04:05.000+09:00,"
      "2024-01-02T03:14:04.000+09:00,600,4.123,1,20,30,20.";
  EXPECT_EQ(row.substr(0, head.size()), head) << row;
  EXPECT_TRUE(row.ends_with(",fail")) << row;

  // This recording has no serial, no temperature and no limits, so those fields are empty. The
  // peak of 1 is the at-rest 1 G, which gives 0 events. The quotes in the name are doubled inside
  // the quoted field.
  link::Recording quiet = testing::AtRest(3, 1000, 10);
  for (auto& s : quiet.samples) s.hasTemperature = false;
  quiet.source = "say \"hi\".csv";
  EXPECT_EQ(SummaryCsvRow(Analyze(quiet), testing::Plus9),
            "\"say \"\"hi\"\".csv\",,2024-01-02T03:04:05.000+09:00,"
            "2024-01-02T03:04:07.000+09:00,3,1,0,,,,");
}

TEST(AnalysisText, SaysTheFiguresAndTheVerdict) {
  AnalysisOptions o;
  o.limits = ParseLimits(R"({"max_shock_g": 3})", "l.json");
  // The first value is the logger's time and the second is the PC's. The logger is 75000 ms later,
  // so it reads 75 s ahead.
  o.clock = ClockOffset{kT0 + 75000, kT0};
  const std::string text = AnalysisText(Analyze(Download(), o), testing::Plus9);
  for (const char* part : {"file: trip, March.csv\n", "serial DORV0001",
                           "records: 600, 2024-01-02T03:04:05.000+09:00 to ",
                           "shock: peak 4.123 G at 2024-01-02T03:05:45.000+09:00; 1 event over 2 G",
                           "temperature: min 20 °C", "clock: the logger's clock is 75 s ahead",
                           "verdict: FAIL\n  - peak 4.123 G"}) {
    EXPECT_NE(text.find(part), std::string::npos) << part << "\n" << text;
  }
  // Without limits, the text reports "verdict: none" instead of a pass or a fail.
  EXPECT_NE(AnalysisText(Analyze(Download()), testing::Plus9).find("verdict: none"),
            std::string::npos);
  link::Recording burst = testing::AtRest(400, 5, 50, link::RecordingOrigin::kBurst);
  const std::string burstText = AnalysisText(Analyze(burst), testing::Plus9);
  // A burst at rest has a constant z, so its spectrum's Grms is 0. It also has no free falls.
  EXPECT_NE(burstText.find("spectrum z: Grms 0 G"), std::string::npos) << burstText;
  EXPECT_NE(burstText.find("free falls: 0"), std::string::npos) << burstText;
}

// The answer is read as YYYY/MM/DD hh:mm:ss, and the PC's time, 03:02:50, is subtracted from it.
// So 03:04:05 gives +75 s. Large() holds only beyond 60 s either way: 60 s is not large, while 61
// s and -61 s are. Leading spaces, a trailing \r, and text after the first line are accepted.
TEST(ClockOffset, TheLoggersClockAgainstThePcs) {
  const link::LoggerMillis pc = base::MillisFromCivil({2024, 1, 2, 3, 2, 50, 0});
  struct Case {
    const char* answer;
    double seconds;
    bool large;
  } cases[] = {
      {"2024/01/02 03:04:05", 75, true},     {"2024/01/02 03:02:20\r\nRSV 01/03 10:00", -30, false},
      {"2024/01/02 03:03:50", 60, false},  // a minute is not over a minute
      {"2024/01/02 03:03:51", 61, true},     {"2024/01/02 03:01:49", -61, true},
      {"  2024/01/02 03:02:50\r", 0, false}, {"2024/01/01 03:02:50", -86400, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    const ClockOffset o = ClockOffsetOf(c.answer, pc);
    EXPECT_DOUBLE_EQ(o.Seconds(), c.seconds);
    EXPECT_EQ(o.Large(), c.large);
    // The text carries that phrase exactly when the offset is large.
    EXPECT_EQ(ClockOffsetText(o).find("今すぐ開始") != std::string::npos, c.large);
  }
  // A large offset's text continues past its first 44 characters. A small one is the sentence
  // alone.
  EXPECT_EQ(ClockOffsetText(ClockOffsetOf("2024/01/02 03:04:05", pc)).substr(0, 44),
            "the logger's clock is 75 s ahead of the PC's");
  EXPECT_EQ(ClockOffsetText(ClockOffsetOf("2024/01/02 03:02:20", pc)),
            "the logger's clock is 30 s behind the PC's");
}

TEST(ClockOffset, AnAnswerWithoutATimeIsAnError) {
  // The refused answers are month 13, February 29 of a non-leap year, hour 24, dashes, and
  // unpadded fields. Each makes ParseClockText empty and makes ClockOffsetOf throw.
  for (const char* answer : {"", "#", "2024/13/02 03:04:05", "2023/02/29 00:00:00",
                             "2024/01/02 24:00:00", "2024-01-02 03:04:05", "2024/1/2 3:04:05"}) {
    SCOPED_TRACE(answer);
    EXPECT_FALSE(ParseClockText(answer));
    EXPECT_THROW(ClockOffsetOf(answer, 0), AnalysisError);
  }
  // February 29 is accepted in the leap year 2024.
  EXPECT_EQ(ParseClockText("2024/02/29 00:00:00"),
            base::MillisFromCivil({2024, 2, 29, 0, 0, 0, 0}));
}

}  // namespace
}  // namespace dorv::analysis
