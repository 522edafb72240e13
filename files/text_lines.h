#pragma once
// The one line splitter of saved documents and of the carried firmware image.
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace dorv::files {

// Calls line(view) for each line of a text, lines ended by CR LF, LF or CR
// (a last line without its end counts; the end of the last line makes no
// empty line after it). The views point into text.
template <typename Line>
void ForEachLine(std::string_view text, Line&& line) {
  const char* p = text.data();
  const char* const end = p + text.size();
  // The next LF at or after p (end when there is none), looked for again
  // only once p has passed it: a text of CR ends alone is read once, not
  // once a line.
  const char* lf = nullptr;
  while (p < end) {
    if (lf == nullptr || lf < p) {
      lf = static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(end - p)));
      if (lf == nullptr) lf = end;
    }
    // A CR before that LF ends the line first.
    const char* cr = static_cast<const char*>(std::memchr(p, '\r', static_cast<size_t>(lf - p)));
    const char* eol = cr ? cr : lf;
    line(std::string_view(p, static_cast<size_t>(eol - p)));
    if (eol == end) return;
    p = eol + 1;
    if (*eol == '\r' && p < end && *p == '\n') ++p;
  }
}

// Those lines, each a string of its own.
std::vector<std::string> SplitLines(std::string_view text);

}  // namespace dorv::files
