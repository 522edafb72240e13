// The one reader of data lines: what a line is, and the recording of a
// whole document.
#include "link/recording_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace dorv::link {
namespace {

// Milliseconds since 1970 of a date and time, counted here day by day
// rather than with the reader's own arithmetic.
long long Millis(int year, int month, int day, int hour, int minute, int second, int ms) {
  // Every fourth year leaps except centuries not divisible by 400, so 2000 leaps and 1900 does
  // not, as the February 29 cases expect.
  auto leap = [](int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; };
  const int monthDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  long long days = 0;
  // Whole years before the given one; for 1970 the loop adds nothing, so Millis(1970, 1, 2, 0, 0,
  // 0, 0) is one day, 86400000.
  for (int y = 1970; y < year; ++y) days += leap(y) ? 366 : 365;
  // February's extra day counts only in a leap year: March 1, 2024 starts after 31 + 29 days.
  for (int m = 1; m < month; ++m) days += monthDays[m - 1] + (m == 2 && leap(year));
  days += day - 1;
  // For 07:35:18.123 this adds (7 * 60 + 35) * 60000 + 18123 to the day's start.
  return ((days * 24 + hour) * 60 + minute) * 60000LL + second * 1000LL + ms;
}

constexpr DataLineFault kNone = DataLineFault::kNone;
constexpr DataLineFault kLayout = DataLineFault::kLayout;
constexpr DataLineFault kNotANumber = DataLineFault::kNotANumber;
constexpr DataLineFault kYear = DataLineFault::kYear;
constexpr DataLineFault kOutOfRange = DataLineFault::kOutOfRange;
constexpr DataLineFault kTooFewValues = DataLineFault::kTooFewValues;

// ReadDataLine gets the line, the year of the line before it and the counts per G to use; hours
// and minutes are bounded here, seconds are not.
TEST(RecordingReader, DatesAndTimesThatExistAndThoseThatDoNot) {
  struct {
    const char* dateTime;  // "yyyy/mm/dd hh:mm:ss.fff"
    DataLineFault fault;
    long long time;  // when read
    bool irregular;
  } cases[] = {
      {"2023/01/11 07:35:18.123", kNone, Millis(2023, 1, 11, 7, 35, 18, 123), false},
      {"2023/00/11 07:35:18.000", kOutOfRange, 0, false},
      {"2023/12/31 23:59:59.999", kNone, Millis(2023, 12, 31, 23, 59, 59, 999), false},
      {"2023/13/01 00:00:00.000", kOutOfRange, 0, false},
      {"2023/01/00 00:00:00.000", kOutOfRange, 0, false},
      {"2023/01/31 00:00:00.000", kNone, Millis(2023, 1, 31, 0, 0, 0, 0), false},
      {"2023/04/31 00:00:00.000", kOutOfRange, 0, false},
      {"2023/02/28 12:00:00.000", kNone, Millis(2023, 2, 28, 12, 0, 0, 0), false},
      {"2023/02/29 12:00:00.000", kOutOfRange, 0, false},
      {"2024/02/29 12:00:00.000", kNone, Millis(2024, 2, 29, 12, 0, 0, 0), false},
      {"1900/02/29 12:00:00.000", kOutOfRange, 0, false},
      {"2000/02/29 12:00:00.000", kNone, Millis(2000, 2, 29, 12, 0, 0, 0), false},
      {"2023/01/11 23:59:00.000", kNone, Millis(2023, 1, 11, 23, 59, 0, 0), false},
      {"2023/01/11 24:00:00.000", kOutOfRange, 0, false},
      {"2023/01/11 07:60:00.000", kOutOfRange, 0, false},
      // A burst's seconds run on past 59 into the next minutes.
      {"2023/01/11 07:35:89.995", kNone, Millis(2023, 1, 11, 7, 36, 29, 995), false},
      {"2023/12/31 23:59:60.000", kNone, Millis(2024, 1, 1, 0, 0, 0, 0), false},
      // Centiseconds and the millisecond digit; 100 centiseconds and more
      // carry into the second and mark the sample irregular.
      {"2023/01/11 07:35:18.999", kNone, Millis(2023, 1, 11, 7, 35, 18, 999), false},
      {"2023/01/11 07:35:18.0999", kNone, Millis(2023, 1, 11, 7, 35, 18, 999), false},
      {"2023/01/11 07:35:18.1000", kNone, Millis(2023, 1, 11, 7, 35, 19, 0), true},
      {"2023/12/31 23:59:59.1005", kNone, Millis(2024, 1, 1, 0, 0, 0, 5), true},
      {"2023/01/11 07:35:18.00", kLayout, 0, false},
      {"2023/01/11 07:35:18.10000", kLayout, 0, false},
      {"2023/01/11 07:35:18.1a0", kNotANumber, 0, false},
      {"2023/01/11 7:35:18.000,", kLayout, 0, false},
      {"2023/01/11 07:35:18,000", kLayout, 0, false},
      {"2023/01/11 07:35: 8.000", kNotANumber, 0, false},
      // A year that is not four digits dates nothing.
      {"   0/01/11 07:35:18.000", kYear, 0, false},
      {"15/01/11 07:35:18.000", kYear, 0, false},
      {"10000/01/11 07:35:18.000", kYear, 0, false},
  };
  for (auto& c : cases) {
    // The same values follow every date, so only the date and time decide the fault.
    const std::string line = std::string(c.dateTime) + ",  1, -1, 64, 23.0";
    const DataLine d = ReadDataLine(line, 2000, 10);
    EXPECT_EQ(d.fault, c.fault) << line;
    // Sample checks need both faults to be kNone; a fault mismatch was already reported above.
    if (c.fault != kNone || d.fault != kNone) continue;
    // A four-digit fraction is three centisecond digits and the millisecond digit: .0999 is 99
    // centiseconds and 9, so 999 ms, while .1000 is 100 centiseconds, so 18 s becomes 19 s and the
    // sample is irregular.
    EXPECT_EQ(d.sample.time, c.time) << line;
    EXPECT_EQ(d.sample.irregular, c.irregular) << line;
    EXPECT_EQ(d.sample.x, 1);
    EXPECT_EQ(d.sample.y, -1);
    EXPECT_EQ(d.sample.z, 64);
    EXPECT_EQ(d.sample.countsPerG, 10);
  }
}

// Axes must be whole numbers and four values must be present; a temperature or fifth value that is
// no number only leaves the sample without it, with no fault.
TEST(RecordingReader, ValuesAndTemperatures) {
  struct {
    const char* values;  // after "2023/01/11 07:35:18.000,"
    DataLineFault fault;
    bool hasTemperature;
    // Cut to tenths toward zero: -4.25 gives -42 and 0.05 gives 0.
    int tenths;
    double exact;
    const char* text;  // as the export writes it again
    bool hasExtra;
    int extra;
  } cases[] = {
      {"  1, -1, 64, 23.4", kNone, true, 234, 23.4, "23.4", false, 0},
      {"  1, -1, 64, -0.5,12", kNone, true, -5, -0.5, "-0.5", true, 12},
      {"  1, -1, 64, -0.0", kNone, true, 0, 0.0, "-0.0", false, 0},
      {"  1, -1, 64,-12.4", kNone, true, -124, -12.4, "-12.4", false, 0},
      {"  1, -1, 64, 23.4 ", kNone, true, 234, 23.4, "23.4", false, 0},
      // A burst's temperature, as the monitor answer gives it.
      {"  1, -1, 64,-4.25", kNone, true, -42, -4.25, "-4.25", false, 0},
      {"  1, -1, 64,  5.4", kNone, true, 54, 5.4, "5.4", false, 0},
      {"  1, -1, 64, 23", kNone, true, 230, 23, "23", false, 0},
      {"  1, -1, 64, 0.05", kNone, true, 0, 0.05, "0.05", false, 0},
      // Temperatures that are no number: the sample has none.
      {"  1, -1, 64, 23.A", kNone, false, 0, 0, "", false, 0},
      {"  1, -1, 64,     ", kNone, false, 0, 0, "", false, 0},
      {"  1, -1, 64, nan", kNone, false, 0, 0, "", false, 0},
      {"  1, -1, 64, inf", kNone, false, 0, 0, "", false, 0},
      {"  1, -1, 64, -inf", kNone, false, 0, 0, "", false, 0},
      {"  1, -1, 64, 1e3", kNone, false, 0, 0, "", false, 0},
      {"  1, -1, 64, 23.", kNone, false, 0, 0, "", false, 0},
      {"  1, -1, 64, .5", kNone, false, 0, 0, "", false, 0},
      {"  1, -1, 64, +7", kNone, false, 0, 0, "", false, 0},
      {"  1, -1, 64, --1", kNone, false, 0, 0, "", false, 0},
      {"  1, -1, 64, 2 3", kNone, false, 0, 0, "", false, 0},
      {"  1, -1, 64, 1234567890.5", kNone, false, 0, 0, "", false, 0},
      // Nine digits at most, so that they make one int.
      {"  1, -1, 64, 12345678.9", kNone, true, 123456789, 12345678.9, "12345678.9", false, 0},
      {"  1, -1, 64, 123456789.0", kNone, false, 0, 0, "", false, 0},
      // The fifth value, and anything after it.
      {"  1, -1, 64, 20.0, 7,99", kNone, true, 200, 20.0, "20.0", true, 7},
      {"  1, -1, 64, 20.0,abc", kNone, true, 200, 20.0, "20.0", false, 0},
      {"  1, -1, 64, 20.0, 7x", kNone, true, 200, 20.0, "20.0", false, 0},
      // Axes must be whole numbers; four values at least.
      {"abc, -1, 64, 20.0", kNotANumber, false, 0, 0, "", false, 0},
      {"1.5, -1, 64, 20.0", kNotANumber, false, 0, 0, "", false, 0},
      {"  1, -1, 64", kTooFewValues, false, 0, 0, "", false, 0},
  };
  for (auto& c : cases) {
    const std::string line = std::string("2023/01/11 07:35:18.000,") + c.values;
    const DataLine d = ReadDataLine(line, 2000, 10);
    // ASSERT, not EXPECT: with the wrong fault the sample fields below mean nothing, so the test
    // stops.
    ASSERT_EQ(d.fault, c.fault) << line;
    if (c.fault != kNone) continue;
    EXPECT_EQ(d.sample.hasTemperature, c.hasTemperature) << line;
    EXPECT_EQ(d.sample.hasExtra, c.hasExtra) << line;
    EXPECT_EQ(d.sample.extra, c.extra) << line;
    // A sample without a temperature must still hold 0 tenths, whatever the text held.
    if (!c.hasTemperature) {
      EXPECT_EQ(d.sample.temperatureTenths, 0) << line;
      continue;
    }
    EXPECT_EQ(d.sample.temperatureTenths, c.tenths) << line;
    // The exact value keeps the hundredths the tenths lose: -4.25 against -42 tenths.
    EXPECT_DOUBLE_EQ(d.sample.TemperatureExactC(), c.exact) << line;
    // The text is the temperature as written, so -0.0 keeps its sign though its tenths are 0.
    EXPECT_EQ(TemperatureText(d.sample), c.text) << line;
  }
  // Lines that are no data lines at all.
  for (const char* line :
       {"", "//\x81\xABIrregular Record //", "date time,x(G),y(G),z(G),temperature(C)",
        "Start Year=2023 @1G=10", "End=>2023/01/11 7:35:18"})
    EXPECT_NE(ReadDataLine(line, 2000, 10).fault, kNone) << line;
}

// With 50 counts per G each axis is divided by 50: 25 gives 0.5, -50 gives -1.0 and 100 gives 2.0.
TEST(RecordingReader, TypedValuesOfASample) {
  const DataLine d = ReadDataLine("2023/01/11 07:35:18.000, 25,-50,100,-4.25", 2000, 50);
  ASSERT_EQ(d.fault, kNone);
  EXPECT_DOUBLE_EQ(d.sample.XG(), 0.5);
  EXPECT_DOUBLE_EQ(d.sample.YG(), -1.0);
  EXPECT_DOUBLE_EQ(d.sample.ZG(), 2.0);
  // TemperatureC follows the -42 tenths, so it reads -4.2 while the exact value stays -4.25.
  EXPECT_DOUBLE_EQ(d.sample.TemperatureC(), -4.2);
  EXPECT_DOUBLE_EQ(d.sample.TemperatureExactC(), -4.25);
  // Tenths set by hand print as the document writes them.
  struct {
    int tenths;
    const char* text;
  } cases[] = {{234, "23.4"}, {-5, "-0.5"}, {0, "0.0"}, {-124, "-12.4"}, {7, "0.7"}};
  for (auto& c : cases) {
    Sample s;
    // Setting tenths by hand marks the temperature present; its text is made from the tenths with
    // a leading 0 below one degree, so 7 gives 0.7 and -5 gives -0.5.
    s.SetTemperatureTenths(c.tenths);
    EXPECT_TRUE(s.hasTemperature);
    EXPECT_EQ(TemperatureText(s), c.text) << c.tenths;
    EXPECT_DOUBLE_EQ(s.TemperatureExactC(), c.tenths / 10.0) << c.tenths;
  }
}

TEST(RecordingReader, WhyTheGraphCannotTakeALine) {
  // The first field that is no number, in the order day, second,
  // millisecond, minute, hour; else the whole line.
  struct {
    const char* line;
    const char* message;
  } cases[] = {
      {"2023/01/xx 0h:3m:1s.00f,  1, -1, 64, 23.0", "'xx' は整数ではありません"},
      {"2023/01/11 0h:3m:1s.00f,  1, -1, 64, 23.0", "'1s' は整数ではありません"},
      {"2023/01/11 0h:3m:18.00f,  1, -1, 64, 23.0", "'00f' は整数ではありません"},
      {"2023/01/11 0h:3m:18.000,  1, -1, 64, 23.0", "'3m' は整数ではありません"},
      {"2023/01/11 0h:35:18.000,  1, -1, 64, 23.0", "'0h' は整数ではありません"},
      {"2023/01/11 07:35:18.000,  1, -1, 64",
       "'2023/01/11 07:35:18.000,  1, -1, 64' はデータ行として読めません"},
  };
  // The second case has a valid day, so '1s' is named though the minute '3m' and hour '0h' are no
  // numbers either; only a line with no bad field gets the whole-line message.
  for (auto& c : cases) EXPECT_EQ(DataLineFaultMessage(c.line), c.message) << c.line;
}

// The mark takes the year's first digit, and the reader rebuilds it from the year before, keeping
// its thousands: 2099 and 100 give 2100.
TEST(RecordingReader, MarkedRecordTakesItsYearFromTheOneBefore) {
  struct {
    const char* line;
    long long yearBefore;
    long long year;
  } cases[] = {
      {"\x81"
       "023/01/11 07:35:18.000,  1,  1,  1, 20.0",
       2023, 2023},
      {"\x81"
       "024/01/01 00:00:00.000,  1,  1,  1, 20.0",
       2023, 2024},
      {"\x81"
       "100/01/01 00:00:00.000,  1,  1,  1, 20.0",
       2099, 2100},
  };
  for (auto& c : cases) {
    const DataLine d = ReadDataLine(c.line, c.yearBefore, 10);
    ASSERT_EQ(d.fault, kNone) << c.line;
    EXPECT_EQ(d.year, c.year) << c.line;
    EXPECT_TRUE(d.sample.irregular) << c.line;
  }
  // A non-digit among the three year digits left gives kYear, as an unmarked short year does.
  EXPECT_EQ(ReadDataLine("\x81"
                         "0x3/01/11 07:35:18.000,  1,  1,  1, 20.0",
                         2023, 10)
                .fault,
            kYear);
}

// ReadDocumentHead takes both head forms: "Start Year=" gives the start year, "Start Time=" gives
// 0, and either may carry "@1G=" with a divisor.
TEST(RecordingReader, TheHeadsCountsPerGAsWritten) {
  struct {
    const char* head;
    bool present;
    int startYear;
    int countsPerG;  // -1: none
    // Offset of the '@' of "@1G=": 16 after "Start Year=2015 ", 31 after the Start Time text.
    size_t at;
  } cases[] = {
      {"Start Year=2015 @1G=10", true, 2015, 10, 16},
      {"Start Year=2015 @1G=5", true, 2015, 5, 16},
      {"Start Year=2015 @1G=50", true, 2015, 50, 16},
      {"Start Year=2015 @1G=100", true, 2015, 100, 16},
      {"Start Year=2015 @1G=1000 ", true, 2015, 1000, 16},
      {"Start Year=2015 @1G=0", true, 2015, 0, 16},
      {"Start Year=2015 @1G=7x", true, 2015, 7, 16},
      {"Start Year=2015 @1G=", true, 2015, -1, 0},
      {"Start Year=2015", true, 2015, -1, 0},
      {"Start Time=2015/03/04 05:06:07 @1G=2", true, 0, 2, 31},
      {"date time,x(G),y(G),z(G),temperature(C)", false, 0, -1, 0},
  };
  for (auto& c : cases) {
    const DocumentHead h = ReadDocumentHead(c.head);
    EXPECT_EQ(h.present, c.present) << c.head;
    EXPECT_EQ(h.startYear, c.startYear) << c.head;
    // Digits after "@1G=" are read up to the first other character, so "7x" gives 7; 0 is a
    // divisor found, an empty one is none.
    EXPECT_EQ(h.countsPerG.value_or(-1), c.countsPerG) << c.head;
    if (h.countsPerG) {
      EXPECT_EQ(h.countsPerGAt, c.at) << c.head;
    }
  }
}

// ReadRecording gets the lines, a divisor for when the head has none, and optionally how many
// lines to read; it returns the samples, each one's line index and the count of lines skipped.
TEST(RecordingReader, WholeDocuments) {
  const std::string marker = "//\x81\xABIrregular Record //";
  // A download: the head's divisor, a marked record, lines of no data.
  Recording r = ReadRecording(
      std::vector<std::string>{"Start Year=2015 @1G=50", "date time,x(G),y(G),z(G),temperature(C)",
                               "2015/12/31 23:59:59.990, 25,-50,100, 20.5", marker,
                               "\x81"
                               "015/12/31 23:59:59.990,  2,  2,  2, 20.0",
                               "", "garbage", "2015/12/31 24:00:00.000,  2,  2,  2, 20.0",
                               "2016/01/01 00:00:00.000,  3,  3,  3, 20.0"},
      10);
  EXPECT_EQ(r.startYear, 2015);
  // The head's 50 wins over the 10 passed in, and every sample takes it: z 100 reads as 2.0 G.
  EXPECT_EQ(r.countsPerG, 50);
  ASSERT_EQ(r.samples.size(), 3u);
  // Document indexes: the data line at 2, the marked record at 4, the 2016 line at 8.
  EXPECT_EQ(r.sampleLines, (std::vector<int>{2, 4, 8}));
  // The head, the column header, the marker line and the empty line do not count.
  EXPECT_EQ(r.skippedLines, 2);  // "garbage" and the hour 24
  EXPECT_EQ(r.samples[0].countsPerG, 50);
  EXPECT_DOUBLE_EQ(r.samples[0].ZG(), 2.0);
  // The marked record's year comes from the sample before it, 2015, so its time equals that
  // line's.
  EXPECT_EQ(r.samples[1].time, Millis(2015, 12, 31, 23, 59, 59, 990));
  EXPECT_TRUE(r.samples[1].irregular);
  EXPECT_FALSE(r.samples[2].irregular);

  // No head: the divisor given; a head without one: the same.
  for (const std::vector<std::string>& doc :
       {std::vector<std::string>{"2015/11/30 14:00:00.000,  5,  0,  0, 20.5"},
        std::vector<std::string>{"Start Year=2015", "Date,Xaxis,Yaxis,Zaxis,Temp",
                                 "2015/11/30 14:00:00.000,  5,  0,  0, 20.5"}}) {
    r = ReadRecording(doc, 5);
    // Neither document carries "@1G=", so the divisor passed in is used: x 5 over 5 counts per G
    // is 1.0 G.
    EXPECT_EQ(r.countsPerG, 5);
    EXPECT_EQ(r.skippedLines, 0);
    ASSERT_EQ(r.samples.size(), 1u);
    EXPECT_DOUBLE_EQ(r.samples[0].XG(), 1.0);
  }

  // A marked record takes its millennium from the sample before it, the
  // first one from the start year, or from 2000 when there is none.
  auto marked = [](const char* lowYear) {
    return "\x81" + std::string(lowYear) + "/01/01 00:00:00.000,  1,  1,  1, 20.0";
  };
  for (const auto& [doc, year] : std::vector<std::pair<std::vector<std::string>, int>>{
           {{"Start Year=1999", "1999/12/31 23:59:59.990,  1,  1,  1, 20.0",
             "2000/01/01 00:00:00.000,  1,  1,  1, 20.0", marked("000")},
            2000},
           {{"Start Year=3015", marked("015")}, 3015},
           {{marked("015")}, 2015},
       }) {
    r = ReadRecording(doc, 10);
    ASSERT_FALSE(r.samples.empty());
    // Expected: 2000 from the sample before, though the start year is 1999; 3015 from the start
    // year; 2015 with no year at all.
    EXPECT_EQ(r.samples.back().time, Millis(year, 1, 1, 0, 0, 0, 0)) << year;
  }

  // A burst: its value line and end line are no data; only the lines asked
  // for are read.
  const std::vector<std::string> burst{
      "Start Time=2023/01/11 07:35:12 @1G=10", "MON X=    0 Y=    1 Z=   10 tmp=23.45",
      "2023/01/11 07:35:00.005,  1,  2,  3, 23.4", "2023/01/11 07:35:00.010,  1,  2,  3, 23.4",
      "End=>2023/01/11 7:36:12"};
  r = ReadRecording(burst, 7);
  // "Start Time=" gives no start year, but its divisor 10 replaces the 7 passed in.
  EXPECT_EQ(r.startYear, 0);
  EXPECT_EQ(r.countsPerG, 10);
  EXPECT_EQ(r.samples.size(), 2u);
  // The monitor value line and the "End=>" line are the two lines skipped.
  EXPECT_EQ(r.skippedLines, 2);
  // The first three lines are the head, the value line and one data line: one sample.
  EXPECT_EQ(ReadRecording(burst, 7, 3).samples.size(), 1u);
}

}  // namespace
}  // namespace dorv::link
