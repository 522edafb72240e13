#pragma once
// The export of the document for spreadsheets and analysis tools: a UTF-8 CSV
// with named columns, ISO 8601 times with the PC's UTC offset and values in
// G and degrees Celsius, and beside it a small JSON file with the logger's
// identity and settings. The legacy CSV (cp932, tenths of a G as counts,
// local time without an offset) stays the default of the save button.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "files/csv_file.h"
#include "link/recording.h"
#include "link/recording_reader.h"

namespace dorv::files {

// Seconds east of UTC of a local civil time (its fields may run past their
// ranges, as mktime allows); the PC's time zone by default.
using UtcOffsetFn =
    std::function<long(int year, int month, int day, int hour, int minute, int second)>;
long LocalUtcOffset(int year, int month, int day, int hour, int minute, int second);

// "+09:00", "-03:30", "+00:00".
std::string FormatUtcOffset(long seconds);

// "2024-01-02T03:04:05.678+09:00": a time on the logger's clock as the
// export writes it, with a UTC offset in seconds, or read as the PC's local
// time with the offset `offset` gives for that local time.
std::string IsoTime(link::LoggerMillis t, long offsetSeconds);
std::string IsoTime(link::LoggerMillis t, const UtcOffsetFn& offset);

struct ExportSummary {
  int countsPerG = 0;     // the divisor used
  int startYear = 0;      // from the first line, 0 when it has none
  int records = 0;        // data rows written
  int irregular = 0;      // rows flagged irregular
  int skippedLines = 0;   // lines that were neither a header, a marker nor data
  std::string firstTime;  // ISO times of the first and last row
  std::string lastTime;
  // The one UTC offset of every row: the PC's offset at the first sample's
  // time (the logger's clock was set from the PC's local time when the
  // recording began, and knows no summer time).
  long utcOffset = 0;
  std::string burstStart;  // a burst's start as an ISO time, empty for a download
};

// The column header of the export.
inline constexpr const char* kExportHeader = "time,x_g,y_g,z_g,temperature_c,irregular,extra";

// The export's CSV lines of a recording, header first: a row per sample,
// its time with the recording's one UTC offset, its axes in G, its
// temperature as written, whether it is irregular and its extra value.
// Throws core::Exception when the recording has no counts per G of at least
// 1, no sample at all, or data lines it cannot date (a year that is not four
// digits): an export that would lose rows is not written.
std::vector<std::string> ExportCsvLines(const link::Recording& recording, const UtcOffsetFn& offset,
                                        ExportSummary& summary);
// The same lines as the CSV file's bytes, each ended by CR LF: what is saved,
// made without a string of its own per row (a full logger has 72,000).
std::string ExportCsvText(const link::Recording& recording, const UtcOffsetFn& offset,
                          ExportSummary& summary);
// The same of document lines (cp932, as saved in the legacy CSV), read with
// `countsPerG` where their first line has no " @1G=".
inline std::vector<std::string> ExportCsvLines(const std::vector<std::string>& document,
                                               int countsPerG, const UtcOffsetFn& offset,
                                               ExportSummary& summary) {
  return ExportCsvLines(link::ReadRecording(document, countsPerG), offset, summary);
}

// The JSON beside the CSV: the recording's logger and name, the divisor and
// the counts.
std::string ExportJsonText(const link::Recording& recording, const ExportSummary& summary,
                           const std::string& csvFileName);

// The JSON file's path for a CSV path: the extension replaced by ".json";
// ".json" appended when that would be the CSV's own name.
std::string ExportJsonPath(const std::string& csvPath);

// Writes the CSV and the JSON beside it as one pair: both are written
// completely before either takes its name, and a failure leaves both files
// as they were (SaveLinesTogether). Throws core::Exception with the file's
// name on failure.
ExportSummary WriteExport(const std::string& csvPath, const link::Recording& recording,
                          const UtcOffsetFn& offset = LocalUtcOffset,
                          Existing existing = Existing::kReplace);

}  // namespace dorv::files
