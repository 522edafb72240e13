#pragma once
// The document file: one line per document line, each followed by CR LF,
// the bytes as they stand (cp932), no byte-order mark.
#include <string>
#include <string_view>
#include <vector>

#include "core/line_store.h"
#include "files/text_lines.h"  // SplitLines

namespace dorv::files {

// Writes the lines to path without ever losing the file that was there: the
// text goes to a temporary file beside it, which replaces the old file only
// once it is completely written. A symbolic link is written through (the
// link stays, its target gets the text); the new file keeps the old one's
// mode and, where this user may set it, its owner. No temporary file is left
// behind, also when the process is killed (an unnamed file where the file
// system has them; else the next save removes what a killed one left).
// Throws core::Exception with a clear message (the old file and the caller's
// lines stay as they were). With Existing::kKeep a file that is there is
// not replaced: the save fails instead ("File exists"), decided at the
// moment the new file takes its name.
enum class Existing { kReplace, kKeep };
void SaveLines(const std::string& path, const std::vector<std::string>& lines,
               Existing existing = Existing::kReplace);
void SaveLines(const std::string& path, const core::LineStore& lines,
               Existing existing = Existing::kReplace);

// The file's bytes of the lines: every line followed by CR LF.
std::string JoinLines(const std::vector<std::string>& lines);
std::string JoinLines(const core::LineStore& lines);

// Saves several files as one (the export's CSV and JSON): every file new,
// or every file as it was. Throws core::Exception naming the file that
// failed.
struct FileLines {
  std::string path;
  std::string text;  // the file's bytes (JoinLines)
};
void SaveFilesTogether(std::vector<FileLines> files, Existing existing = Existing::kReplace);

// Reads a file's lines (ended by CR LF, LF or CR). Throws core::Exception when
// the file cannot be read, and for anything but a regular file (a FIFO or a
// device is refused before it is read, without waiting on it).
std::vector<std::string> LoadLines(const std::string& path);

// A path's file name: what follows its last "/", or "\" in a Windows path.
std::string FileNameOf(const std::string& path);

// The name a save dialog's choice is saved under: `extension` (".csv")
// appended when the file name itself (not a folder above it) has none.
std::string SaveNameWith(const std::string& chosen, const std::string& extension);

// The name Button6 saves under: SaveNameWith ".csv".
std::string CsvSaveName(const std::string& chosen);

}  // namespace dorv::files
