// Dates and times as the toolkit keeps them: days since 1899-12-30.
#include "core/datetime.h"

#include <gtest/gtest.h>

namespace dorv::core {
namespace {

TEST(DateTime, EncodesFormatsAndParses) {
  TDateTime dt = 0;
  ASSERT_TRUE(ParseYmdHms("2015/03/04 05:06:07", dt));
  EXPECT_EQ(FormatYmdHms(dt), "2015/03/04 05:06:07");
  EXPECT_EQ(DateToStr(dt), "2015/03/04");
  EXPECT_EQ(TimeToStr(dt), "5:06:07");
  EXPECT_DOUBLE_EQ(EncodeDateTime({1899, 12, 30}), 0.0);
  EXPECT_FALSE(ParseYmdHms("2015/13/04 05:06:07", dt));
  EXPECT_FALSE(ParseYmdHms("yesterday", dt));
}

// A day that the month does not have is refused, not carried into the next
// month; 29 February only in a leap year (2000 is one, 2100 is not).
TEST(DateTime, ParsesOnlyDaysTheMonthHas) {
  struct {
    const char* text;
    bool valid;
  } cases[] = {
      {"2028/02/29 00:00:00", true},  {"2000/02/29 12:00:00", true}, {"2100/02/29 12:00:00", false},
      {"2027/02/29 12:00:00", false}, {"2027/02/28 23:59:59", true}, {"2027/04/31 10:00:00", false},
      {"2027/04/30 10:00:00", true},  {"2027/12/31 23:59:59", true}, {"2027/12/32 00:00:00", false},
      {"2027/01/00 00:00:00", false},
  };
  for (auto& c : cases) {
    TDateTime dt = 0;
    EXPECT_EQ(ParseYmdHms(c.text, dt), c.valid) << c.text;
    if (c.valid) {
      EXPECT_EQ(FormatYmdHms(dt), c.text);
    }
  }
}

}  // namespace
}  // namespace dorv::core
