#pragma once
// How far the logger's clock is from the PC's. Both are civil times without
// a zone (the logger's clock is set from the PC's local time), so the offset
// is their plain difference.
#include <optional>
#include <string>
#include <string_view>

#include "link/recording.h"

namespace dorv::analysis {

// An offset over this many seconds either way is pointed out with its remedy.
inline constexpr double kLargeClockOffsetS = 60;

struct ClockOffset {
  link::LoggerMillis loggerTime = 0;  // the logger's clock
  link::LoggerMillis pcTime = 0;      // the PC's local time at the same moment
  // Positive when the logger's clock is ahead of the PC's.
  double Seconds() const { return static_cast<double>(loggerTime - pcTime) / 1000; }
  bool Large() const { return Seconds() > kLargeClockOffsetS || Seconds() < -kLargeClockOffsetS; }
  bool operator==(const ClockOffset&) const = default;
};

// The first "yyyy/mm/dd hh:mm:ss" in a text (the logger's answer to its time
// request, which may carry more lines), as a time; none when the text holds
// no valid date and time of that form.
std::optional<link::LoggerMillis> ParseClockText(std::string_view text);

// The offset of the logger's clock, read from its time answer, against the
// PC's local time. Throws AnalysisError when the answer holds no time.
ClockOffset ClockOffsetOf(std::string_view loggerClockText, link::LoggerMillis pcLocalTime);

// "the logger's clock is 75 s ahead of the PC's", and for a large offset the
// remedy: 今すぐ開始 sets the logger's clock from the PC's.
std::string ClockOffsetText(const ClockOffset& offset);
std::string ClockOffsetText(double seconds);

// Over kLargeClockOffsetS either way.
bool LargeClockOffset(double seconds);

}  // namespace dorv::analysis
