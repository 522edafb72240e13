// Quotients written digit by digit are the texts std::to_chars writes for
// their doubles, over the whole range written that way and around it.
#include "base/decimal.h"

#include <gtest/gtest.h>

#include <charconv>
#include <string>

namespace dorv::base {
namespace {

std::string ToChars(int num, int den) {
  char buf[64];
  const auto [p, ec] = std::to_chars(buf, buf + sizeof buf, static_cast<double>(num) / den);
  return ec == std::errc() ? std::string(buf, p) : std::string();
}

std::string Quotient(int num, int den) {
  char buf[64];
  return std::string(buf, PutQuotient(buf, buf + sizeof buf, num, den));
}

TEST(Decimal, QuotientsAreTheTextsToCharsWrites) {
  int mismatches = 0;
  // Every numerator written digit by digit, and past its bounds (to_chars
  // then: 100000 / 1 is "1e+05").
  for (int den : {1, 10, 100, 1000})
    for (int num = -100010; num <= 100010; ++num)
      if (Quotient(num, den) != ToChars(num, den) && ++mismatches <= 10)
        ADD_FAILURE() << num << " / " << den << ": " << Quotient(num, den) << " against "
                      << ToChars(num, den);
  EXPECT_EQ(mismatches, 0);
  // Other divisors, and the ends of the range, go through to_chars.
  for (int den : {3, 7, 16, 1024, 10000, 2147483647})
    for (int num : {0, 1, -1, 5, 12345, -99999, 100000, 2147483647, -2147483647 - 1})
      EXPECT_EQ(Quotient(num, den), ToChars(num, den)) << num << " / " << den;
  for (int num : {2147483647, -2147483647 - 1, 1000000, -1000000})
    EXPECT_EQ(Quotient(num, 10), ToChars(num, 10)) << num;
  // A buffer too small for the text gets nothing rather than a part.
  char small[4];
  EXPECT_EQ(PutQuotient(small, small + sizeof small, 1, 3), small);
}

}  // namespace
}  // namespace dorv::base
