#include "link/record_decoding.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <random>
#include <vector>

#include "base/decimal.h"
#include "base/hex.h"

namespace dorv::link {
namespace {

struct Decoded {
  std::string line;
  bool irregular;
};

std::vector<Decoded> DecodeAll(const std::vector<std::string>& records, int year = 2023,
                               int millis = 0) {
  RecordDecodeState st;
  std::vector<Decoded> out;
  for (auto& r : records) {
    app::FixedText<128> buf;
    buf.Set(r);
    bool irr = DecodeRecord(buf, year, millis, st);
    out.push_back({buf.Str(), irr});
  }
  return out;
}

TEST(RecordDecoding, DataLineForms) {
  struct Case {
    const char* record;
    int millis;
    const char* line;
  } cases[] = {
      // The example record: 2023/01/11 07:35:18, x 1, y -1, z 64, 23 degrees.
      {"15678D2001FF4017", 0, "2023/01/11 07:35:18.000,  1, -1, 64, 23.0"},
      {"15678D2001FF40FF", 0, "2023/01/11 07:35:18.000,  1, -1, 64, -0.0"},
      {"15678D2001FF40FD", 0, "2023/01/11 07:35:18.000,  1, -1, 64, -2.0"},
      // Centiseconds present: the tenths digit is character 7; with the extra value.
      {"15678D2501FF4017", 0, "2023/01/11 07:35:18.000,  1, -1, 64, 23.0"},
      {"15678D2501FF40170C", 0, "2023/01/11 07:35:18.120,  1, -1, 64, 23.5"},
      {"15678D2501FF40FD0C2A", 0, "2023/01/11 07:35:18.120,  1, -1, 64, -2.5,42"},
      {"15678D2501FF40FF0c2a", 0, "2023/01/11 07:35:18.120,  1, -1, 64, -0.5,42"},
      // The millisecond digit is read only in the millisecond modes.
      {"15678D2501FF40170C2A7", 1, "2023/01/11 07:35:18.127,  1, -1, 64, 23.5,42"},
      {"15678D2501FF40170C2A7", 0, "2023/01/11 07:35:18.120,  1, -1, 64, 23.5,42"},
  };
  for (auto& c : cases) {
    auto d = DecodeAll({c.record}, 2023, c.millis);
    EXPECT_EQ(d[0].line, c.line) << c.record;
    EXPECT_FALSE(d[0].irregular) << c.record;
  }
}

TEST(RecordDecoding, LinesAreThoseThePrintedFormatGives) {
  // The line as the printed format writes it, from the fields DecodeRecord
  // reads, against the line it writes, over records of every byte value, with
  // and without centiseconds, extra value and millisecond digit, and years
  // of any width.
  auto byte = [](const std::string& r, size_t i) { return std::stoi(r.substr(i, 2), nullptr, 16); };
  auto s8 = [](int b) { return b >= 128 ? b - 256 : b; };
  std::mt19937 rng(20261213);
  const char* hex = "0123456789ABCDEF";
  const int years[] = {2023, 0, 7, 99999, -5, INT_MAX - 1, INT_MIN};
  int checked = 0;
  for (int i = 0; i < 20000; ++i) {
    const size_t len = std::vector<size_t>{16, 18, 20, 21}[rng() % 4];
    std::string r;
    for (size_t k = 0; k < len; ++k) r += hex[rng() % 16];
    const int year = years[rng() % 7];
    const int millis = static_cast<int>(rng() % 2);
    // One record alone, so the year is not carried on by a month going back.
    RecordDecodeState st;
    app::FixedText<128> buf;
    buf.Set(r);
    int y = year;
    DecodeRecord(buf, y, millis, st);
    const int b0 = byte(r, 0), b1 = byte(r, 2), b2 = byte(r, 4), b3 = byte(r, 6);
    const int t = s8(byte(r, 14));
    const bool hasE = len > 18;
    const bool hasC = len > 16;
    const int c = hasC ? byte(r, 16) : 0, e = hasE ? byte(r, 18) : 0;
    const char tenths = hasC ? r[7] : '0';
    const int d = millis == 1 && len > 20 ? base::HexDigitValue(r[20]) : 0;
    char want[128];
    int n =
        std::snprintf(want, sizeof want, "%4d/%2d/%2d %2d:%2d:%2d.%2d%1d,%3d,%3d,%3d,", y, b0 >> 4,
                      ((b0 & 3) << 3) | (b1 >> 5), b1 & 0x1F, b2 >> 2, ((b2 & 3) << 4) | (b3 >> 4),
                      c, d, s8(byte(r, 8)), s8(byte(r, 10)), s8(byte(r, 12)));
    if (t == -1)
      n += std::snprintf(want + n, sizeof want - n, " -0.%c", tenths);
    else
      n += std::snprintf(want + n, sizeof want - n, "%3d.%c", t < -1 ? t + 1 : t, tenths);
    if (hasE) std::snprintf(want + n, sizeof want - n, ",%2d", e);
    std::string line = want;
    for (size_t pos : {5, 8, 11, 14, 17, 20})
      if (pos < line.size() && line[pos] == ' ') line[pos] = '0';
    ASSERT_EQ(buf.Str(), line) << r << " year " << year;
    ++checked;
  }
  EXPECT_EQ(checked, 20000);
}

TEST(RecordDecoding, DecimalsAreThosePrintfWrites) {
  const long long values[] = {0,   1,    -1,    9,      -9,      10,      -10,       99,       -99,
                              100, -100, 12345, -12345, INT_MAX, INT_MIN, LLONG_MAX, LLONG_MIN};
  for (long long v : values)
    for (int width = 0; width <= 5; ++width)
      for (char pad : {' ', '0'}) {
        char want[64];
        std::snprintf(want, sizeof want, pad == '0' ? "%0*lld" : "%*lld", width, v);
        char got[64];
        *base::PutDecimal(got, v, width, pad) = '\0';
        EXPECT_STREQ(got, want) << v << " width " << width << " pad '" << pad << "'";
      }
}

TEST(RecordDecoding, YearWrapAndRepeatability) {
  // December 31 23:59:59, then January 1 00:00:00 (the logger's epoch
  // counter steps with the year).
  std::vector<std::string> recs = {"C3F7EFB000000010", "1420000000000010"};
  auto first = DecodeAll(recs, 2015);
  EXPECT_EQ(first[0].line.substr(0, 19), "2015/12/31 23:59:59");
  EXPECT_EQ(first[1].line.substr(0, 19), "2016/01/01 00:00:00");
  EXPECT_FALSE(first[1].irregular);
  // A second download of the same records decodes to the same lines.
  auto second = DecodeAll(recs, 2015);
  EXPECT_EQ(first[0].line, second[0].line);
  EXPECT_EQ(first[1].line, second[1].line);
}

TEST(RecordDecoding, YearAtTheLargestNumberStays) {
  // The year comes from the logger's "@Y=" text; a month going back after
  // the largest year keeps it rather than overflowing.
  auto d = DecodeAll({"C3F7EFB000000010", "1420000000000010"}, 2147483647);
  EXPECT_EQ(d[0].line.substr(0, 16), "2147483647/12/31");
  EXPECT_EQ(d[1].line.substr(0, 16), "2147483647/01/01");
}

TEST(RecordDecoding, IrregularRecordsAreMarked) {
  // Same time twice: the second is marked; the flag stays set afterwards
  // while the later, advancing record is not marked itself.
  auto d = DecodeAll({"15678D2001FF4017", "15678D2001FF4017", "15678D3001FF4017"});
  EXPECT_FALSE(d[0].irregular);
  EXPECT_TRUE(d[1].irregular);
  EXPECT_EQ(d[1].line[0], kIrregularMark);
  EXPECT_EQ(d[1].line.substr(1, 18), "023/01/11 07:35:18");
  EXPECT_TRUE(d[2].irregular);
  EXPECT_EQ(d[2].line[0], '2');
  // Centiseconds of 100 or more flag the download without marking the line.
  auto c = DecodeAll({"15678D2001FF401764"});
  EXPECT_TRUE(c[0].irregular);
  EXPECT_EQ(c[0].line[0], '2');
}

TEST(RecordDecoding, TimeOrderCountsCentisecondsAboveTheMillisecondDigit) {
  // Two records of the same second: the second is irregular unless its
  // centiseconds and millisecond digit, read as one number, come later.
  struct Case {
    const char* first;
    const char* second;
    int millis;
    bool irregular;
  } cases[] = {
      {"15678D2501FF40170C2A7", "15678D2501FF40170D2A0", 1, false},  // .127 then .130
      {"15678D2501FF40170D2A0", "15678D2501FF40170C2A7", 1, true},   // .130 then .127
      {"15678D2501FF40170C2A7", "15678D2501FF40170C2A8", 1, false},  // .127 then .128
      {"15678D2501FF40170C2A7", "15678D2501FF40170C2A7", 1, true},   // the same time
      {"15678D2501FF40170C2A1", "15678D2501FF40170C2A7", 0, true},   // digit not read: both .120
  };
  for (auto& c : cases) {
    auto d = DecodeAll({c.first, c.second}, 2023, c.millis);
    EXPECT_EQ(d[1].irregular, c.irregular) << c.first << " then " << c.second;
    EXPECT_EQ(d[1].line[0] == kIrregularMark, c.irregular) << c.first << " then " << c.second;
  }
}

TEST(RecordDecoding, EpochCounterWrapsOnceIntoASecondRange) {
  // Epoch 3, then 0: the date key keeps growing, so an earlier-looking time
  // on the wrapped epoch is not irregular.
  auto d = DecodeAll({"1D678D2001FF4017", "11678D1001FF4017"});
  EXPECT_FALSE(d[1].irregular);
}

TEST(RecordDecoding, ShortOrBrokenTextsStayInBounds) {
  for (const char* r : {"", "@", "ZZZZZZZZZZZZZZZZ", "@C=  1234  32000", "1567"}) {
    auto d = DecodeAll({r});
    EXPECT_LT(d[0].line.size(), 128u) << r;
  }
  std::string longRecord(127, 'F');
  auto d = DecodeAll({longRecord});
  EXPECT_FALSE(d[0].line.empty());
}

TEST(RecordDecoding, BurstRows) {
  EXPECT_EQ(BurstTemperatureText(std::string(32, 'x') + "25.43"), " 25.4");
  EXPECT_EQ(BurstTemperatureText(std::string(32, 'x') + "-12.5"), "-12.5");
  EXPECT_EQ(BurstTemperatureText("short"), "     ");
  EXPECT_EQ(BurstTemperatureText(std::string(32, 'x') + "7"), " 7   ");

  std::string prefix = "2015/03/04 05:06:";
  EXPECT_EQ(BurstLine(prefix, 1, "@01FF80", " 25.4"), "2015/03/04 05:06:00.005,  1, -1,-128, 25.4");
  EXPECT_EQ(BurstLine(prefix, 1, "@FF0180", " 25.4"), "2015/03/04 05:06:00.005, -1,  1,-128, 25.4");
  EXPECT_EQ(BurstLine(prefix, 200, "xff0180", "-12.5").substr(17, 6), "01.000");
  EXPECT_EQ(BurstLine(prefix, 12000, "x000000", "").substr(17, 6), "60.000");
  EXPECT_EQ(BurstLine(prefix, 71999, "x000000", "").substr(17, 7), "359.995");
  EXPECT_EQ(BurstLine(prefix, 3, "", " 20.0"), "2015/03/04 05:06:00.015,  0,  0,  0, 20.0");
}

}  // namespace
}  // namespace dorv::link
