// The export for spreadsheets: the document's lines as a UTF-8 CSV with
// named columns, ISO 8601 times with the UTC offset and values in G, and the
// logger's identity in a JSON file beside it.
#include "files/export_csv.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <time.h>

#include <nlohmann/json.hpp>

#include "common/process.h"
#include "core/exceptions.h"

namespace dorv::testing {
namespace {

using files::ExportCsvLines;
using files::ExportSummary;

// Ignores the date and returns 9 × 3600 = 32400 seconds, so every row gets "+09:00" whatever zone
// the PC running the test is in. It takes the same arguments as files::LocalUtcOffset, which the
// summer-time test passes in its place.
long Jst(int, int, int, int, int, int) {
  return 9 * 3600;
}

// Each case is a document in, the rows expected after the fixed header, and the summary's counts.
// With "@1G=10" a count of 64 becomes 6.4 G; the first case's given 99 goes unused because the
// header's 10 wins. In the third case, with no "@1G", the given 5 turns a count of 5 into 1.
TEST(ExportCsv, LinesOfTheDocumentAsRows) {
  const std::string marker =
      "//\x81\xAB"
      "Irregular Record //";  // cp932 arrow
  // countsPerG is only the fallback divisor for documents whose first line carries none. irregular
  // and skippedLines are compared with the ExportSummary that ExportCsvLines fills in.
  struct {
    const char* name;
    std::vector<std::string> document;
    int countsPerG;
    std::vector<std::string> rows;  // after the header
    int irregular, skipped;
  } cases[] = {
      {"records with and without the fifth value, negative temperatures",
       {"Start Year=2023 @1G=10", "date time,x(G),y(G),z(G),temperature(C)",
        "2023/01/11 07:35:18.000,  1, -1, 64, 23.0", "2023/01/11 07:35:18.125, -7,  0,100, -0.5,12",
        "2023/01/11 07:35:19.000,  0,  0,  0,-12.4"},
       99,
       {"2023-01-11T07:35:18.000+09:00,0.1,-0.1,6.4,23.0,0,",
        "2023-01-11T07:35:18.125+09:00,-0.7,0,10,-0.5,0,12",
        "2023-01-11T07:35:19.000+09:00,0,0,0,-12.4,0,"},
       0,
       0},
      {"the divisor of the header line, else the one given",
       {"Start Year=2015 @1G=50", "date time,x(G),y(G),z(G),temperature(C)",
        "2015/11/30 14:00:00.000, 25,-50,100, 20.5"},
       10,
       {"2015-11-30T14:00:00.000+09:00,0.5,-1,2,20.5,0,"},
       0,
       0},
      {"no divisor in the header (button V3)",
       {"Start Year=2015", "Date,Xaxis,Yaxis,Zaxis,Temp",
        "2015/11/30 14:00:00.000,  5,  0,  0, 20.5"},
       5,
       {"2015-11-30T14:00:00.000+09:00,1,0,0,20.5,0,"},
       0,
       0},
      {"an irregular record: marked, its year restored, the marker line left out",
       {"Start Year=2015 @1G=10", "date time,x(G),y(G),z(G),temperature(C)",
        "2015/12/31 23:59:59.990,  1,  1,  1, 20.0", marker,
        "\x81"
        "015/12/31 23:59:59.990,  2,  2,  2, 20.0",
        marker, "2016/01/01 00:00:00.000,  3,  3,  3, 20.0"},
       10,
       {"2015-12-31T23:59:59.990+09:00,0.1,0.1,0.1,20.0,0,",
        "2015-12-31T23:59:59.990+09:00,0.2,0.2,0.2,20.0,1,",
        "2016-01-01T00:00:00.000+09:00,0.3,0.3,0.3,20.0,0,"},
       1,
       0},
      {"centiseconds of 100 and more: carried into the second and flagged",
       {"Start Year=2023 @1G=10", "2023/12/31 23:59:59.1005,  1,  1,  1, 20.0"},
       10,
       {"2024-01-01T00:00:00.005+09:00,0.1,0.1,0.1,20.0,1,"},
       1,
       0},
      {"a burst: seconds from the start's minute, past 59, at the start's second",
       {"Start Time=2023/01/11 07:35:12 @1G=10", "date time,x(G),y(G),z(G),temperature(C)",
        "2023/01/11 07:35:00.005,  1,  2,  3, 23.5", "2023/01/11 07:35:89.995,  1,  2,  3, 23.5"},
       10,
       {"2023-01-11T07:35:12.005+09:00,0.1,0.2,0.3,23.5,0,",
        "2023-01-11T07:36:41.995+09:00,0.1,0.2,0.3,23.5,0,"},
       0,
       0},
      {"lines that are no data are counted, a temperature that is no number left empty",
       {"Start Year=2023 @1G=10", "", "garbage", "2023/13/01 00:00:00.000,  1,  1,  1, 20.0",
        "2023/01/11 07:35:18.000,  1, -1, 64, 23.A"},
       10,
       {"2023-01-11T07:35:18.000+09:00,0.1,-0.1,6.4,,0,"},
       0,
       2},
  };
  // SCOPED_TRACE tags every failure inside the loop with the case's name, so a mismatch says which
  // document caused it.
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    ExportSummary summary;
    auto lines = ExportCsvLines(c.document, c.countsPerG, Jst, summary);
    ASSERT_FALSE(lines.empty());
    // The header is the same for every document. "extra" stays empty unless a sixth value follows
    // the temperature: in the first case the ",12" of the second record comes out as extra 12.
    EXPECT_EQ(lines[0], "time,x_g,y_g,z_g,temperature_c,irregular,extra");
    EXPECT_EQ(std::vector<std::string>(lines.begin() + 1, lines.end()), c.rows);
    EXPECT_EQ(summary.records, static_cast<int>(c.rows.size()));
    EXPECT_EQ(summary.irregular, c.irregular);
    EXPECT_EQ(summary.skippedLines, c.skipped);
  }
  // Without a divisor of at least 1 nothing is converted.
  ExportSummary summary;
  // A header divisor of "00" is not replaced by the given 10: it counts as present and below 1, so
  // the call throws.
  EXPECT_THROW(ExportCsvLines({"Start Year=2015 @1G=00", "2015/11/30 14:00:00.000,1,1,1,2.0"}, 10,
                              Jst, summary),
               core::Exception);
  // No header divisor and a given divisor of 0 also throws, rather than dividing by zero.
  EXPECT_THROW(ExportCsvLines({"2015/11/30 14:00:00.000,1,1,1,2.0"}, 0, Jst, summary),
               core::Exception);
}

// The PC's UTC offset, by the zone's rule for the date of each sample.
TEST(ExportCsv, UtcOffsetOfThePcsZoneForEachDate) {
  // getenv's result may not survive setenv, so it is copied into before while saved records
  // whether TZ was set at all.
  const char* saved = getenv("TZ");
  const std::string before = saved ? saved : "";
  struct {
    const char* tz;
    int month;
    const char* offset;
  } cases[] = {
      {"JST-9", 1, "+09:00"},
      {"UTC0", 7, "+00:00"},
      {"CET-1CEST,M3.5.0,M10.5.0/3", 1, "+01:00"},
      {"CET-1CEST,M3.5.0,M10.5.0/3", 7, "+02:00"},
      {"NST3:30", 1, "-03:30"},
  };
  for (auto& c : cases) {
    // tzset makes the C library re-read TZ. Without it, the offset could still follow the previous
    // zone.
    setenv("TZ", c.tz, 1);
    tzset();
    // The offset is sampled at noon on the 15th, well away from any change. In POSIX TZ strings
    // the sign is west-positive: "NST3:30" yields -03:30, which shows the minutes and the sign
    // both come through.
    EXPECT_EQ(files::FormatUtcOffset(files::LocalUtcOffset(2023, c.month, 15, 12, 0, 0)), c.offset)
        << c.tz << " month " << c.month;
  }
  // Restores the caller's zone, or its absence, so later tests run under the zone they started
  // with.
  if (saved)
    setenv("TZ", before.c_str(), 1);
  else
    unsetenv("TZ");
  tzset();
}

// The logger's clock knows no summer time: a recording across a change
// keeps the offset of its first sample, and its times never run backwards.
TEST(ExportCsv, ARecordingAcrossASummerTimeChangeHasOneOffset) {
  // In the CET case, 02:00 on 2016-03-27 does not exist locally and 03:10 would be +02:00. In the
  // EST case, 01:30 on 2016-11-06 occurs twice. Either way every row keeps the first sample's
  // offset.
  struct {
    const char* tz;
    std::vector<std::string> document;
    std::vector<std::string> times;
    const char* offset;
  } cases[] = {
      {"CET-1CEST,M3.5.0,M10.5.0/3",
       {"Start Year=2016 @1G=10", "2016/03/27 01:50:00.000,  1,  1,  1, 20.0",
        "2016/03/27 02:00:00.000,  1,  1,  1, 20.0", "2016/03/27 03:10:00.000,  1,  1,  1, 20.0"},
       {"2016-03-27T01:50:00.000+01:00", "2016-03-27T02:00:00.000+01:00",
        "2016-03-27T03:10:00.000+01:00"},
       "+01:00"},
      {"EST5EDT,M3.2.0,M11.1.0",
       {"Start Year=2016 @1G=10", "2016/11/06 00:50:00.000,  1,  1,  1, 20.0",
        "2016/11/06 01:30:00.000,  1,  1,  1, 20.0", "2016/11/06 02:10:00.000,  1,  1,  1, 20.0"},
       {"2016-11-06T00:50:00.000-04:00", "2016-11-06T01:30:00.000-04:00",
        "2016-11-06T02:10:00.000-04:00"},
       "-04:00"},
  };
  const char* saved = getenv("TZ");
  const std::string before = saved ? saved : "";
  for (auto& c : cases) {
    SCOPED_TRACE(c.tz);
    setenv("TZ", c.tz, 1);
    tzset();
    ExportSummary summary;
    // The real zone lookup is passed here instead of Jst, so the offset follows the TZ set for
    // this case.
    auto lines = ExportCsvLines(c.document, 10, files::LocalUtcOffset, summary);
    ASSERT_EQ(lines.size(), c.times.size() + 1);
    for (size_t k = 0; k < c.times.size(); ++k)
      EXPECT_EQ(lines[k + 1].substr(0, lines[k + 1].find(',')), c.times[k]);
    // summary.utcOffset holds the one offset used for the whole recording.
    EXPECT_EQ(files::FormatUtcOffset(summary.utcOffset), c.offset);
  }
  if (saved)
    setenv("TZ", before.c_str(), 1);
  else
    unsetenv("TZ");
  tzset();
}

// An export that would lose rows is refused: data lines whose year is not
// four digits (a logger year of "15", "0", "-1" or past 9999), or none.
TEST(ExportCsv, RowsThatCannotBeDatedAreRefusedNotDropped) {
  // Three lines have years shorter than four digits and one has five. Each makes the call throw
  // instead of producing a CSV missing that row.
  for (const char* line :
       {"  15/01/11 07:35:18.000,  1,  1,  1, 20.0", "   0/01/11 07:35:18.000,  1,  1,  1, 20.0",
        "  -1/01/11 07:35:18.000,  1,  1,  1, 20.0",
        "10000/01/01 00:00:00.250,  1,  1,  1, 20.0"}) {
    ExportSummary summary;
    EXPECT_THROW(ExportCsvLines({"Start Year=9999 @1G=10", "header", line}, 10, Jst, summary),
                 core::Exception)
        << line;
  }
  ExportSummary summary;
  // A document with a header but no data line is refused too.
  EXPECT_THROW(ExportCsvLines({"Start Year=2015 @1G=10", "header"}, 10, Jst, summary),
               core::Exception);
}

TEST(ExportCsv, JsonBesideTheCsvAndWriteErrors) {
  // Never the CSV's own name.
  EXPECT_EQ(files::ExportJsonPath("/o/out.json"), "/o/out.json.json");
  EXPECT_EQ(files::ExportJsonPath("/o/OUT.JSON"), "/o/OUT.JSON.json");

  // A ".csv" extension is replaced by ".json".
  EXPECT_EQ(files::ExportJsonPath("/data/DORV03-export.csv"), "/data/DORV03-export.json");
  // The dot in the folder "a.b" is not taken as the file's extension.
  EXPECT_EQ(files::ExportJsonPath("/a.b/data"), "/a.b/data.json");

  TempDir dir;
  const std::vector<std::string> doc{"Start Year=2015 @1G=10",
                                     "date time,x(G),y(G),z(G),temperature(C)",
                                     "2015/11/30 14:00:00.000,  1,  2,  3, 20.5",
                                     "2015/11/30 14:00:01.250,  1,  2,  3, 20.5"};
  // The logger fields are set by position. The JSON checks below show where the first five land:
  // model, unit_number, usb_serial_number, record_interval and threshold.
  link::Recording recording = link::ReadRecording(doc, 10);
  recording.logger = {"10", "03", "DORV0001", "1sec", "05", {}, {}};
  recording.source = "1003";
  files::WriteExport(dir.path + "/out.csv", recording, Jst);
  // The CSV: the header and a row per sample, each line ended by CR LF.
  EXPECT_EQ(FileBytes(dir.path + "/out.csv"),
            "time,x_g,y_g,z_g,temperature_c,irregular,extra\r\n"
            "2015-11-30T14:00:00.000+09:00,0.1,0.2,0.3,20.5,0,\r\n"
            "2015-11-30T14:00:01.250+09:00,0.1,0.2,0.3,20.5,0,\r\n");
  // The JSON lands at ExportJsonPath of the CSV path, and its "csv" field holds only the file
  // name.
  auto json = nlohmann::json::parse(FileBytes(dir.path + "/out.json"));
  EXPECT_EQ(json["csv"], "out.csv");
  EXPECT_EQ(json["source"], "1003");
  EXPECT_EQ(json["logger"]["model"], "10");
  EXPECT_EQ(json["logger"]["unit_number"], "03");
  EXPECT_EQ(json["logger"]["usb_serial_number"], "DORV0001");
  EXPECT_EQ(json["logger"]["record_interval"], "1sec");
  EXPECT_EQ(json["logger"]["threshold"], "05");
  EXPECT_EQ(json["counts_per_g"], 10);
  EXPECT_TRUE(json["clock_offset_s"].is_null());  // no time request was made
  EXPECT_EQ(json["records"], 2);
  EXPECT_EQ(json["first_time"], "2015-11-30T14:00:00.000+09:00");
  EXPECT_EQ(json["last_time"], "2015-11-30T14:00:01.250+09:00");
  EXPECT_EQ(json["utc_offset"], "+09:00");
  // A recording without a "Start Time=" header has no burst start, written as null.
  EXPECT_TRUE(json["burst_start"].is_null());

  // A burst's JSON carries its start; its rows the real times from it.
  const link::Recording burst = link::ReadRecording(
      std::vector<std::string>{"Start Time=2023/01/11 06:07:22 @1G=10", "header",
                               "2023/01/11 06:07:00.005,  1,  2,  3, 23.5"},
      10);
  // The burst row's "00.005" counts from the start's minute at the start's second, so first_time
  // is 06:07:22 plus 0.005 s.
  files::WriteExport(dir.path + "/burst.csv", burst, Jst);
  json = nlohmann::json::parse(FileBytes(dir.path + "/burst.json"));
  EXPECT_EQ(json["burst_start"], "2023-01-11T06:07:22.000+09:00");
  EXPECT_EQ(json["first_time"], "2023-01-11T06:07:22.005+09:00");

  // The clock offset a time request measured.
  recording.logger.clockOffsetS = -75.5;
  // Set after the earlier exports, so only clock.json carries it, written as a JSON number.
  files::WriteExport(dir.path + "/clock.csv", recording, Jst);
  EXPECT_EQ(nlohmann::json::parse(FileBytes(dir.path + "/clock.json"))["clock_offset_s"], -75.5);

  // The CSV's name without its folder, a Windows path's too.
  EXPECT_EQ(files::ExportJsonPath("C:\\data\\DORV03-export.csv"), "C:\\data\\DORV03-export.json");
  EXPECT_EQ(files::ExportJsonPath("C:\\a.b\\data"), "C:\\a.b\\data.json");
  // On POSIX, "sub\out.csv" is a single file in dir. The "csv" field still reads "out.csv" because
  // the backslash is treated as a folder separator too.
  files::WriteExport(dir.path + "/sub\\out.csv", recording, Jst);
  EXPECT_EQ(nlohmann::json::parse(FileBytes(dir.path + "/sub\\out.json"))["csv"], "out.csv");

  // A folder that is not there: a clear error naming the file, nothing left.
  try {
    // The missing folder makes the write fail, and the exception's text must contain the full CSV
    // path.
    files::WriteExport(dir.path + "/missing/out.csv", recording, Jst);
    ADD_FAILURE() << "no error";
  } catch (const core::Exception& e) {
    EXPECT_NE(std::string(e.what()).find(dir.path + "/missing/out.csv"), std::string::npos)
        << e.what();
  }
}

}  // namespace
}  // namespace dorv::testing
