/*
 * Reads and writes the document as lines each ended by CR LF, and derives save names. Every save
 * passes its whole text to platform::WriteFilesTogether, and a non-empty reason from it becomes a
 * core::Exception. Loading reads a regular file of at most kMaxFileSize bytes and splits it with
 * SplitLines.
 */
#include "files/csv_file.h"

#include "core/exceptions.h"
#include "platform/file_io.h"

namespace dorv::files {

namespace {

// A document larger than this is no logger's download.
constexpr size_t kMaxFileSize = 256L * 1024 * 1024;

template <class Lines>
std::string Join(const Lines& lines) {
  std::string text;
  size_t total = 0;
  // Two bytes per line are counted for CR LF, so the text is built in a single allocation.
  for (std::string_view l : lines) total += l.size() + 2;
  text.reserve(total);
  for (std::string_view l : lines) {
    text += l;
    text += "\r\n";
  }
  return text;
}

// The text is moved into what is written, not copied: a download's document
// is megabytes.
void SaveText(const std::string& path, std::string text, Existing existing) {
  std::vector<platform::FileText> files;
  files.push_back({path, std::move(text)});
  // kKeep makes the write fail rather than replace an existing file.
  std::string why = platform::WriteFilesTogether(files, existing == Existing::kReplace);
  if (!why.empty()) throw core::Exception("保存できません: " + path + ": " + why);
}

}  // namespace

std::string JoinLines(const std::vector<std::string>& lines) {
  return Join(lines);
}

std::string JoinLines(const core::LineStore& lines) {
  return Join(lines);
}

void SaveLines(const std::string& path, const std::vector<std::string>& lines, Existing existing) {
  SaveText(path, Join(lines), existing);
}

void SaveLines(const std::string& path, const core::LineStore& lines, Existing existing) {
  SaveText(path, Join(lines), existing);
}

void SaveFilesTogether(std::vector<FileLines> files, Existing existing) {
  std::vector<platform::FileText> texts;
  // The texts are moved out of files; only the paths are used afterwards.
  for (auto& f : files) texts.push_back({f.path, std::move(f.text)});
  std::string why = platform::WriteFilesTogether(texts, existing == Existing::kReplace);
  // With one file the reason alone; with several it names the file.
  if (!why.empty())
    throw core::Exception("保存できません: " + (files.size() == 1 ? files[0].path + ": " : "") +
                          why);
}

std::vector<std::string> LoadLines(const std::string& path) {
  std::string text;
  std::string why = platform::ReadRegularFile(path, kMaxFileSize, text);
  if (!why.empty()) throw core::Exception("読み込めません: " + path + ": " + why);
  return SplitLines(text);
}

std::string FileNameOf(const std::string& path) {
  const size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string SaveNameWith(const std::string& chosen, const std::string& extension) {
  // The extension is added only when the file name itself has no dot: "data.v2/out" becomes
  // "data.v2/out.csv", while "out.txt" stays as it is.
  return FileNameOf(chosen).find('.') == std::string::npos ? chosen + extension : chosen;
}

std::string CsvSaveName(const std::string& chosen) {
  return SaveNameWith(chosen, ".csv");
}

}  // namespace dorv::files
