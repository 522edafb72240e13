// Writes the command line's generated blocks anew into its manual page and
// its guide, from the table of commands and options (tools/dorv_commands.h):
//   dorv-gen-cli-docs docs/man/dorv.1 docs/command-line.md
#include <fstream>
#include <iostream>
#include <sstream>

#include "tools/dorv_commands.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: dorv-gen-cli-docs MANUAL-PAGE GUIDE\n";
    return 2;
  }
  for (int i = 1; i < 3; ++i) {
    std::ifstream in(argv[i], std::ios::binary);
    if (!in) {
      std::cerr << "dorv-gen-cli-docs: cannot read " << argv[i] << "\n";
      return 1;
    }
    std::stringstream text;
    text << in.rdbuf();
    const std::string updated = dorv::cli::WithGeneratedBlocks(text.str(), i == 1);
    std::ofstream out(argv[i], std::ios::binary | std::ios::trunc);
    out << updated;
    if (!out) {
      std::cerr << "dorv-gen-cli-docs: cannot write " << argv[i] << "\n";
      return 1;
    }
  }
  return 0;
}
