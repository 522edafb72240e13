// Civil dates and times: every day of two millennia against a calendar
// walked here day by day, and times whose fields run past their ranges.
#include "base/civil_time.h"

#include <gtest/gtest.h>

namespace dorv::base {
namespace {

TEST(CivilTime, EveryDayFromYearZeroTo2400) {
  // The walk's own leap rule and month lengths; its day count starts at
  // year 0 from the days of the years 0 to 1969 added up.
  auto leap = [](int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; };
  const int lengths[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  long long n = 0;
  for (int y = 0; y < 1970; ++y) n -= leap(y) ? 366 : 365;
  int failures = 0;
  for (int y = 0; y <= 2400; ++y) {
    EXPECT_EQ(IsLeapYear(y), leap(y)) << y;
    for (int m = 1; m <= 12; ++m) {
      const int days = lengths[m - 1] + (m == 2 && leap(y));
      EXPECT_EQ(DaysInMonth(y, m), days) << y << "/" << m;
      for (int d = 1; d <= days; ++d, ++n) {
        const CivilDate c = CivilFromDays(n);
        if (DaysFromCivil(y, m, d) != n || c.year != y || c.month != m || c.day != d) {
          ADD_FAILURE() << y << "/" << m << "/" << d << ": " << DaysFromCivil(y, m, d) << " " << n
                        << " " << c.year << "/" << c.month << "/" << c.day;
          if (++failures == 10) return;
        }
      }
    }
  }
  EXPECT_EQ(DaysInMonth(2024, 0), 0);
  EXPECT_EQ(DaysInMonth(2024, 13), 0);
}

TEST(CivilTime, FieldsPastTheirRangesCarryOn) {
  struct {
    CivilTime written;
    CivilTime normal;
  } cases[] = {
      {{2023, 1, 11, 7, 35, 89, 995}, {2023, 1, 11, 7, 36, 29, 995}},
      {{2023, 12, 31, 23, 59, 59, 1005}, {2024, 1, 1, 0, 0, 0, 5}},
      {{2024, 2, 28, 23, 59, 60, 0}, {2024, 2, 29, 0, 0, 0, 0}},
      {{2023, 2, 28, 24, 0, 0, 0}, {2023, 3, 1, 0, 0, 0, 0}},
      {{2023, 1, 32, 0, 0, 0, 0}, {2023, 2, 1, 0, 0, 0, 0}},  // a day past the month's end
      {{1969, 12, 31, 23, 59, 59, 999}, {1969, 12, 31, 23, 59, 59, 999}},
      {{1900, 3, 1, 0, 0, 0, 0}, {1900, 3, 1, 0, 0, 0, 0}},
  };
  for (auto& c : cases) {
    const std::int64_t ms = MillisFromCivil(c.written);
    EXPECT_EQ(CivilFromMillis(ms), c.normal) << ms;
    EXPECT_EQ(MillisFromCivil(c.normal), ms) << ms;
    EXPECT_EQ(MillisOfDay(ms),
              ((c.normal.hour * 60 + c.normal.minute) * 60 + c.normal.second) * 1000 +
                  c.normal.millisecond)
        << ms;
  }
  // Times before 1970 belong to the day before, not to a day of their own.
  EXPECT_EQ(MillisFromCivil({1970, 1, 1, 0, 0, 0, 0}), 0);
  EXPECT_EQ(CivilFromMillis(-1), (CivilTime{1969, 12, 31, 23, 59, 59, 999}));
  EXPECT_EQ(CivilFromMillis(-kMillisPerDay), (CivilTime{1969, 12, 31, 0, 0, 0, 0}));
  EXPECT_EQ(MillisOfDay(-1), kMillisPerDay - 1);
  EXPECT_EQ(MillisOfDay(-kMillisPerDay), 0);
}

}  // namespace
}  // namespace dorv::base
