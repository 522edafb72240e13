#pragma once
// The one line splitter of saved documents and of the carried firmware image.
#include <string>
#include <string_view>
#include <vector>

namespace dorv::files {

// Calls line(view) for each line of a text, lines ended by CR LF, LF or CR
// (a last line without its end counts; the end of the last line makes no
// empty line after it). The views point into text.
template <typename Line>
void ForEachLine(std::string_view text, Line&& line) {
  size_t start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\n' && text[i] != '\r') continue;
    line(text.substr(start, i - start));
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    start = i + 1;
  }
  if (start < text.size()) line(text.substr(start));
}

// Those lines, each a string of its own.
std::vector<std::string> SplitLines(std::string_view text);

}  // namespace dorv::files
