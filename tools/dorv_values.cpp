/*
 * Checks and normalises command-line values before any logger is touched. A fixed table gives each
 * setting a kind, its allowed choices or numeric range, and texts for help. FindSetting,
 * AllowedValues and NormaliseSetting all read the one static table that Settings builds on its
 * first call. Each check reports a bad value as a false result with a message in `error`, never by
 * throwing.
 */
#include "tools/dorv_values.h"

#include <charconv>
#include <cstdint>
#include <cstdio>

#include "base/civil_time.h"
#include "platform/local_time.h"

namespace dorv::cli {

namespace {

// from_chars takes a '-' but not a '+', so a leading '+' is skipped here first. The rest must be
// an int with nothing after it: "+5" gives 5, while "5x", "", "+" and an out-of-range number fail.
bool ParseInt(const std::string& text, int& value) {
  const char* begin = text.data();
  const char* end = begin + text.size();
  if (begin != end && *begin == '+') ++begin;
  auto [p, ec] = std::from_chars(begin, end, value);
  return begin != end && ec == std::errc() && p == end;
}

// Pads to at least two digits: 5 gives "05" and 12 gives "12"; wider values are not cut.
std::string TwoDigits(int v) {
  char text[16];
  std::snprintf(text, sizeof text, "%02d", v);
  return text;
}

}  // namespace

// The function-local static is built once, on the first call, and lives until the program ends, so
// FindSetting can hand out pointers into it. Only numeric kinds use min and max; Choice and OnOff
// leave them 0.
const std::vector<SettingInfo>& Settings() {
  // The choices are the window's list entries, in its order.
  static const std::vector<SettingInfo> settings = {
      {"interval",
       ValueKind::Choice,
       {"1sec", "5sec", "10sec", "15sec", "20sec", "30sec", "1min", "2min", "3min", "4min", "5min",
        "10min", "15min", "20min", "30min"},
       0,
       0,
       "record interval",
       "記録間隔"},
      {"sampling",
       ValueKind::Choice,
       {"1mTRC", "2mTRC", "5mTRC", "10mTRC", "20mTRC", "1msec", "2msec", "5msec", "10msec",
        "20msec", "Real(32Hz)", "Trace(32Hz)", "16Hz", "8Hz"},
       0,
       0,
       "sampling period",
       "サンプリング周期"},
      {"threshold", ValueKind::TwoDigit, {}, 0, 98, "threshold, in tenths of 1 G", "閾値"},
      {"detection", ValueKind::OnOff, {}, 0, 0, "threshold-exceed detection", "閾値超検出"},
      {"buzzer", ValueKind::OnOff, {}, 0, 0, "buzzer", "BZ-ON / BZ-OFF"},
      {"model",
       ValueKind::Choice,
       {"10", "20", "50", "00", "02"},
       0,
       0,
       "model (range code)",
       "MODEL"},
      {"unit", ValueKind::TwoDigit, {}, 1, 99, "unit number (the device-ID dialog)", "本体番号"},
      {"wait",
       ValueKind::TwoDigit,
       {},
       0,
       99,
       "start setting (the wait-option dialog)",
       "開始設定"},
      {"hazard", ValueKind::Signed, {}, -999, 999, "hazard option", "ハザード"},
      {"gravity", ValueKind::OnOff, {}, 0, 0, "gravity option", "Gravity"},
      {"endless", ValueKind::OnOff, {}, 0, 0, "endless recording", "エンドレス"},
      {"100hz", ValueKind::OnOff, {}, 0, 0, "100 Hz option", "100hz"},
      {"display", ValueKind::Signed, {}, -999, 999, "display option", "表示"},
      {"df", ValueKind::Signed, {}, -999, 999, "DF option", "DF"},
      {"low-temp", ValueKind::Signed, {}, -999, 999, "low-temperature correction", "低温補正"},
  };
  return settings;
}

const SettingInfo* FindSetting(const std::string& name) {
  for (auto& s : Settings())
    if (s.name == name) return &s;
  return nullptr;
}

// Numeric kinds give their range, for example "1 to 99" for unit. Choices are joined by single
// blanks with none in front.
std::string AllowedValues(const SettingInfo& s) {
  switch (s.kind) {
    case ValueKind::Choice: {
      std::string all;
      for (auto& c : s.choices) all += (all.empty() ? "" : " ") + c;
      return all;
    }
    case ValueKind::OnOff:
      return "on off";
    case ValueKind::Signed:
    case ValueKind::TwoDigit:
      return std::to_string(s.min) + " to " + std::to_string(s.max);
  }
  // Reached only when kind holds a value outside the enum.
  return {};
}

// A choice must match an entry exactly, case included. For Choice and OnOff, `out` is written even
// when the value is rejected, so callers should use it only after a true result. Threshold "5"
// becomes "05" and "+7" becomes "07"; hazard "+3" becomes "3" and "-3" stays "-3".
bool NormaliseSetting(const SettingInfo& s, const std::string& value, std::string& out,
                      std::string& error) {
  bool ok = false;
  switch (s.kind) {
    case ValueKind::Choice:
      for (auto& c : s.choices)
        if (c == value) ok = true;
      out = value;
      break;
    case ValueKind::OnOff:
      ok = value == "on" || value == "off";
      out = value;
      break;
    case ValueKind::Signed:
    case ValueKind::TwoDigit: {
      int n = 0;
      ok = ParseInt(value, n) && n >= s.min && n <= s.max;
      if (ok) out = s.kind == ValueKind::TwoDigit ? TwoDigits(n) : std::to_string(n);
      break;
    }
  }
  if (!ok) error = s.name + " takes " + AllowedValues(s) + ", not \"" + value + "\"";
  return ok;
}

bool ParseReservation(const std::string& text, std::time_t now, std::string& out,
                      std::string& error) {
  int y = 0, mo = 0, d = 0, h = 0, mi = 0;
  char tail = 0;
  // The exact length of 16 and the fixed separators at positions 4, 7, 10 and 13 pin every field
  // to its full width. %c finds no character after the minutes, so a good text converts exactly
  // five fields.
  if (text.size() != 16 ||
      std::sscanf(text.c_str(), "%4d/%2d/%2d %2d:%2d%c", &y, &mo, &d, &h, &mi, &tail) != 5 ||
      text[4] != '/' || text[7] != '/' || text[10] != ' ' || text[13] != ':') {
    error = "reservation \"" + text + "\" is not of the form yyyy/mm/dd hh:mm";
    return false;
  }
  if (mo < 1 || mo > 12 || d < 1 || d > base::DaysInMonth(y, mo) || h > 23 || mi > 59) {
    error = "reservation " + text + ": no such date or time (その日は指定できません)";
    return false;
  }
  const auto placed = platform::PlaceLocalTime({y, mo, d, h, mi, 0, 0});
  // A civil time that PlaceLocalTime cannot place gets the same message as a day that is not in
  // the calendar.
  if (!placed) {
    error = "reservation " + text + ": no such date or time (その日は指定できません)";
    return false;
  }
  const std::int64_t at = placed->utcSeconds;
  // A time equal to now counts as past.
  if (at <= now) {
    error = "reservation " + text + " is not in the future";
    return false;
  }
  // A year from now by the calendar (29 February moves on to 1 March).
  base::CivilTime nextYear = platform::LocalTimeOf(now);
  nextYear.year += 1;
  const auto yearAhead = platform::PlaceLocalTime(nextYear);
  // When the same time next year cannot be placed, the upper bound is skipped and only the future
  // check applies.
  if (yearAhead && at >= yearAhead->utcSeconds) {
    error = "reservation " + text +
            " is a year or more ahead; the logger takes month, day and time only";
    return false;
  }
  // The year is dropped: month 3, day 4, 9:05 gives "03/04 09:05".
  out = TwoDigits(mo) + "/" + TwoDigits(d) + " " + TwoDigits(h) + ":" + TwoDigits(mi);
  return true;
}

// The bounds 5 and 360 are themselves accepted, and "+10" passes as 10 through ParseInt.
bool ParseBurstSeconds(const std::string& text, int& seconds, std::string& error) {
  int n = 0;
  if (!ParseInt(text, n) || n < 5 || n > 360) {
    error = "burst takes whole seconds from 5 to 360, not \"" + text + "\"";
    return false;
  }
  seconds = n;
  return true;
}

}  // namespace dorv::cli
