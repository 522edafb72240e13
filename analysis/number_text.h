#pragma once
// Figures as text, the same whatever the process's locale (a window toolkit
// may set one with a decimal comma, which would split a CSV field).
#include <charconv>
#include <cmath>
#include <string>

namespace dorv::analysis {

// Fixed notation with `decimals` decimals: "2.500" for 2.5 and 3.
inline std::string FixedText(double v, int decimals) {
  char buf[400];  // room for the largest double in fixed notation
  const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, decimals);
  return std::string(buf, r.ec == std::errc() ? r.ptr : buf);
}

// A figure for people: at most `decimals` decimals, trailing zeros dropped
// ("2", "2.5", "-0.125"), never "-0".
inline std::string NumberText(double v, int decimals = 3) {
  if (!std::isfinite(v)) return std::isnan(v) ? "nan" : (v < 0 ? "-inf" : "inf");
  std::string s = FixedText(v, decimals);
  if (s.find('.') != std::string::npos) {
    while (s.back() == '0') s.pop_back();
    if (s.back() == '.') s.pop_back();
  }
  if (s == "-0") s = "0";
  return s;
}

// `digits` significant digits: "0.0172", "1.7e-05".
inline std::string SignificantText(double v, int digits) {
  char buf[64];
  const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, digits);
  return std::string(buf, r.ec == std::errc() ? r.ptr : buf);
}

}  // namespace dorv::analysis
