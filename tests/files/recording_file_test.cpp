// A download's document and the same document saved as the legacy CSV and
// loaded back are one recording, for every record form of the decoder; and
// the samples are what the logger recorded.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "common/file_helpers.h"
#include "common/process.h"
#include "files/csv_file.h"
#include "link/record_decoding.h"
#include "link/recording_reader.h"

namespace dorv::testing {
namespace {

// One record as the logger stores it.
struct Record {
  int month, epoch, day, hour, minute, second;
  int tenths;  // the low digit of B3: tenths of a degree
  int x, y, z, t;
  int c = -1;     // centiseconds; -1: the field is absent
  int e = -1;     // the extra value; -1: absent
  char d = '\0';  // the millisecond digit; '\0': absent
};

std::string Encode(const Record& r) {
  const int b[8] = {r.month << 4 | r.epoch << 2 | r.day >> 3,
                    (r.day & 7) << 5 | r.hour,
                    r.minute << 2 | r.second >> 4,
                    (r.second & 15) << 4 | r.tenths,
                    r.x & 0xFF,
                    r.y & 0xFF,
                    r.z & 0xFF,
                    r.t & 0xFF};
  std::string s;
  char hex[12];
  for (int v : b) std::snprintf(hex, sizeof hex, "%02X", v), s += hex;
  if (r.c >= 0) std::snprintf(hex, sizeof hex, "%02X", r.c), s += hex;
  if (r.e >= 0) std::snprintf(hex, sizeof hex, "%02X", r.e), s += hex;
  if (r.d) s += r.d;
  return s;
}

// Milliseconds since 1970, counted day by day here.
long long Millis(int year, int month, int day, int hour, int minute, int second, int ms) {
  auto leap = [](int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; };
  const int monthDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  long long days = 0;
  for (int y = 1970; y < year; ++y) days += leap(y) ? 366 : 365;
  for (int m = 1; m < month; ++m) days += monthDays[m - 1] + (m == 2 && leap(year));
  days += day - 1;
  return ((days * 24 + hour) * 60 + minute) * 60000LL + second * 1000LL + ms;
}

TEST(RecordingFile, DecodedDocumentAndItsReloadedFileAreOneRecording) {
  struct Case {
    const char* form;
    Record record;
    int year;
    int tenthsOfDegree;  // the temperature the logger meant
    const char* text;    // and as the document writes it
    bool irregular;
  } cases[] = {
      {"no optional field", {12, 0, 31, 7, 35, 18, 0, 1, -1, 64, 23}, 2023, 230, "23.0", false},
      {"centiseconds", {12, 0, 31, 7, 35, 19, 4, 1, 2, 3, 23, 5}, 2023, 234, "23.4", false},
      {"extra value and millisecond digit, negative",
       {12, 0, 31, 7, 35, 20, 4, -7, 0, 100, -3, 12, 42, '7'},
       2023,
       -24,
       "-2.4",
       false},
      {"-0. form with the extra value",
       {12, 0, 31, 7, 35, 21, 5, 0, 0, 0, -1, 20, 0},
       2023,
       -5,
       "-0.5",
       false},
      {"-0. form without it", {12, 0, 31, 7, 35, 22, 0, 0, 0, 0, -1, 30}, 2023, 0, "-0.0", false},
      {"a time that does not advance: marked",
       {12, 0, 31, 7, 35, 22, 0, 9, 9, 9, -1, 30},
       2023,
       0,
       "-0.0",
       true},
      {"100 centiseconds: carried, irregular",
       {12, 0, 31, 7, 35, 23, 0, 5, 5, 5, 20, 100},
       2023,
       200,
       "20.0",
       true},
      {"the second after it does not advance: marked",
       {12, 0, 31, 7, 35, 24, 1, 5, 5, 5, 20, 0},
       2023,
       201,
       "20.1",
       true},
      {"far below zero",
       {12, 0, 31, 23, 59, 59, 3, 127, -128, 0, -20, 99},
       2023,
       -193,
       "-19.3",
       false},
      {"the new year", {1, 1, 1, 0, 0, 0, 9, 1, 1, 1, 0, 0, 255}, 2024, 9, "0.9", false},
  };
  // The document as the download makes it: head, column header, and each
  // record's data line, behind the marker line once a record was irregular.
  std::vector<std::string> document{"Start Year=2023 @1G=10",
                                    "date time,x(G),y(G),z(G),temperature(C)"};
  const std::string marker = "//\x81\xABIrregular Record //";
  int year = 2023;
  link::RecordDecodeState state;
  for (auto& c : cases) {
    app::FixedText<128> buf;
    buf.Set(Encode(c.record));
    if (link::DecodeRecord(buf, year, 1, state)) document.push_back(marker);
    document.push_back(buf.Str());
  }

  const link::Recording decoded = link::ReadRecording(document, 99);
  TempDir dir;
  const std::string path = dir.path + "/DORV03.csv";
  files::SaveLines(path, document);
  std::string expectedBytes;
  for (auto& l : document) expectedBytes += l + "\r\n";
  ASSERT_EQ(FileBytes(path), expectedBytes);
  const link::Recording reloaded = link::ReadRecording(files::LoadLines(path), 99);
  EXPECT_EQ(decoded, reloaded);

  ASSERT_EQ(decoded.samples.size(), std::size(cases));
  EXPECT_EQ(decoded.startYear, 2023);
  EXPECT_EQ(decoded.countsPerG, 10);
  EXPECT_EQ(decoded.skippedLines, 0);
  for (size_t k = 0; k < std::size(cases); ++k) {
    const Case& c = cases[k];
    const Record& r = c.record;
    const link::Sample& s = decoded.samples[k];
    SCOPED_TRACE(c.form);
    const int ms = (r.c < 0 ? 0 : r.c * 10) + (r.d ? r.d - '0' : 0);
    EXPECT_EQ(s.time, Millis(c.year, r.month, r.day, r.hour, r.minute, r.second, ms));
    EXPECT_EQ(s.x, r.x);
    EXPECT_EQ(s.y, r.y);
    EXPECT_EQ(s.z, r.z);
    EXPECT_EQ(s.countsPerG, 10);
    EXPECT_TRUE(s.hasTemperature);
    EXPECT_EQ(s.temperatureTenths, c.tenthsOfDegree);
    EXPECT_EQ(link::TemperatureText(s), c.text);
    EXPECT_EQ(s.hasExtra, r.e >= 0);
    EXPECT_EQ(s.extra, r.e < 0 ? 0 : r.e);
    EXPECT_EQ(s.irregular, c.irregular);
  }
}

}  // namespace
}  // namespace dorv::testing
