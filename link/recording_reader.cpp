#include "link/recording_reader.h"

#include <algorithm>
#include <charconv>

#include "base/civil_time.h"
#include "core/exceptions.h"
#include "core/text.h"

namespace dorv::link {

namespace {

constexpr unsigned char kMarkByte = 0x81;

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
    s.remove_suffix(1);
  return s;
}

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// Decimal digits only, at least one, at most nine.
bool Digits(std::string_view s, int& out) {
  if (s.empty() || s.size() > 9) return false;
  int v = 0;
  for (char c : s) {
    if (!IsDigit(c)) return false;
    v = v * 10 + (c - '0');
  }
  out = v;
  return true;
}

// An integer with blanks around it and an optional minus sign.
bool Integer(std::string_view s, int& out) {
  s = Trim(s);
  if (s.empty()) return false;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  return ec == std::errc() && p == s.data() + s.size();
}

}  // namespace

bool ReadTemperatureText(std::string_view s, Sample& out) {
  s = Trim(s);
  bool negative = false;
  if (!s.empty() && s[0] == '-') negative = true, s.remove_prefix(1);
  const size_t point = s.find('.');
  const std::string_view whole = s.substr(0, point);
  const std::string_view fraction =
      point == std::string_view::npos ? std::string_view() : s.substr(point + 1);
  if (whole.empty() || (point != std::string_view::npos && fraction.empty())) return false;
  if (whole.size() + fraction.size() > 9) return false;
  int digits = 0;
  for (std::string_view part : {whole, fraction})
    for (char c : part) {
      if (!IsDigit(c)) return false;
      digits = digits * 10 + (c - '0');
    }
  int wholeValue = 0;
  Digits(whole, wholeValue);
  const int tenths = wholeValue * 10 + (fraction.empty() ? 0 : fraction[0] - '0');
  out.hasTemperature = true;
  out.temperatureDigits = digits;
  out.temperatureDecimals = static_cast<int>(fraction.size());
  out.temperatureNegative = negative;
  out.temperatureTenths = negative ? -tenths : tenths;
  return true;
}

namespace {

// Characters pos..pos+len-1 (1-based) of s, clipped to s.
std::string_view Copy(std::string_view s, size_t pos, size_t len) {
  if (pos < 1 || pos > s.size()) return {};
  return s.substr(pos - 1, len);
}

bool KnownNonData(std::string_view line) {
  // Column headers, the irregular-record marker and blank lines carry no
  // sample and are what a document holds besides its data.
  return line.empty() || line.starts_with("//") || line.starts_with("date time,") ||
         line.starts_with("Date,") || line.starts_with("Start");
}

template <class Lines>
Recording Read(const Lines& lines, int countsPerG, size_t lineCount) {
  Recording r;
  const size_t end = std::min(lines.size(), lineCount);
  size_t first = 0;
  if (end > 0) {
    const DocumentHead head = ReadDocumentHead(lines[0]);
    if (head.present) {
      first = 1;
      r.startYear = head.startYear;
      r.burstStart = head.burstStart;
      if (head.countsPerG) countsPerG = *head.countsPerG;
    }
  }
  r.countsPerG = countsPerG;
  r.samples.reserve(end - first);
  r.sampleLines.reserve(end - first);
  long long yearBefore = r.startYear ? r.startYear : 2000;
  for (size_t i = first; i < end; ++i) {
    const std::string_view line = lines[i];
    DataLine d = ReadDataLine(line, yearBefore, countsPerG);
    if (d.fault == DataLineFault::kYear) {
      if (r.undatedLines++ == 0) r.firstUndatedLine = static_cast<int>(i);
      continue;
    }
    if (d.fault != DataLineFault::kNone) {
      if (!KnownNonData(line)) ++r.skippedLines;
      continue;
    }
    yearBefore = d.year;
    // A burst's lines count from the start's minute; its second makes the
    // real time.
    if (r.burstStart) d.sample.time += *r.burstStart % 60000;
    r.samples.push_back(d.sample);
    r.sampleLines.push_back(static_cast<int>(i));
  }
  return r;
}

}  // namespace

DocumentHead ReadDocumentHead(std::string_view head) {
  DocumentHead h;
  h.present = head.starts_with("Start");
  if (!h.present) return h;
  if (head.starts_with("Start Year=")) {
    int year = 0;
    for (size_t k = 11; k < head.size() && IsDigit(head[k]) && year < 100000; ++k)
      year = year * 10 + (head[k] - '0');
    h.startYear = year;
  }
  if (head.starts_with("Start Time=")) {
    // "Start Time=yyyy/mm/dd hh:mm:ss": the PC's time at the burst's start.
    const std::string_view t = head.substr(11, 19);
    base::CivilTime c;
    if (t.size() == 19 && t[4] == '/' && t[7] == '/' && t[10] == ' ' && t[13] == ':' &&
        t[16] == ':' && Digits(t.substr(0, 4), c.year) && Digits(t.substr(5, 2), c.month) &&
        Digits(t.substr(8, 2), c.day) && Digits(t.substr(11, 2), c.hour) &&
        Digits(t.substr(14, 2), c.minute) && Digits(t.substr(17, 2), c.second) && c.day >= 1 &&
        c.day <= base::DaysInMonth(c.year, c.month) && c.hour <= 23 && c.minute <= 59 &&
        c.second <= 59)
      h.burstStart = base::MillisFromCivil(c);
  }
  const size_t at = head.find("@1G=");
  if (at != std::string_view::npos) {
    size_t end = at + 4;
    while (end < head.size() && IsDigit(head[end])) ++end;
    int v = 0;
    if (Digits(head.substr(at + 4, end - at - 4), v)) {
      h.countsPerG = v;
      h.countsPerGAt = at;
    }
  }
  return h;
}

DataLine ReadDataLine(std::string_view l, long long yearBefore, int countsPerG) {
  DataLine d;
  auto fault = [&](DataLineFault f) {
    d.fault = f;
    return d;
  };
  // The date and time after the year: "/mm/dd hh:mm:ss", seconds of two
  // digits, or three in a burst of 100 s and more, then the fraction.
  const size_t slash = l.find('/');
  if (slash == std::string_view::npos || l.size() < slash + 17 || l[slash + 3] != '/' ||
      l[slash + 6] != ' ' || l[slash + 9] != ':' || l[slash + 12] != ':')
    return fault(DataLineFault::kLayout);
  const size_t dot = l.size() > slash + 15 && l[slash + 15] == '.'   ? slash + 15
                     : l.size() > slash + 16 && l[slash + 16] == '.' ? slash + 16
                                                                     : std::string_view::npos;
  if (dot == std::string_view::npos) return fault(DataLineFault::kLayout);
  Sample& s = d.sample;
  s.irregular = static_cast<unsigned char>(l[0]) == kMarkByte;
  // The year is four digits (the mark stands over the first); anything else
  // before the date ("  15", "10000") is a year the line cannot be dated by.
  if (slash != 4) return fault(DataLineFault::kYear);
  base::CivilTime t;
  int year = 0;
  if (s.irregular) {
    // The decoder wrote its mark over the year's first digit.
    int low = 0;
    if (!Digits(l.substr(1, 3), low)) return fault(DataLineFault::kYear);
    d.year = yearBefore / 1000 * 1000 + low;
  } else {
    if (!Digits(l.substr(0, 4), year)) return fault(DataLineFault::kYear);
    d.year = year;
  }
  t.year = static_cast<int>(d.year);
  if (!Digits(l.substr(5, 2), t.month) || !Digits(l.substr(8, 2), t.day) ||
      !Digits(l.substr(11, 2), t.hour) || !Digits(l.substr(14, 2), t.minute) ||
      !Digits(l.substr(17, dot - 17), t.second))
    return fault(DataLineFault::kNotANumber);
  // A burst's seconds run on past 59; every other field must exist.
  if (t.day < 1 || t.day > base::DaysInMonth(t.year, t.month) || t.hour > 23 || t.minute > 59)
    return fault(DataLineFault::kOutOfRange);
  const size_t comma = l.find(',', dot + 1);
  if (comma == std::string_view::npos) return fault(DataLineFault::kTooFewValues);
  // Centiseconds and the millisecond digit, or a burst's milliseconds.
  const std::string_view fraction = l.substr(dot + 1, comma - dot - 1);
  if (fraction.size() < 3 || fraction.size() > 4) return fault(DataLineFault::kLayout);
  int centis = 0, digit = 0;
  if (!Digits(fraction.substr(0, fraction.size() - 1), centis) ||
      !Digits(fraction.substr(fraction.size() - 1), digit))
    return fault(DataLineFault::kNotANumber);
  t.millisecond = centis * 10 + digit;
  // Centiseconds of 100 and more: the decoder found the record irregular.
  if (t.millisecond >= 1000) s.irregular = true;
  s.time = base::MillisFromCivil(t);

  std::string_view values = l.substr(comma + 1);
  std::string_view fields[5];
  int count = 0;
  for (; count < 5; ++count) {
    const size_t next = values.find(',');
    fields[count] = values.substr(0, next);
    if (next == std::string_view::npos) {
      ++count;
      break;
    }
    values.remove_prefix(next + 1);
  }
  if (count < 4) return fault(DataLineFault::kTooFewValues);
  if (!Integer(fields[0], s.x) || !Integer(fields[1], s.y) || !Integer(fields[2], s.z))
    return fault(DataLineFault::kNotANumber);
  s.countsPerG = countsPerG;
  ReadTemperatureText(fields[3], s);
  if (count == 5) s.hasExtra = Integer(fields[4], s.extra);
  if (!s.hasExtra) s.extra = 0;
  return d;
}

Recording ReadRecording(const core::LineStore& lines, int countsPerG, size_t lineCount) {
  return Read(lines, countsPerG, lineCount);
}

Recording ReadRecording(const std::vector<std::string>& lines, int countsPerG, size_t lineCount) {
  return Read(lines, countsPerG, lineCount);
}

void AppendTemperatureText(std::string& out, const Sample& s) {
  char buf[16];
  const std::string_view digits(
      buf,
      static_cast<size_t>(std::to_chars(buf, buf + sizeof buf, s.temperatureDigits).ptr - buf));
  const size_t decimals = static_cast<size_t>(s.temperatureDecimals);
  // Zeros before the digits, so that one stands before the point (5 with
  // two decimals is 0.05); whole is how many stand before it.
  const size_t zeros = digits.size() <= decimals ? decimals + 1 - digits.size() : 0;
  const size_t whole = zeros + digits.size() - decimals;
  if (s.temperatureNegative) out += '-';
  const auto put = [&](size_t from, size_t to) {
    for (size_t i = from; i < to; ++i) out += i < zeros ? '0' : digits[i - zeros];
  };
  put(0, whole);
  if (decimals > 0) {
    out += '.';
    put(whole, zeros + digits.size());
  }
}

std::string TemperatureText(const Sample& s) {
  std::string text;
  AppendTemperatureText(text, s);
  return text;
}

std::string DataLineFaultMessage(std::string_view line) {
  // The graph reads the line without its first five characters (the year
  // and its slash).
  const std::string_view p = line.size() > 5 ? line.substr(5) : std::string_view();
  for (auto [pos, len] : {std::pair<size_t, size_t>{4, 2}, {13, 2}, {16, 3}, {10, 2}, {7, 2}}) {
    try {
      core::StrToInt(core::Cp932ToUtf8(Copy(p, pos, len)));
    } catch (const core::EConvertError& e) {
      return e.what();
    }
  }
  return core::Format("'%s' はデータ行として読めません", core::Cp932ToUtf8(line).c_str());
}

}  // namespace dorv::link
