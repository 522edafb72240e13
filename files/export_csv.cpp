#include "files/export_csv.h"

#include <charconv>
#include <cstdlib>
#include <nlohmann/json.hpp>

#include "base/civil_time.h"
#include "base/decimal.h"
#include "base/utf8.h"
#include "core/exceptions.h"
#include "core/text.h"
#include "files/csv_file.h"
#include "platform/local_time.h"

namespace dorv::files {

namespace {

bool SameIgnoringAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// The shortest text that reads back as counts / divisor.
void AppendQuotient(std::string& out, int counts, int divisor) {
  char buf[32];
  out.append(buf, base::PutQuotient(buf, buf + sizeof buf, counts, divisor));
}

}  // namespace

long LocalUtcOffset(int year, int month, int day, int hour, int minute, int second) {
  const auto placed = platform::PlaceLocalTime({year, month, day, hour, minute, second, 0});
  if (!placed) return 0;
  // The local time the zone placed it at, less the instant: the offset.
  return static_cast<long>(base::MillisFromCivil(placed->local) / 1000 - placed->utcSeconds);
}

std::string FormatUtcOffset(long seconds) {
  const char sign = seconds < 0 ? '-' : '+';
  const long a = std::labs(seconds) / 60;
  return core::Format("%c%02ld:%02ld", sign, a / 60, a % 60);
}

long UtcOffsetAt(link::LoggerMillis t, const UtcOffsetFn& offset) {
  const base::CivilTime c = base::CivilFromMillis(t);
  return offset(c.year, c.month, c.day, c.hour, c.minute, c.second);
}

namespace {

// "%04d-%02d-%02dT%02d:%02d:%02d.%03d" of the time, then the offset's text;
// written rather than printed, as the export writes one for every sample.
void AppendIsoTime(std::string& out, link::LoggerMillis t, std::string_view offsetText) {
  const base::CivilTime c = base::CivilFromMillis(t);
  char text[96];
  char* p = text;
  const auto put = [&p](int v, int width, char after) {
    p = base::PutDecimal(p, v, width, '0');
    if (after) *p++ = after;
  };
  put(c.year, 4, '-');
  put(c.month, 2, '-');
  put(c.day, 2, 'T');
  put(c.hour, 2, ':');
  put(c.minute, 2, ':');
  put(c.second, 2, '.');
  put(c.millisecond, 3, 0);
  out.append(text, p);
  out += offsetText;
}

}  // namespace

std::string IsoTime(link::LoggerMillis t, long offsetSeconds) {
  std::string out;
  AppendIsoTime(out, t, FormatUtcOffset(offsetSeconds));
  return out;
}

std::string IsoTime(link::LoggerMillis t, const UtcOffsetFn& offset) {
  return IsoTime(t, UtcOffsetAt(t, offset));
}

std::string ExportCsvText(const link::Recording& recording, const UtcOffsetFn& offset,
                          ExportSummary& summary) {
  summary = {};
  const int divisor = recording.countsPerG;
  if (divisor < 1)
    throw core::Exception(core::Format(
        "エクスポートできません: 1G あたりのカウント数が %d です (1 以上が必要です)", divisor));
  // Rows the export could not date would be lost from it without a word.
  if (recording.undatedLines > 0)
    throw core::Exception(
        core::Format("エクスポートできません: 年が4桁の数字でない記録が%d件あります (%d行目から)。"
                     "ロガーの年 (@Y) を確かめてください",
                     recording.undatedLines, recording.firstUndatedLine + 1));
  if (recording.samples.empty())
    throw core::Exception("エクスポートできません: データ行がありません");
  summary.countsPerG = divisor;
  summary.startYear = recording.startYear;
  summary.skippedLines = recording.skippedLines;
  // One offset for the whole recording: the logger's clock was set from the
  // PC's local time when the recording began and runs on evenly, without
  // summer time, so the offset in force at its first sample holds for every
  // sample (per-date offsets would run the times backwards in spring and
  // jump them an hour in autumn).
  summary.utcOffset = UtcOffsetAt(recording.samples.front().time, offset);
  if (recording.burstStart) summary.burstStart = IsoTime(*recording.burstStart, summary.utcOffset);

  const std::string offsetText = FormatUtcOffset(summary.utcOffset);
  std::string out;
  // About 50 bytes a row (a time, three axes, a temperature).
  out.reserve(64 * (recording.samples.size() + 1));
  out.append(kExportHeader).append("\r\n");
  const size_t firstRow = out.size();
  size_t lastRow = firstRow;
  for (const link::Sample& sample : recording.samples) {
    // The sample's time is normalised: a burst's seconds past 59 and a
    // fraction of 100 centiseconds or more have carried on.
    lastRow = out.size();
    AppendIsoTime(out, sample.time, offsetText);
    for (int counts : {sample.x, sample.y, sample.z}) {
      out += ',';
      AppendQuotient(out, counts, divisor);
    }
    out += ',';
    if (sample.hasTemperature) link::AppendTemperatureText(out, sample);
    out += sample.irregular ? ",1," : ",0,";
    if (sample.hasExtra) out += std::to_string(sample.extra);
    out += "\r\n";
    ++summary.records;
    if (sample.irregular) ++summary.irregular;
  }
  // A row's time is its first field.
  const auto timeOf = [&](size_t at) { return out.substr(at, out.find(',', at) - at); };
  summary.firstTime = timeOf(firstRow);
  summary.lastTime = timeOf(lastRow);
  return out;
}

std::vector<std::string> ExportCsvLines(const link::Recording& recording, const UtcOffsetFn& offset,
                                        ExportSummary& summary) {
  return SplitLines(ExportCsvText(recording, offset, summary));
}

std::string ExportJsonText(const link::Recording& recording, const ExportSummary& summary,
                           const std::string& csvFileName) {
  const link::RecordingLogger& identity = recording.logger;
  using nlohmann::ordered_json;
  // Texts that are not UTF-8 (a cp932 file name) are converted, so that the
  // JSON stays valid.
  auto text = [](const std::string& s) { return base::IsUtf8(s) ? s : core::Cp932ToUtf8(s); };
  ordered_json j;
  j["csv"] = text(csvFileName);
  j["source"] = text(recording.source);
  j["logger"] = {
      {"model", text(identity.model)},
      {"unit_number", text(identity.unitNumber)},
      {"usb_serial_number", text(identity.usbSerial)},
      {"record_interval", text(identity.interval)},
      {"threshold", text(identity.threshold)},
  };
  // The logger's clock less the PC's at the time request, null when none
  // was made while the logger was connected.
  j["clock_offset_s"] = identity.clockOffsetS ? ordered_json(*identity.clockOffsetS) : nullptr;
  j["counts_per_g"] = summary.countsPerG;
  j["start_year"] = summary.startYear;
  j["records"] = summary.records;
  j["irregular_records"] = summary.irregular;
  j["skipped_lines"] = summary.skippedLines;
  j["first_time"] = summary.firstTime;
  j["last_time"] = summary.lastTime;
  j["utc_offset"] = FormatUtcOffset(summary.utcOffset);
  j["burst_start"] = summary.burstStart.empty() ? ordered_json() : ordered_json(summary.burstStart);
  j["columns"] = {"time", "x_g", "y_g", "z_g", "temperature_c", "irregular", "extra"};
  return j.dump(2);
}

std::string ExportJsonPath(const std::string& csvPath) {
  const size_t name = csvPath.size() - FileNameOf(csvPath).size();
  const size_t dot = csvPath.find_last_of('.');
  const bool hasExt = dot != std::string::npos && (name == 0 || dot > name);
  std::string json = (hasExt ? csvPath.substr(0, dot) : csvPath) + ".json";
  // Never the CSV's own name (a CSV named "out.json", in any case): the
  // JSON would replace it.
  if (SameIgnoringAsciiCase(json, csvPath)) json = csvPath + ".json";
  return json;
}

ExportSummary WriteExport(const std::string& csvPath, const link::Recording& recording,
                          const UtcOffsetFn& offset, Existing existing) {
  ExportSummary summary;
  // Moved in, not listed: a list's texts would be copied (megabytes).
  std::vector<FileLines> files;
  files.push_back({csvPath, ExportCsvText(recording, offset, summary)});
  files.push_back({ExportJsonPath(csvPath),
                   JoinLines(SplitLines(ExportJsonText(recording, summary, FileNameOf(csvPath))))});
  // The pair is one: a JSON that cannot be written leaves the CSV as it was.
  SaveFilesTogether(std::move(files), existing);
  return summary;
}

}  // namespace dorv::files
