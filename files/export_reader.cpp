/*
 * Reads an export back: the CSV's lines become a recording and the JSON beside it gives the logger
 * and its settings. ReadExportCsv checks the header, splits each row into up to seven trimmed,
 * unquoted fields and parses the time, the three G values and the optional temperature, flag and
 * extra value into Rows. Rows that fail any check are dropped and counted. Once every row is read,
 * it searches for a counts-per-G divisor that makes every value a whole count, then turns each G
 * value into counts. ReadExportJson reads typed keys and throws on a wrong type.
 */
#include "files/export_reader.h"

#include <charconv>
#include <cmath>
#include <nlohmann/json.hpp>

#include "base/civil_time.h"
#include "core/exceptions.h"
#include "files/export_csv.h"
#include "link/logger_status.h"
#include "link/recording_reader.h"

namespace dorv::files {

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
// The upper bound for both the JSON's counts_per_g and the divisor search in ReadExportCsv.
constexpr int kMostCountsPerG = 1000;

// Trims trailing CR and spaces and leading spaces, then strips one pair of enclosing quotes; `
// "1.5"\r` gives `1.5`. Quotes inside the field are not unescaped.
std::string_view Unquoted(std::string_view s) {
  while (!s.empty() && (s.back() == '\r' || s.back() == ' ')) s.remove_suffix(1);
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  // A spreadsheet that saves the file again may quote every field.
  if (s.size() >= 2 && s.front() == '"' && s.back() == '"') s = s.substr(1, s.size() - 2);
  return s;
}

// Exactly `count` decimal digits starting at `at`; false when the text is too short or has a
// non-digit, and `out` may then be partly written.
bool Digits(std::string_view s, size_t at, size_t count, int& out) {
  if (at + count > s.size()) return false;
  out = 0;
  for (size_t i = at; i < at + count; ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
    out = out * 10 + (s[i] - '0');
  }
  return true;
}

// "2024-01-02T03:04:05.678+09:00" (the fraction and the offset optional, "Z"
// for UTC, a blank for the "T") as the civil time it names; the offset is
// checked and left aside.
bool IsoCivilTime(std::string_view s, link::LoggerMillis& out) {
  base::CivilTime c;
  // Fixed positions, so "2024-01-02T03:04:05" is the shortest form accepted (19 characters).
  if (s.size() < 19 || s[4] != '-' || s[7] != '-' || (s[10] != 'T' && s[10] != ' ') ||
      s[13] != ':' || s[16] != ':')
    return false;
  if (!Digits(s, 0, 4, c.year) || !Digits(s, 5, 2, c.month) || !Digits(s, 8, 2, c.day) ||
      !Digits(s, 11, 2, c.hour) || !Digits(s, 14, 2, c.minute) || !Digits(s, 17, 2, c.second))
    return false;
  // The day is checked against its month, so February 30 and a leap second of 60 are rejected.
  if (c.month < 1 || c.month > 12 || c.day < 1 || c.day > base::DaysInMonth(c.year, c.month) ||
      c.hour > 23 || c.minute > 59 || c.second > 59)
    return false;
  size_t at = 19;
  if (at < s.size() && s[at] == '.') {
    size_t end = at + 1;
    while (end < s.size() && s[end] >= '0' && s[end] <= '9') ++end;
    const size_t digits = end - at - 1;
    // From one to nine fraction digits. ".5" gives 500 ms and ".67891" gives 678: the digits are
    // cut, not rounded.
    if (digits == 0 || digits > 9) return false;
    // Milliseconds: the first three digits, fewer padded.
    int ms = 0;
    for (size_t k = 0; k < 3; ++k) ms = ms * 10 + (k < digits ? s[at + 1 + k] - '0' : 0);
    c.millisecond = ms;
    at = end;
  }
  const std::string_view zone = s.substr(at);
  int h = 0, m = 0;
  // The offset must be exactly ±HH:MM. It is only validated, because MillisFromCivil is given the
  // civil fields alone.
  const bool offset = zone.size() == 6 && (zone[0] == '+' || zone[0] == '-') && zone[3] == ':' &&
                      Digits(zone, 1, 2, h) && Digits(zone, 4, 2, m) && h <= 23 && m <= 59;
  if (!zone.empty() && zone != "Z" && !offset) return false;
  out = base::MillisFromCivil(c);
  return true;
}

bool Decimal(std::string_view s, double& out) {
  // from_chars rejects a leading '+', so one is removed here. The whole field must parse, and
  // infinities and NaN are refused.
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  if (s.empty()) return false;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  return ec == std::errc() && p == s.data() + s.size() && std::isfinite(out);
}

bool Integer(std::string_view s, int& out) {
  // Unlike Decimal, no '+' is taken. A value out of int's range fails.
  if (s.empty()) return false;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  return ec == std::errc() && p == s.data() + s.size();
}

// The value is a whole number of counts at d counts per G, as the export
// writes counts / d (the nearest double to that quotient).
bool CountsAt(double g, int d, int& counts) {
  // With g=0.25 and d=4, scaled is 1 and 1/4 equals g, so counts is 1. With d=10, 2.5 rounds to 3
  // and 3/10 is not 0.25, so it fails. The 1e6 limit keeps the int cast in range.
  const double scaled = std::round(g * d);
  if (std::fabs(scaled) > 1e6) return false;
  if (static_cast<double>(static_cast<long long>(scaled)) / d != g) return false;
  counts = static_cast<int>(scaled);
  return true;
}

// A parsed row kept until the divisor is known; line is its index in `lines`, where the header is
// 0.
struct Row {
  link::Sample sample;
  double g[3] = {0, 0, 0};
  int line = 0;
};

}  // namespace

bool IsExportHeader(std::string_view firstLine) {
  // Only a leading byte-order mark and trailing CR or spaces are allowed; leading spaces make the
  // line no header.
  if (firstLine.starts_with(kByteOrderMark)) firstLine.remove_prefix(kByteOrderMark.size());
  while (!firstLine.empty() && (firstLine.back() == '\r' || firstLine.back() == ' '))
    firstLine.remove_suffix(1);
  return firstLine == kExportHeader;
}

ExportJson ReadExportJson(std::string_view text, const std::string& name) {
  // With exceptions off, a syntax error yields a discarded value instead of a throw.
  nlohmann::json j = nlohmann::json::parse(text, nullptr, false);
  if (j.is_discarded() || !j.is_object())
    throw core::Exception(name + ": not the JSON object an export writes beside its CSV");
  ExportJson out;
  const auto string = [&](const nlohmann::json& o, const char* key) -> std::string {
    // An absent or null key reads as empty text; any other non-string throws.
    if (!o.contains(key) || o[key].is_null()) return {};
    if (!o[key].is_string())
      throw core::Exception(name + ": \"" + key + "\" must be a text, not " + o[key].dump());
    return o[key].get<std::string>();
  };
  const auto number = [&](const char* key) -> std::optional<double> {
    if (!j.contains(key) || j[key].is_null()) return std::nullopt;
    if (!j[key].is_number())
      throw core::Exception(name + ": \"" + key + "\" must be a number, not " + j[key].dump());
    return j[key].get<double>();
  };
  // A missing or non-object "logger" leaves every logger text empty, without error.
  if (j.contains("logger") && j["logger"].is_object()) {
    const nlohmann::json& l = j["logger"];
    out.logger.model = string(l, "model");
    out.logger.unitNumber = string(l, "unit_number");
    out.logger.usbSerial = string(l, "usb_serial_number");
    out.logger.interval = string(l, "record_interval");
    out.logger.threshold = string(l, "threshold");
  }
  out.logger.clockOffsetS = number("clock_offset_s");
  const std::optional<double> counts = number("counts_per_g");
  // Only a whole number from 1 to 1000 is taken. Anything else, such as 10.5 or 0, leaves
  // countsPerG at 0 without error.
  if (counts && *counts >= 1 && *counts <= kMostCountsPerG && *counts == std::floor(*counts))
    out.countsPerG = static_cast<int>(*counts);
  // A fractional year is cut toward zero, so 2024.7 gives 2024.
  if (const std::optional<double> year = number("start_year"); year && *year >= 0 && *year < 1e5)
    out.startYear = static_cast<int>(*year);
  out.logger.thresholdG = link::ThresholdInG(out.logger.threshold, out.countsPerG);
  return out;
}

link::Recording ReadExportCsv(const std::vector<std::string>& lines, int countsPerG,
                              const std::string& name) {
  if (lines.empty() || !IsExportHeader(lines[0]))
    throw core::Exception(name + ": the first line is not the export's header \"" +
                          std::string(kExportHeader) + "\"");
  link::Recording r;
  r.origin = link::RecordingOrigin::kFile;
  std::vector<Row> rows;
  // The header check above guarantees at least one line, so this cannot underflow.
  rows.reserve(lines.size() - 1);
  for (size_t i = 1; i < lines.size(); ++i) {
    std::string_view fields[7];
    std::string_view rest = lines[i];
    size_t count = 0;
    // Stops after seven fields, so anything after a seventh comma is ignored. `count` ends as the
    // number of fields seen: "a,b,c,d" gives 4.
    for (; count < 7; ++count) {
      const size_t comma = rest.find(',');
      fields[count] = Unquoted(rest.substr(0, comma));
      if (comma == std::string_view::npos) {
        ++count;
        break;
      }
      rest.remove_prefix(comma + 1);
    }
    Row row;
    row.line = static_cast<int>(i);
    link::Sample& s = row.sample;
    const bool timeOk = count >= 4 && IsoCivilTime(fields[0], s.time);
    const bool valuesOk = timeOk && Decimal(fields[1], row.g[0]) && Decimal(fields[2], row.g[1]) &&
                          Decimal(fields[3], row.g[2]);
    // The temperature, the flag and the extra value may be empty or absent.
    const bool temperatureOk =
        count < 5 || fields[4].empty() || link::ReadTemperatureText(fields[4], s);
    const bool flagOk = count < 6 || fields[5].empty() || fields[5] == "0" || fields[5] == "1";
    const bool extraOk = count < 7 || fields[6].empty() || Integer(fields[6], s.extra);
    if (!valuesOk || !temperatureOk || !flagOk || !extraOk) {
      // Lines that are blank after trimming are dropped without being counted.
      if (!Unquoted(lines[i]).empty()) ++r.skippedLines;
      continue;
    }
    s.irregular = count >= 6 && fields[5] == "1";
    s.hasExtra = count >= 7 && !fields[6].empty();
    rows.push_back(row);
  }

  // The counts per G that make every value a whole count: the JSON's when
  // they do, else the smallest that does. A value that fails a candidate
  // sends the search on from there, checking the values before it again.
  const auto fits = [&](int d, size_t upTo) {
    int counts = 0;
    for (size_t k = 0; k < upTo; ++k)
      for (double g : rows[k].g)
        if (!CountsAt(g, d, counts)) return false;
    return true;
  };
  // The JSON's divisor is kept when it fits every row; otherwise the search starts at 1. With no
  // rows, d is the in-range JSON value, else 1.
  int d = countsPerG >= 1 && countsPerG <= kMostCountsPerG && fits(countsPerG, rows.size())
              ? countsPerG
              : 1;
  if (d != countsPerG) {
    // The divisor only grows. Each row raises it until it fits that row and every earlier one. For
    // 0.5 then 0.25: d rises to 2 for the first row, then to 4 for the second, and 4 also fits
    // 0.5.
    for (size_t k = 0; k < rows.size(); ++k) {
      int counts = 0;
      const auto all = [&](int c) {
        return CountsAt(rows[k].g[0], c, counts) && CountsAt(rows[k].g[1], c, counts) &&
               CountsAt(rows[k].g[2], c, counts);
      };
      if (all(d)) continue;
      do ++d;
      while (d <= kMostCountsPerG && !(all(d) && fits(d, k)));
      if (d > kMostCountsPerG)
        throw core::Exception(name + ": line " + std::to_string(rows[k].line + 1) +
                              ": the values are no whole counts of a logger at up to " +
                              std::to_string(kMostCountsPerG) + " counts per G");
    }
  }
  r.countsPerG = d;
  r.samples.reserve(rows.size());
  r.sampleLines.reserve(rows.size());
  for (Row& row : rows) {
    link::Sample& s = row.sample;
    s.countsPerG = d;
    // Converts with the divisor chosen above; s.countsPerG carries it with each sample.
    CountsAt(row.g[0], d, s.x);
    CountsAt(row.g[1], d, s.y);
    CountsAt(row.g[2], d, s.z);
    r.samples.push_back(s);
    r.sampleLines.push_back(row.line);
  }
  return r;
}

}  // namespace dorv::files
