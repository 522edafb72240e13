// The export read back: what エクスポート writes becomes the same recording
// again, rows that are no data are counted and left out, the counts per G
// come from the JSON beside it or from the values, and a file of neither
// form is refused naming it.
#include "files/export_reader.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "common/file_helpers.h"
#include "common/process.h"
#include "core/exceptions.h"
#include "files/csv_file.h"
#include "files/export_csv.h"
#include "files/recording_file.h"
#include "link/recording_reader.h"

namespace dorv::testing {
namespace {

long Jst(int, int, int, int, int, int) {
  return 9 * 3600;
}

// A burst-like document at 50 counts per G: negative values, temperatures
// written with one and with two decimals and just below zero, an irregular
// record, extra values on some lines.
std::vector<std::string> Document() {
  return {"Start Year=2024 @1G=50",
          "date time,x(G),y(G),z(G),temperature(C)",
          "2024/01/02 03:04:05.000,  1, -2, 50, 23.4",
          "2024/01/02 03:04:05.005,-128,127,  0,-4.25,7",
          "2024/01/02 03:04:05.010,  0,  0, 49, -0.0",
          "\x81"
          "024/01/02 03:04:05.010,  3,  3,  3, 20.0,255",
          "2024/01/02 23:59:59.999, 25, 25, 25, 0.9"};
}

TEST(ExportReader, WhatTheExportWritesIsReadAsTheSameRecording) {
  TempDir dir;
  link::Recording original = link::ReadRecording(Document(), 10);
  original.logger = {"02", "07", "DORV0007", "1sec", "20", 0.4, -75.5};
  original.source = "0207";
  const std::string csv = dir.path + "/trip-export.csv";
  files::WriteExport(csv, original, Jst);

  const files::RecordingFile got = files::LoadRecordingFile(csv);
  EXPECT_EQ(got.format, files::RecordingFileFormat::kExport);
  EXPECT_TRUE(got.countsPerGStated);
  const link::Recording& r = got.recording;
  EXPECT_EQ(r.origin, link::RecordingOrigin::kFile);
  EXPECT_EQ(r.source, csv);
  EXPECT_EQ(r.countsPerG, 50);
  EXPECT_EQ(r.startYear, 2024);
  EXPECT_EQ(r.skippedLines, 0);
  // The logger as the JSON names it; its threshold in G from the code.
  EXPECT_EQ(r.logger.model, "02");
  EXPECT_EQ(r.logger.unitNumber, "07");
  EXPECT_EQ(r.logger.usbSerial, "DORV0007");
  EXPECT_EQ(r.logger.interval, "1sec");
  EXPECT_EQ(r.logger.threshold, "20");
  EXPECT_EQ(r.logger.thresholdG, 0.4);
  EXPECT_EQ(r.logger.clockOffsetS, -75.5);
  ASSERT_EQ(r.samples.size(), original.samples.size());
  for (size_t k = 0; k < r.samples.size(); ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(r.samples[k], original.samples[k]);
    EXPECT_EQ(r.sampleLines[k], static_cast<int>(k) + 1);  // the line after the header
  }

  // Without its JSON: the same values in G, at the fewest counts per G that
  // give them all (1/50 = 0.02 needs 50), and no logger.
  std::remove((dir.path + "/trip-export.json").c_str());
  const files::RecordingFile bare = files::LoadRecordingFile(csv);
  EXPECT_FALSE(bare.countsPerGStated);
  EXPECT_EQ(bare.recording.countsPerG, 50);
  EXPECT_EQ(bare.recording.logger, link::RecordingLogger{});
  ASSERT_EQ(bare.recording.samples.size(), original.samples.size());
  for (size_t k = 0; k < original.samples.size(); ++k) {
    const link::Sample &a = bare.recording.samples[k], &b = original.samples[k];
    EXPECT_EQ(a.XG(), b.XG());
    EXPECT_EQ(a.YG(), b.YG());
    EXPECT_EQ(a.ZG(), b.ZG());
    EXPECT_EQ(a.time, b.time);
    EXPECT_EQ(a.TemperatureExactC(), b.TemperatureExactC());
  }
}

TEST(ExportReader, RowsThatAreNoDataAreCountedAndLeftOut) {
  const char* header = files::kExportHeader;
  struct Case {
    const char* what;
    const char* row;
    bool data;
  } cases[] = {
      {"as written", "2024-01-02T03:04:05.678+09:00,0.1,-0.2,1,23.4,0,", true},
      {"UTC, no fraction", "2024-01-02T03:04:05Z,0.1,-0.2,1,23.4,0,", true},
      {"no offset, a blank for T", "2024-01-02 03:04:05.6,0.1,-0.2,1,23.4,0,", true},
      {"quoted by a spreadsheet", "\"2024-01-02T03:04:05.678+09:00\",\"0.1\",\"0\",\"1\",,,", true},
      {"no temperature, flag or extra", "2024-01-02T03:04:05.000+09:00,0,0,1", true},
      {"irregular with its extra value", "2024-01-02T03:04:05.000-03:30,0,0,1,-0.5,1,12", true},
      {"a month that does not exist", "2024-13-02T03:04:05.000+09:00,0,0,1,20,0,", false},
      {"29 February of a common year", "2023-02-29T03:04:05.000+09:00,0,0,1,20,0,", false},
      {"an offset that is none", "2024-01-02T03:04:05.000+9,0,0,1,20,0,", false},
      {"an axis that is no number", "2024-01-02T03:04:05.000+09:00,x,0,1,20,0,", false},
      {"an axis missing", "2024-01-02T03:04:05.000+09:00,0,1", false},
      {"a temperature that is no number", "2024-01-02T03:04:05.000+09:00,0,0,1,warm,0,", false},
      {"a flag other than 0 and 1", "2024-01-02T03:04:05.000+09:00,0,0,1,20,2,", false},
      {"an extra value that is no number", "2024-01-02T03:04:05.000+09:00,0,0,1,20,0,a", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const link::Recording r = files::ReadExportCsv({header, c.row, ""}, 10, "t.csv");
    EXPECT_EQ(r.samples.size(), c.data ? 1u : 0u);
    EXPECT_EQ(r.skippedLines, c.data ? 0 : 1);  // the blank line is not counted
  }
  // The fields of a row.
  const link::Recording r = files::ReadExportCsv(
      {header, "2024-01-02T03:04:05.678+09:00,0.1,-0.2,1.5,-0.5,1,12"}, 10, "t.csv");
  ASSERT_EQ(r.samples.size(), 1u);
  const link::Sample& s = r.samples[0];
  EXPECT_EQ(s.time, 1704164645678);  // the logger's clock: the offset left aside
  EXPECT_EQ(s.x, 1);
  EXPECT_EQ(s.y, -2);
  EXPECT_EQ(s.z, 15);
  EXPECT_EQ(s.temperatureTenths, -5);
  EXPECT_TRUE(s.hasTemperature);
  EXPECT_TRUE(s.irregular);
  EXPECT_TRUE(s.hasExtra);
  EXPECT_EQ(s.extra, 12);
}

TEST(ExportReader, CountsPerGFromTheValuesWhenTheJsonGivesNoneThatFits) {
  const auto row = [](const std::string& x) {
    return "2024-01-02T03:04:05.000+09:00," + x + ",0,0,20.0,0,";
  };
  struct Case {
    std::vector<std::string> values;
    int given;
    int expected;
  } cases[] = {
      {{"0.1", "0.2"}, 0, 10},   {{"0.5", "1", "-1.5"}, 0, 2},
      {{"0.02", "0.1"}, 0, 50},  {{"0.3333333333333333"}, 0, 3},  // 1/3 as the export writes it
      {{"1", "2"}, 0, 1},        {{"0.1", "0.2"}, 50, 50},  // the JSON's, since the values fit it
      {{"0.1", "0.25"}, 10, 20},                            // 0.25 is no count at 10 per G
  };
  for (const Case& c : cases) {
    std::vector<std::string> lines{files::kExportHeader};
    for (auto& v : c.values) lines.push_back(row(v));
    const link::Recording r = files::ReadExportCsv(lines, c.given, "t.csv");
    EXPECT_EQ(r.countsPerG, c.expected) << c.values.back();
    for (size_t k = 0; k < c.values.size(); ++k)
      EXPECT_EQ(r.samples[k].XG(), std::stod(c.values[k]));
  }
  // No logger's counts: an error naming the file and the line.
  try {
    files::ReadExportCsv({files::kExportHeader, row("0.1"), row("0.0001")}, 0, "odd.csv");
    ADD_FAILURE() << "no error";
  } catch (const core::Exception& e) {
    EXPECT_NE(std::string(e.what()).find("odd.csv: line 3"), std::string::npos) << e.what();
  }
}

TEST(RecordingFile, TheFormIsKnownByTheFirstLineAndOtherFilesAreRefusedNamingThem) {
  TempDir dir;
  const auto write = [&](const std::string& name, const std::vector<std::string>& lines) {
    const std::string path = dir.path + "/" + name;
    files::SaveLines(path, lines);
    return path;
  };
  // A legacy file without its counts per G is read with the default.
  const std::string v3 =
      write("v3.csv", {"Start Year=2015", "date time,x(G),y(G),z(G),temperature(C)",
                       "2015/11/30 14:00:00.000,  1,  2, 30, 20.5"});
  const files::RecordingFile legacy = files::LoadRecordingFile(v3);
  EXPECT_EQ(legacy.format, files::RecordingFileFormat::kLegacy);
  EXPECT_FALSE(legacy.countsPerGStated);
  EXPECT_EQ(legacy.recording.countsPerG, files::kDefaultCountsPerG);
  ASSERT_EQ(legacy.recording.samples.size(), 1u);
  EXPECT_EQ(legacy.recording.samples[0].ZG(), 3.0);

  struct Case {
    const char* what;
    std::string path;
    const char* says;
  } cases[] = {
      {"no such file", dir.path + "/missing.csv", "missing.csv: cannot be read"},
      {"an empty file", write("empty.csv", {}), "empty.csv: the file is empty"},
      {"another program's CSV", write("other.csv", {"a,b,c", "1,2,3"}),
       "other.csv: not a recording"},
      {"a folder", dir.path, "cannot be read"},
  };
  for (const Case& c : cases) {
    try {
      files::LoadRecordingFile(c.path);
      ADD_FAILURE() << c.what << ": no error";
    } catch (const core::Exception& e) {
      EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos)
          << c.what << ": " << e.what();
    }
  }

  // An export whose JSON is damaged: said, naming the JSON.
  const std::string csv = write("x.csv", {files::kExportHeader, "2024-01-02T03:04:05Z,0,0,1,,,"});
  write("x.json", {"{\"logger\": "});
  try {
    files::LoadRecordingFile(csv);
    ADD_FAILURE() << "no error";
  } catch (const core::Exception& e) {
    EXPECT_NE(std::string(e.what()).find("x.json: not the JSON object"), std::string::npos)
        << e.what();
  }
}

}  // namespace
}  // namespace dorv::testing
