#pragma once
// The command line's one table of commands, options and printed status
// fields, each row with its own help. The usage, every command's --help,
// the option checks, the manual page's synopsis, commands, options and
// fields, and the command-line guide's tables are made from it (the guide
// and the manual page hold generated blocks, which a test compares with
// what the table makes now).
#include <string>
#include <vector>

namespace dorv::cli {

struct CommandInfo {
  std::string name;
  // Its usage lines after "dorv ".
  std::vector<std::string> synopses;
  // One line for the guide's table of commands.
  std::string summary;
  // What --help says after the usage lines, and the manual page too: text
  // wrapped for a terminal, paragraphs apart by an empty line.
  std::string description;
  size_t words = 0;   // arguments that are no option
  bool more = false;  // and any number after them (FILE...)
  // The options it takes; `analysis` stands for --threshold, --gap,
  // --activation-energy, --temperature and --limits.
  bool port = false, json = false, out = false, all = false, count = false, format = false;
  bool analysis = false, summaryFile = false, clock = false, force = false, serial = false;
};

struct OptionInfo {
  std::string name;      // "--port"
  std::string argument;  // "P", or empty
  std::string help;      // one sentence
};

// A field of the status that info and the commands that change the logger
// print: its name, its JSON type and what it is.
struct FieldInfo {
  std::string name, json, what;
};

const std::vector<CommandInfo>& Commands();
const CommandInfo* FindCommand(const std::string& name);
const std::vector<OptionInfo>& Options();
const std::vector<FieldInfo>& StatusFieldInfo();

// "usage: dorv list [--json]\n       dorv info ...", with the port and exit
// status lines.
std::string UsageText();
// A command's --help; empty for a command that does not exist.
std::string CommandHelpText(const std::string& name);

// The generated parts of the manual page (troff) and of the guide
// (Markdown), by the name of their block.
std::string ManBlock(const std::string& block);    // synopsis, commands, options, fields
std::string GuideBlock(const std::string& block);  // commands, settings, options, fields
// A document with each of its generated blocks (between the lines
// "<open> BEGIN GENERATED name" and "<open> END GENERATED name") made anew;
// `open` is ".\\\"" for the manual page and "<!--" for the guide.
std::string WithGeneratedBlocks(const std::string& document, bool man);

}  // namespace dorv::cli
