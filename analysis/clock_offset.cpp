/*
 * Finds the first well-formed "yyyy/mm/dd hh:mm:ss" in the logger's clock answer and pairs it with
 * the PC's local time to give an offset in seconds. The offset is rendered as a sentence, with the
 * remedy appended past the large-offset bound. Scanning every position lets answers carrying extra
 * lines or a prefix still parse.
 */
#include "analysis/clock_offset.h"

#include <cmath>

#include "analysis/analysis_error.h"
#include "analysis/number_text.h"
#include "base/civil_time.h"
#include "files/export_csv.h"

namespace dorv::analysis {

namespace {

// The caller keeps at + count within s; ParseClockText only calls this inside a 19-character
// window. Any sign or space fails.
bool Digits(std::string_view s, size_t at, size_t count, int& out) {
  out = 0;
  for (size_t i = at; i < at + count; ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
    out = out * 10 + (s[i] - '0');
  }
  return true;
}

}  // namespace

std::optional<link::LoggerMillis> ParseClockText(std::string_view text) {
  constexpr size_t kLength = 19;  // "yyyy/mm/dd hh:mm:ss"
  // A 19-character window slides along the text. A candidate failing the punctuation, digit or
  // range checks is skipped, not fatal, so a later valid one is still found.
  for (size_t at = 0; at + kLength <= text.size(); ++at) {
    const std::string_view t = text.substr(at, kLength);
    if (t[4] != '/' || t[7] != '/' || t[10] != ' ' || t[13] != ':' || t[16] != ':') continue;
    base::CivilTime c;
    if (!Digits(t, 0, 4, c.year) || !Digits(t, 5, 2, c.month) || !Digits(t, 8, 2, c.day) ||
        !Digits(t, 11, 2, c.hour) || !Digits(t, 14, 2, c.minute) || !Digits(t, 17, 2, c.second))
      continue;
    // This rejects impossible dates such as February 30 by using that month's length in that year.
    // No value can be negative, since Digits accepts only digits.
    if (c.month < 1 || c.month > 12 || c.day < 1 || c.day > base::DaysInMonth(c.year, c.month) ||
        c.hour > 23 || c.minute > 59 || c.second > 59)
      continue;
    return base::MillisFromCivil(c);
  }
  return std::nullopt;
}

ClockOffset ClockOffsetOf(std::string_view loggerClockText, link::LoggerMillis pcLocalTime) {
  const auto logger = ParseClockText(loggerClockText);
  if (!logger)
    throw AnalysisError("the logger's time answer \"" + std::string(loggerClockText) +
                        "\" holds no date and time of the form yyyy/mm/dd hh:mm:ss");
  return {*logger, pcLocalTime};
}

bool LargeClockOffset(double seconds) {
  // The bounds are strict: exactly 60 s either way is not large.
  return seconds > kLargeClockOffsetS || seconds < -kLargeClockOffsetS;
}

std::string ClockOffsetText(const ClockOffset& offset) {
  return ClockOffsetText(offset.Seconds());
}

std::string ClockOffsetText(double s) {
  // Only an exact 0 gives the agreement wording; 0.4 s reads "0.4 s ahead of". The magnitude is
  // printed and the sign picks ahead or behind.
  std::string text = s == 0 ? "the logger's clock agrees with the PC's"
                            : "the logger's clock is " + NumberText(std::fabs(s)) + " s " +
                                  (s > 0 ? "ahead of" : "behind") + " the PC's";
  if (LargeClockOffset(s))
    text +=
        "; 今すぐ開始 (start now) sets it from the PC's clock, and starts a new recording: "
        "download the logger first";
  return text;
}

}  // namespace dorv::analysis
