/*
 * Reads a saved recording file into one recording and picks its form from the first line.
 * LoadRecordingFile reads the whole text through ReadText, splits it into lines and asks
 * FormatOfLines for the form. A legacy document then goes to the recording reader. An export CSV
 * goes to the export reader, and its logger and start year come from the JSON beside it when that
 * file can be read. Either way the result is marked as coming from a file, with the path as its
 * source.
 */
#include "files/recording_file.h"

#include <string_view>

#include "core/exceptions.h"
#include "files/export_csv.h"
#include "files/export_reader.h"
#include "files/text_lines.h"
#include "link/recording_reader.h"
#include "platform/file_io.h"

namespace dorv::files {

namespace {

// 256 MiB; a larger file is refused by ReadRegularFile rather than read into memory.
constexpr size_t kMaxFileSize = 256L * 1024 * 1024;

std::string ReadText(const std::string& path) {
  std::string text;
  const std::string why = platform::ReadRegularFile(path, kMaxFileSize, text);
  if (!why.empty()) throw core::Exception(path + ": cannot be read: " + why);
  return text;
}

}  // namespace

RecordingFileFormat FormatOfLines(const std::vector<std::string>& lines, const std::string& name) {
  // The legacy test comes first, so a first line such as "Start Year=2015" is always read as a
  // document.
  if (!lines.empty() && lines[0].starts_with("Start")) return RecordingFileFormat::kLegacy;
  if (!lines.empty() && IsExportHeader(lines[0])) return RecordingFileFormat::kExport;
  // An empty line list gets "the file is empty"; any other first line gets "not a recording", with
  // both accepted beginnings named.
  throw core::Exception(name + (lines.empty() ? ": the file is empty" : ": not a recording") +
                        " (a saved recording begins with \"Start\", as 保存 writes it, or with "
                        "the header \"" +
                        kExportHeader + "\" of エクスポート)");
}

RecordingFile LoadRecordingFile(const std::string& path) {
  const std::vector<std::string> lines = SplitLines(ReadText(path));
  RecordingFile file;
  file.format = FormatOfLines(lines, path);
  if (file.format == RecordingFileFormat::kLegacy) {
    const link::DocumentHead head = link::ReadDocumentHead(lines[0]);
    // Stated only when the first line carries "@1G=" with a value of at least 1; without it the
    // reader falls back to kDefaultCountsPerG.
    file.countsPerGStated = head.countsPerG && *head.countsPerG >= 1;
    file.recording = link::ReadRecording(lines, kDefaultCountsPerG);
  } else {
    // The JSON beside it, when it is there to be read; a damaged one is an
    // error rather than a logger quietly unknown.
    ExportJson json;
    const std::string jsonPath = ExportJsonPath(path);
    std::string jsonText;
    // A JSON that is missing or cannot be read leaves json as constructed and raises nothing; only
    // one that was read is parsed, and its damage throws.
    if (platform::ReadRegularFile(jsonPath, kMaxFileSize, jsonText).empty())
      json = ReadExportJson(jsonText, jsonPath);
    file.recording = ReadExportCsv(lines, json.countsPerG, path);
    // Both must agree: a JSON saying 10 while the CSV reader settled on 20 counts as not stated.
    file.countsPerGStated = json.countsPerG >= 1 && file.recording.countsPerG == json.countsPerG;
    file.recording.logger = json.logger;
    file.recording.startYear = json.startYear;
    // A threshold code counts the counts per G the values were read with.
    if (!file.countsPerGStated) file.recording.logger.thresholdG.reset();
  }
  // Set after either reader, so whatever a reader filled in here is replaced.
  file.recording.origin = link::RecordingOrigin::kFile;
  file.recording.source = path;
  return file;
}

}  // namespace dorv::files
