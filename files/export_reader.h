#pragma once
// The export read back: the CSV of エクスポート (named columns, ISO 8601
// times, values in G) becomes a recording again, and the JSON beside it
// gives the logger that recorded it.
#include <string>
#include <string_view>
#include <vector>

#include "link/recording.h"

namespace dorv::files {

// What the JSON beside an export says: the logger and its clock offset, the
// counts per G (0 when it has none) and the start year.
struct ExportJson {
  link::RecordingLogger logger;
  int countsPerG = 0;
  int startYear = 0;
};

// Reads the JSON's text; `name` (the file's name) leads every message.
// Throws core::Exception for text that is not a JSON object or a key of the
// wrong type.
ExportJson ReadExportJson(std::string_view text, const std::string& name);

// True when a first line is the export's column header (a UTF-8 byte-order
// mark before it, as a spreadsheet may add, is allowed).
bool IsExportHeader(std::string_view firstLine);

// The samples of an export's lines (header first): each row's time as the
// logger's clock (the UTC offset after it is the PC's and is left aside),
// its axes, its temperature as written, its irregular flag and its extra
// value. The axes become counts of `countsPerG` per G when every value is
// such a count; otherwise (or with 0) of the smallest number of counts per
// G up to 1000 that gives every value exactly, as the export writes them.
// A row that is no data row is counted in skippedLines and left out, as the
// legacy reader does. Throws core::Exception naming `name` and the line when
// the first line is not the header, or when no counts per G up to 1000 give
// the values (they are no logger's counts).
link::Recording ReadExportCsv(const std::vector<std::string>& lines, int countsPerG,
                              const std::string& name);

}  // namespace dorv::files
