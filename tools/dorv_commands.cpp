/*
 * Builds, once, the table of the command line's commands, options and status fields, and turns it
 * into the forms it is read in: the usage and per-command help printed on a terminal, troff blocks
 * for the manual page and Markdown tables for the guide. MakeCommands fills each CommandInfo from
 * its name, usage lines, summary, help text and a space-separated list of the options it takes.
 * Commands, Options and StatusFieldInfo each keep their vector in a function-local static, so
 * every caller reads the same one. WithGeneratedBlocks rewrites a manual page or guide, replacing
 * the lines between BEGIN GENERATED and END GENERATED markers with ManBlock or GuideBlock output
 * for the block named.
 */
#include "tools/dorv_commands.h"

#include <cstdio>
#include <sstream>

#include "base/utf8.h"
#include "tools/dorv_values.h"

namespace dorv::cli {

namespace {

// Said after every command that changes the logger.
const char kReadBack[] =
    "The logger's status is read back afterwards and printed as `dorv info`\n"
    "prints it (--json: one JSON object). Exit status 1 when the logger does\n"
    "not hold what was asked.";

// The order of the add calls is the order that the usage, the manual's synopsis and the guide's
// tables list the commands in; UsageText puts "usage:" before the first synopsis of the first
// command.
std::vector<CommandInfo> MakeCommands() {
  std::vector<CommandInfo> c;
  // name, usage lines, the guide's summary, the help; the arguments that
  // are no option, and the options it takes.
  auto add = [&](std::string name, std::vector<std::string> synopses, std::string summary,
                 std::string description, size_t words, std::string options, bool more = false) {
    CommandInfo info;
    info.name = std::move(name);
    info.synopses = std::move(synopses);
    info.summary = std::move(summary);
    info.description = std::move(description);
    // words is the count of arguments that are not options (set takes 2: NAME and VALUE); more is
    // passed as true only for analyze, whose usage line reads FILE....
    info.words = words;
    info.more = more;
    // The list is padded with a space on each side so that every name, the first and last
    // included, is matched only as a whole word between spaces. For "port json clock",
    // takes("json") finds " json ", but a name that only appears inside another word would not
    // match.
    const std::string words_ = " " + options + " ";
    auto takes = [&](const char* o) {
      return words_.find(" " + std::string(o) + " ") != std::string::npos;
    };
    // Each flag is true exactly when its name appears in the list; a name missing from the list
    // leaves that flag false.
    info.port = takes("port");
    info.json = takes("json");
    info.out = takes("out");
    info.all = takes("all");
    info.count = takes("count");
    info.format = takes("format");
    info.serial = takes("serial");
    info.analysis = takes("analysis");
    info.summaryFile = takes("summary");
    info.clock = takes("clock");
    info.force = takes("force");
    c.push_back(std::move(info));
  };
  // list takes no words and only --json.
  add("list", {"list [--json]"},
      "every logger and generic FTDI converter found: `COM<n>`, device path, USB serial number, "
      "kind (`logger` or `converter`), tab-separated or as JSON",
      "Lists every logger and generic FTDI converter found: port name, device\n"
      "path, USB serial number and kind (logger or converter), one a line,\n"
      "separated by tabs; --json prints a JSON array of objects with the keys\n"
      "port, device, serial, identity, kind and simulated.",
      0, "json");
  add("info", {"info [--port P] [--json] [--clock]"},
      "connects and prints the logger's status as the window shows it then (see below)",
      "Connects to the logger (the one found, or the one on port P) and prints\n"
      "its status as the window shows it after connecting, one \"name: value\"\n"
      "a line, or as a JSON object with --json: the port, the model, the unit\n"
      "number, the start year, the record interval, the sampling, the\n"
      "threshold, the record count, the recording mode, the reserved start,\n"
      "the counts per G, and the settings and options of `dorv set`.\n"
      "\n"
      "The reserved start is the window's reservation box, which holds the\n"
      "PC's time at connecting until a time is chosen; the reservation the\n"
      "logger waits for is named in the clock line of start, stop and\n"
      "reserve.\n"
      "\n"
      "--clock also asks the logger for its time (the time request start, stop\n"
      "and reserve send) and prints the logger's clock, the PC's and the\n"
      "offset between them; an offset over a minute is pointed out with its\n"
      "remedy: 今すぐ開始 (dorv start) sets the logger's clock from the PC's.",
      0, "port json clock");
  // download has two usage lines, and its help has three paragraphs separated by blank lines,
  // which ManBlock turns into three paragraphs and CommandHelpText runs together.
  add("download",
      {"download [--port P] [-o FILE|DIR|-] [--format legacy|export] [--force]",
       "download --all -o DIR [--format legacy|export] [--force]"},
      "取得 then 保存: the records into FILE (default `<serial>-<yyyymmdd-hhmmss>.csv`); with "
      "`--all` every logger found, in parallel, each into `DIR/<serial>-<yyyymmdd-hhmmss>.csv`; "
      "with `--format export` 取得 then エクスポート",
      "Downloads the logger's records as the window's 取得 does and saves them\n"
      "as its 保存 does (CSV, CR LF line ends, cp932) into FILE, by default\n"
      "<serial>-<yyyymmdd-hhmmss>.csv (the USB serial number made safe for a\n"
      "file name, and the PC's time), and prints the port, the file and the\n"
      "record count. The destination is checked before the logger is touched:\n"
      "a file that exists is not replaced without --force; a folder takes the\n"
      "default name; \"-\" writes to standard output; a device or a FIFO is\n"
      "written through, never replaced. A download that ends before every\n"
      "record arrived, or whose records cannot be dated, is a failure, and\n"
      "nothing is saved. While it runs, a terminal on standard error shows the\n"
      "records so far, the rate and the time left.\n"
      "\n"
      "--all reads every logger found at once, one process per logger, each\n"
      "into DIR/<serial>-<yyyymmdd-hhmmss>.csv (the port name is added when two\n"
      "share a serial number), and prints one line per finished file; on a\n"
      "terminal a line per logger shows its progress. A logger that fails is\n"
      "named on standard error and does not stop the others.\n"
      "\n"
      "--format export writes the window's エクスポート instead: a UTF-8 CSV\n"
      "with the columns time, x_g, y_g, z_g, temperature_c, irregular and extra\n"
      "(ISO 8601 times with one UTC offset for the whole recording, the PC's\n"
      "at its first sample; values in G), by default\n"
      "<serial>-<yyyymmdd-hhmmss>-export.csv, and a JSON file of the logger\n"
      "beside it; the two are written both or neither.",
      0, "port out all format force");
  // The read-back paragraph is appended to every command that changes the logger (set, start,
  // stop, reserve), after a blank line, so it becomes a paragraph of its own.
  add("set", {"set NAME VALUE [--port P] [--json]"},
      "changes one setting with the window's control for it, then prints the status the "
      "logger reports",
      std::string("Changes one of the logger's settings as the window's control for it\n"
                  "does, waits for the status that follows and prints it. A setting that\n"
                  "already has the value sends nothing.\n\n") +
          kReadBack,
      2, "port json");
  add("start", {"start [--port P] [--json]"},
      "recording mode 今すぐ開始: the PC clock to the logger, a new recording starts",
      std::string("Starts a new recording now, as the window's recording mode\n"
                  "今すぐ開始 does: the PC clock goes to the logger first. The status is\n"
                  "read anew, as the connect button does, and printed with a clock line,\n"
                  "the logger's answer to a time request.\n\n") +
          kReadBack,
      0, "port json");
  add("stop", {"stop [--port P] [--json]"}, "recording mode Sleep",
      std::string("Puts the logger to sleep (recording mode Sleep) and prints the status\n"
                  "read back and the clock. A logger given a reservation since its last\n"
                  "start waits for it instead.\n\n") +
          kReadBack,
      0, "port json");
  // reserve's one word is the quoted time; TroffSynopsis keeps that quoted text, space and all, as
  // one italic word.
  add("reserve", {"reserve \"yyyy/mm/dd hh:mm\" [--port P] [--json]"},
      "予約開始 through the reservation dialog: the logger starts at that local time",
      std::string("Sets the PC clock on the logger and makes it start recording at the\n"
                  "given local time, through the window's reservation dialog (予約開始):\n"
                  "clock, reservation, sleep and a time request. The time must exist, lie\n"
                  "after the current minute and less than a year ahead (the logger takes\n"
                  "month, day, hour and minute, and a time that has passed as next\n"
                  "year's); what the dialog says about it goes to standard error. The\n"
                  "clock line printed names the reservation the logger waits for.\n\n") +
          kReadBack,
      1, "port json");
  add("monitor", {"monitor [--port P] [--count N] [--json]"},
      "モニタ: one line of live values per answer, every 300 ms",
      "Shows the live values as the window's モニタ does, one line per answer\n"
      "to the value request it sends every 300 ms: the PC time, X, Y and Z (raw\n"
      "counts; 1 G is 10 counts on model 10) and the temperature; with --json\n"
      "one JSON object a line with the keys time (ISO 8601 with the PC's UTC\n"
      "offset), x, y, z and temperature. It\n"
      "runs until N lines are printed, or until SIGINT or SIGTERM (status 0); a\n"
      "logger that stops answering ends it with status 1.",
      0, "port json count");
  add("burst", {"burst SECONDS -o FILE [--port P] [--force]"},
      "the 5ms button: a burst of 5 ms samples for 5 to 360 seconds, saved as 保存 saves it",
      "Takes the 5 ms burst of the window's 5ms button for SECONDS (5 to 360)\n"
      "and saves its document as 保存 does: the start line, the value line, one\n"
      "line per 5 ms sample and the end line. Prints the port, the file and\n"
      "the number of sample rows. A burst that breaks off is a failure and\n"
      "writes no file.",
      1, "port out force");
  add("history", {"history [--serial S] [--json]"},
      "the downloads and bursts kept on their own in the user's data folder, the newest first",
      "Lists every download and burst kept in the user's data folder\n"
      "($XDG_DATA_HOME/dorv, else ~/.local/share/dorv): the window and the\n"
      "command line keep each one there as soon as it is complete, one folder\n"
      "per logger, and nothing is removed until the user removes it. One line\n"
      "per download, the newest first: when it was kept, the serial number,\n"
      "model and unit, what it was, the records and the time they cover, and\n"
      "the export CSV; --json prints a JSON array with the files of each (the\n"
      "export CSV and JSON, and the document the window's 履歴 opens). --serial\n"
      "lists only the logger with that USB serial number.",
      0, "serial json");
  // analyze takes one or more FILE words and the analysis and summary option groups, so it accepts
  // the most options of any command.
  add("analyze",
      {"analyze FILE... [--json] [--summary CSV] [--threshold G] [--gap S] "
       "[--activation-energy KJMOL] [--temperature LOW:HIGH] [--limits FILE]"},
      "what saved recordings say: shock events, temperature with MKT and excursions, for a "
      "burst its spectrum and free falls, and a verdict against limits",
      "Analyses saved recordings: a legacy CSV of 保存 (a download or a burst),\n"
      "or an export CSV of エクスポート (with its JSON beside it when there); a\n"
      "folder stands for its CSV files. For each it prints the logger, the\n"
      "records and their times, the shock events over the threshold (by\n"
      "default the logger's own, else 2 G; records at most the gap apart are\n"
      "one event), the vector sum's histogram, the temperature's minimum,\n"
      "maximum, mean and mean kinetic temperature (MKT) with the excursions out\n"
      "of the range LOW:HIGH (°C; either side may be empty), for a burst its\n"
      "power spectrum and free falls, and with --limits the verdict against a\n"
      "JSON file of limits (max_shock_g, min_temperature_c, max_temperature_c,\n"
      "max_excursion_s, max_mkt_c). --json prints one JSON object for one file,\n"
      "a list of them for several.\n"
      "\n"
      "--summary writes into CSV one row per recording (file, serial, times, records,\n"
      "peak, events, temperatures, MKT, verdict); the recordings are analysed\n"
      "in parallel.\n"
      "\n"
      "Exit status 0 when every file was analysed, whatever its verdict; 1 when\n"
      "a file cannot be read (it is named with the reason, and the others are\n"
      "still analysed); 2 for a usage error.",
      1, "json analysis summary", true);
  // report takes one FILE word, -o for the PDF and the same analysis options as analyze.
  add("report",
      {"report FILE -o PDF [--threshold G] [--gap S] [--activation-energy KJMOL] "
       "[--temperature LOW:HIGH] [--limits FILE]"},
      "a trip report of one saved recording as a PDF: verdict, logger, shocks, histogram, "
      "temperature, the graph with its events, a burst's spectrum",
      "Writes the trip report of one saved recording (as analyze reads it) to a\n"
      "PDF of one or two A4 pages, as the graph window's レポート does: the\n"
      "verdict, the logger and the recording, the shock events largest first,\n"
      "the histogram of the vector sum, the temperature with its MKT and\n"
      "excursions, the whole recording's graph with its events marked, and for\n"
      "a burst the power spectrum. The figures are those analyze prints with\n"
      "the same options. Exit status 1 when the file cannot be read or the\n"
      "report cannot be written.",
      1, "out analysis");
  return c;
}

// The settings of `dorv set`, one a line, as --help lists them.
std::string SettingLines() {
  // Builds the settings list that the terminal help of set prints, one setting per line.
  std::string text;
  for (auto& s : Settings()) {
    char line[200];
    // The name is padded to 10 columns so that the descriptions line up; a line longer than the
    // 200-byte buffer is cut short by snprintf.
    std::snprintf(line, sizeof line, "  %-10s %s: %s\n", s.name.c_str(), s.what.c_str(),
                  AllowedValues(s).c_str());
    text += line;
  }
  return text;
}

// Words written as the manual page writes them: "-" as a minus, a
// backslash doubled, a character beyond ASCII by its code point (groff's
// \[uXXXX]), a line that would begin with a control character escaped.
std::string Troff(const std::string& text) {
  // Escapes text for troff, working through the string byte by byte and handling UTF-8 sequences
  // as whole characters.
  std::string out;
  // Starts as true so that the first line of the text is checked too.
  bool lineStart = true;
  for (size_t i = 0; i < text.size();) {
    const char ch = text[i];
    // A line starting with '.' or '\'' would be read by troff as a request; the zero-width "\&"
    // keeps it as plain text.
    if (lineStart && (ch == '.' || ch == '\'')) out += "\\&";
    // Set after the check, so the character that follows a newline is the one treated as the start
    // of a line.
    lineStart = ch == '\n';
    // A byte of 0x80 or above starts a UTF-8 sequence, which is decoded as a whole: "°" (bytes C2
    // B0) becomes \[u00B0].
    if (static_cast<unsigned char>(ch) >= 0x80) {
      const base::Utf8Char u = base::DecodeUtf8(text, i);
      char code[16];
      // When the bytes do not decode (length 0), U+FFFD is written and i moves on by one byte so
      // that the loop still advances.
      std::snprintf(code, sizeof code, "\\[u%04X]", u.length ? u.codePoint : 0xFFFDu);
      out += code;
      i += u.length ? u.length : 1;
      continue;
    }
    if (ch == '-')
      out += "\\-";
    else if (ch == '\\')
      out += "\\\\";
    else
      out += ch;
    ++i;
  }
  return out;
}

// A usage line in troff: option names bold, the words standing for values
// italic, brackets and bars plain.
std::string TroffSynopsis(const std::string& line) {
  // Reads the usage line word by word, on whitespace, and writes each word in troff with its font.
  std::string out;
  std::istringstream in(line);
  std::string word;
  bool first = true;
  while (in >> word) {
    // A quoted argument is one word.
    if (word.front() == '"' && word.back() != '"') {
      std::string rest;
      std::getline(in, rest, '"');
      word += rest + '"';
      in.get();
    }
    if (!first) out += ' ';
    first = false;
    // Leading '[' and trailing ']' are peeled off into plainBefore and plainAfter so that the
    // brackets stay in the roman font around the styled core.
    std::string plainBefore, plainAfter, core = word;
    while (!core.empty() && core.front() == '[') plainBefore += '[', core.erase(0, 1);
    while (!core.empty() && core.back() == ']') plainAfter += ']', core.pop_back();
    // A core is a value (italic) when it is quoted, or when it has no lowercase letter and does
    // not start with '-': "FILE|DIR|-" and "P" are italic, while "--port", "-o", "legacy|export"
    // and "list" are bold.
    const bool value = core.front() == '"' ||
                       (core.find_first_of("abcdefghijklmnopqrstuvwxyz") == std::string::npos &&
                        core.front() != '-');
    // \fI and \fB switch to italic or bold, and \fR returns to roman after the core.
    out += plainBefore + (value ? "\\fI" : "\\fB") + Troff(core) + "\\fR" + plainAfter;
  }
  return out;
}

// Only '|' is escaped, so that text cannot end a table cell early; other Markdown characters pass
// through as written.
std::string Markdown(const std::string& text) {
  std::string out;
  for (char ch : text) out += ch == '|' ? std::string("\\|") : std::string(1, ch);
  return out;
}

}  // namespace

const std::vector<CommandInfo>& Commands() {
  // Built on the first call only; later calls return the same vector, so the pointers that
  // FindCommand hands out stay valid for the program's life.
  static const std::vector<CommandInfo> commands = MakeCommands();
  return commands;
}

// Returns a pointer into the static vector for the command with exactly that name, or nullptr for
// a name not in it.
const CommandInfo* FindCommand(const std::string& name) {
  for (auto& c : Commands())
    if (c.name == name) return &c;
  return nullptr;
}

const std::vector<OptionInfo>& Options() {
  // The order here is the order the manual's and the guide's options lists follow; an empty
  // argument means the option takes no value.
  static const std::vector<OptionInfo> options = {
      {"--port", "P",
       "the port: a port name such as COM7 or a device path such as /dev/ttyUSB0; without it, "
       "the one logger found (two or more: status 2, with their list)"},
      {"--json", "", "JSON instead of lines of text"},
      {"-o", "FILE",
       "the file to write (download, burst, report); with download --all, the folder"},
      {"--all", "", "download: every logger found, at once"},
      {"--format", "legacy|export",
       "download: the legacy CSV of 保存 (the default) or the export of エクスポート"},
      {"--force", "", "download, burst: replace a file that exists (without it, that is refused)"},
      {"--count", "N", "monitor: end after N lines, 1 to 1000000"},
      {"--serial", "S", "history: only the downloads of the logger with USB serial number S"},
      {"--clock", "", "info: the logger's clock, the PC's and the offset between them"},
      {"--threshold", "G",
       "analyze, report: the shock threshold in G, above 0 (default: the logger's setting, else "
       "2)"},
      {"--gap", "S",
       "analyze, report: records over the threshold at most S seconds apart are one event "
       "(default 1)"},
      {"--activation-energy", "KJMOL",
       "analyze, report: the activation energy of the MKT in kJ/mol (default 83.144)"},
      {"--temperature", "LOW:HIGH",
       "analyze, report: the temperature range in °C the excursions leave (\"-2:8\", \":25\")"},
      {"--limits", "FILE", "analyze, report: a JSON file of limits to judge the verdict by"},
      {"--summary", "CSV", "analyze: also one CSV row per recording into the file CSV"},
      {"--help", "", "the usage, or the help of the command it follows"},
      {"--version", "", "the program's version"},
  };
  return options;
}

const std::vector<FieldInfo>& StatusFieldInfo() {
  // name is the key that the status lines and --json use, json the JSON type as the manual and
  // guide show it, and what the description.
  static const std::vector<FieldInfo> fields = {
      {"port", "string", "the port name, such as COM7"},
      {"device", "string", "the device path"},
      {"serial", "string", "the USB serial number of the logger's converter"},
      {"model", "string", "the model code the logger reports: 10, 20, 50, 00 or 02"},
      {"unit", "number", "the unit number (shown with two digits: 07)"},
      {"year", "number", "the year the logger's records start in"},
      {"interval", "string",
       "the record interval, 1sec to 30min (??? for a code the window does not know)"},
      {"sampling", "string", "the sampling period, as the window names it (Real(32Hz), 1msec ...)"},
      {"threshold", "number", "the threshold in tenths of 1 G (shown with two digits: 05)"},
      {"records", "number", "the record count the logger announced"},
      {"mode", "string", "the recording mode: Sleep or 開始"},
      {"reserved_start", "string",
       "the window's reservation time, mm/dd hh:mm (the PC's time at connecting until one is "
       "chosen; after reserve, the reservation made)"},
      {"counts_per_g", "number", "raw counts per 1 G of the logger's model"},
      {"detection", "boolean", "threshold-exceed detection (on or off as text)"},
      {"buzzer", "boolean", "the buzzer (on or off as text)"},
      {"wait", "number", "the start wait of the wait option"},
      {"hazard", "number", "the option ハザード"},
      {"gravity", "boolean", "the option Gravity (on or off as text)"},
      {"endless", "boolean", "the option エンドレス (on or off as text)"},
      {"100hz", "boolean", "the option 100hz (on or off as text)"},
      {"display", "number", "the option 表示"},
      {"df", "number", "the option DF"},
      {"low-temp", "number", "the low-temperature correction 低温補正"},
      {"clock", "string",
       "start, stop, reserve and info --clock only: the logger's answer to a time request, its "
       "clock and the reservation it waits for, lines joined by \"; \""},
      {"pc_clock", "string", "info --clock only: the PC's clock, yyyy/mm/dd hh:mm:ss"},
      {"clock_offset_s", "number",
       "info --clock only: the logger's clock less the PC's in seconds (null when the answer "
       "holds no time); the text says which is ahead and, over a minute, that 今すぐ開始 sets "
       "the logger's clock"},
  };
  return fields;
}

// The first usage line of the first command starts with "usage: dorv "; every later one starts
// with seven spaces, the width of "usage: ", so that all of them line up.
std::string UsageText() {
  std::string text;
  bool first = true;
  for (auto& c : Commands())
    for (auto& s : c.synopses) {
      text += (first ? "usage: dorv " : "       dorv ") + s + "\n";
      first = false;
    }
  return text +
         "       dorv COMMAND --help | dorv --help | dorv --version\n"
         "P is a port name such as COM7 or a device path. Exit status: 0 done,\n"
         "1 a logger or file failure, 2 usage.\n";
}

// Returns an empty string for a name that FindCommand does not know.
std::string CommandHelpText(const std::string& name) {
  const CommandInfo* c = FindCommand(name);
  if (!c) return {};
  std::string text;
  for (size_t i = 0; i < c->synopses.size(); ++i)
    text += (i == 0 ? "usage: dorv " : "       dorv ") + c->synopses[i] + "\n";
  std::string description = c->description;
  // Each blank line between paragraphs becomes a single newline. The search starts over from the
  // beginning each time, so "\n\n\n" also collapses to one "\n".
  for (size_t p; (p = description.find("\n\n")) != std::string::npos;)
    description.replace(p, 2, "\n");  // paragraphs run on in a terminal
  text += description + "\n";
  // Only set's help gets the list of NAME and VALUE from Settings.
  if (name == "set") text += "NAME and VALUE:\n" + SettingLines();
  return text;
}

// Knows four block names, "synopsis", "commands", "options" and "fields"; any other name gives an
// empty string, so its markers end up with nothing between them.
std::string ManBlock(const std::string& block) {
  std::string out;
  if (block == "synopsis") {
    for (auto& c : Commands())
      for (auto& s : c.synopses) out += "\\fBdorv\\fR " + TroffSynopsis(s) + "\n.br\n";
    out +=
        "\\fBdorv\\fR \\fICOMMAND\\fR \\fB\\-\\-help\\fR | \\fBdorv\\fR \\fB\\-\\-help\\fR | "
        "\\fBdorv\\fR \\fB\\-\\-version\\fR\n";
  } else if (block == "commands") {
    for (auto& c : Commands()) {
      out += ".TP\n.B " + Troff(c.name) + "\n";
      // Its paragraphs, the later ones indented as the first.
      std::string rest = c.description;
      // The description is split at blank lines. The first paragraph follows the .TP tag holding
      // the command's name, and each later one opens with .IP, so that it is indented as the
      // first. Download's three paragraphs give text, .IP text, .IP text.
      for (bool first = true; !rest.empty(); first = false) {
        const size_t end = rest.find("\n\n");
        out += (first ? "" : ".IP\n") + Troff(rest.substr(0, end)) + "\n";
        // When no blank line is left, substr(0, npos) has already taken the whole remainder, and
        // rest becomes empty, which ends the loop.
        rest = end == std::string::npos ? std::string() : rest.substr(end + 2);
      }
      if (c.name == "set") {
        // .RS and .RE indent the settings as a list nested under set; .TP 12 gives each setting's
        // tag a width of 12.
        out += "The settings:\n.RS\n";
        for (auto& s : Settings())
          out += ".TP 12\n.B " + Troff(s.name) + "\n" + Troff(s.what + ": " + AllowedValues(s)) +
                 " (" + Troff(s.control) + ")\n";
        out += ".RE\n";
      }
    }
  } else if (block == "options") {
    for (auto& o : Options())
      out += ".TP\n.B " + Troff(o.name) +
             (o.argument.empty() ? "" : " \\fI" + Troff(o.argument) + "\\fR") + "\n" +
             Troff(o.help) + "\n";
  } else if (block == "fields") {
    for (auto& f : StatusFieldInfo())
      out += ".TP\n.B " + Troff(f.name) + "\n(" + f.json + ") " + Troff(f.what) + "\n";
  }
  return out;
}

// Writes the same tables as Markdown for the guide, using the same four block names as ManBlock
// but "settings" in place of "synopsis"; other names give an empty string.
std::string GuideBlock(const std::string& block) {
  std::string out;
  if (block == "commands") {
    out += "| command | what |\n|---|---|\n";
    for (auto& c : Commands()) {
      std::string usage;
      // A command with several usage lines gets them all in one cell, joined by <br>, each in
      // backticks: download's two lines share one row.
      for (auto& s : c.synopses) usage += (usage.empty() ? "" : "<br>") + ("`dorv " + s + "`");
      out += "| " + Markdown(usage) + " | " + Markdown(c.summary) + " |\n";
    }
  } else if (block == "settings") {
    out += "| NAME | the window's control | VALUE |\n|---|---|---|\n";
    for (auto& s : Settings())
      out += "| `" + s.name + "` | " + s.control + " | " + Markdown(AllowedValues(s)) + " |\n";
  } else if (block == "options") {
    out += "| option | what |\n|---|---|\n";
    for (auto& o : Options())
      out += "| `" + Markdown(o.name + (o.argument.empty() ? "" : " " + o.argument)) + "` | " +
             Markdown(o.help) + " |\n";
  } else if (block == "fields") {
    out += "| field | JSON | what |\n|---|---|---|\n";
    for (auto& f : StatusFieldInfo())
      out += "| `" + f.name + "` | " + f.json + " | " + Markdown(f.what) + " |\n";
  }
  return out;
}

// The markers sit in troff comments (".\" ") for the manual page and in HTML comments for the
// guide, so neither reader shows them.
std::string WithGeneratedBlocks(const std::string& document, bool man) {
  const std::string open = man ? ".\\\" " : "<!-- ";
  const std::string close = man ? "" : " -->";
  std::string out;
  std::istringstream in(document);
  std::string line;
  // Empty while copying. While a block is being replaced, it holds the block's name, and that name
  // is used to recognise the matching END line.
  std::string skipping;  // the block whose old lines are being left out
  while (std::getline(in, line)) {
    // While skipping, the old generated lines are dropped up to the matching END line, which is
    // kept; a BEGIN with no matching END leaves out every line after it.
    if (!skipping.empty()) {
      if (line == open + "END GENERATED " + skipping + close) {
        out += line + "\n";
        skipping.clear();
      }
      continue;
    }
    // Every line outside a block, BEGIN lines included, is copied with a newline after it, so the
    // output ends with a newline even when the input does not.
    out += line + "\n";
    const std::string begin = open + "BEGIN GENERATED ";
    // The size check keeps the substring length from going negative. The name is whatever lies
    // between the marker and close: "<!-- BEGIN GENERATED options -->" gives "options", whose
    // fresh table is written straight after the BEGIN line.
    if (line.rfind(begin, 0) == 0 && line.size() >= begin.size() + close.size()) {
      skipping = line.substr(begin.size(), line.size() - begin.size() - close.size());
      out += man ? ManBlock(skipping) : GuideBlock(skipping);
    }
  }
  return out;
}

}  // namespace dorv::cli
