/*
 * Copies each line ForEachLine finds into its own string, so the lines outlive the text.
 */
#include "files/text_lines.h"

namespace dorv::files {

std::vector<std::string> SplitLines(std::string_view text) {
  std::vector<std::string> lines;
  ForEachLine(text, [&](std::string_view l) { lines.emplace_back(l); });
  return lines;
}

}  // namespace dorv::files
