#pragma once
// A saved recording of any form the utility writes, read as one recording:
// the legacy CSV of 保存 (a download's or a burst's document, cp932) or the
// export of エクスポート (its CSV, with the JSON beside it when it is there).
#include <string>
#include <vector>

#include "link/recording.h"

namespace dorv::files {

enum class RecordingFileFormat { kLegacy, kExport };

// The counts per G a legacy file is read with when its first line states
// none ("Start Year=2015" of the V3 and * downloads): the window's divisor
// before any logger has reported one.
inline constexpr int kDefaultCountsPerG = 10;

struct RecordingFile {
  RecordingFileFormat format = RecordingFileFormat::kLegacy;
  link::Recording recording;  // source: the path; origin: a file
  // The legacy file's first line stated its counts per G, or the export had
  // its JSON; false when kDefaultCountsPerG (legacy) or the smallest counts
  // that give the values (export) were taken.
  bool countsPerGStated = true;
};

// Which form the lines are, by their first line; throws core::Exception
// naming `name` when they are neither.
RecordingFileFormat FormatOfLines(const std::vector<std::string>& lines, const std::string& name);

// Reads the file at `path`. Throws core::Exception saying which file and why
// when it cannot be read (no such file, not a regular file, too large) or
// is no recording of this utility (the first line is neither a document's
// "Start..." nor the export's header), and when the JSON beside an export is
// damaged.
RecordingFile LoadRecordingFile(const std::string& path);

}  // namespace dorv::files
