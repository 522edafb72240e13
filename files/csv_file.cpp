#include "files/csv_file.h"

#include "core/exceptions.h"
#include "platform/file_io.h"

namespace dorv::files {

namespace {

// A document larger than this is no logger's download.
constexpr size_t kMaxFileSize = 256L * 1024 * 1024;

// The file's text: every line followed by CR LF.
template <class Lines>
std::string JoinLines(const Lines& lines) {
  std::string text;
  size_t total = 0;
  for (std::string_view l : lines) total += l.size() + 2;
  text.reserve(total);
  for (std::string_view l : lines) {
    text += l;
    text += "\r\n";
  }
  return text;
}

void SaveText(const std::string& path, const std::string& text) {
  std::string why = platform::ReplaceFileText(path, text);
  if (!why.empty()) throw core::Exception("保存できません: " + path + ": " + why);
}

}  // namespace

void SaveLines(const std::string& path, const std::vector<std::string>& lines) {
  SaveText(path, JoinLines(lines));
}

void SaveLines(const std::string& path, const core::LineStore& lines) {
  SaveText(path, JoinLines(lines));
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
  return FileNameOf(chosen).find('.') == std::string::npos ? chosen + extension : chosen;
}

std::string CsvSaveName(const std::string& chosen) {
  return SaveNameWith(chosen, ".csv");
}

}  // namespace dorv::files
