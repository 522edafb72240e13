// dorv: the command line of the utility. It finds loggers with the window's
// port search and runs the window's own forms headless in this process for
// every exchange, so that what it reads and saves is what the window would.
// Here: the command line's parsing, list, info and download; the commands
// that change the logger are in dorv_change.cpp, monitor and burst in
// dorv_live.cpp.
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <iostream>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "analysis/clock_offset.h"
#include "core/datetime.h"
#include "core/text.h"
#include "dorv_version.h"
#include "files/csv_file.h"
#include "files/export_csv.h"
#include "link/logger_status.h"
#include "platform/local_time.h"
#include "tools/dorv_cli.h"
#include "tools/dorv_commands.h"
#include "tools/dorv_output.h"
#include "ui/application.h"
#include "ui/headless_modals.h"

extern char** environ;

namespace dorv::cli {

using namespace std::chrono_literals;

// A download at most (the reply watchdog ends an exchange the logger stops
// answering long before).
constexpr auto kDownloadLimit = 30min;

int List(const Invocation& inv) {
  std::vector<SerialDeviceInfo> ports;
  int code = 0;
  if (!FindPorts(ports, code)) return code;
  if (inv.json) {
    auto arr = nlohmann::ordered_json::array();
    for (auto& d : ports)
      arr.push_back({{"port", d.portName},
                     {"device", d.device},
                     {"serial", dorv::platform::UsbSerialNumber(d.identity)},
                     {"identity", d.identity},
                     {"kind", Kind(d)},
                     {"simulated", d.registered}});
    std::cout << arr.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) << "\n";
    return 0;
  }
  // A serial number is the device's word: its control characters are
  // written as \xHH rather than sent to the terminal.
  for (auto& d : ports)
    std::cout << d.portName << "\t" << Printable(d.device) << "\t"
              << Printable(dorv::platform::UsbSerialNumber(d.identity)) << "\t" << Kind(d) << "\n";
  return 0;
}

int Info(const Invocation& inv) {
  return OnChosenLogger(inv.port, [&](const SerialDeviceInfo& port, app::TForm1& f) {
    Fields fields = StatusFields(port, f.Session.Status());
    if (inv.clock) {
      // The time request of the window's 予約日時 label; the window measures
      // the offset against the PC's clock as the answer comes.
      f.Label26->UserDblClick();
      if (!ExchangeCompleted(f))
        return Failure(port.portName + ": the logger did not answer the time request");
      const link::LoggerStatus& st = f.Session.Status();
      const std::string pc = core::FormatYmdHms(ui::Application()->Now());
      fields.push_back({"clock", st.clock, st.clock});
      fields.push_back({"pc_clock", pc, pc});
      if (st.clockOffsetS)
        fields.push_back(
            {"clock_offset_s", analysis::ClockOffsetText(*st.clockOffsetS), *st.clockOffsetS});
      else
        fields.push_back({"clock_offset_s", "the logger's answer holds no time", nullptr});
    }
    PrintFields(fields, inv.json);
    return 0;
  });
}

namespace {

// The year the logger's records start in, when it is one of four digits:
// the records are dated from it, and any other would date them wrongly (or
// not at all, once the year passes 9999).
bool DatableYear(const link::LoggerStatus& status) {
  return status.year.value && *status.year.value >= 1000 && *status.year.value <= 9999 &&
         Trimmed(status.year.text).size() == 4;
}

int DownloadOne(const Invocation& inv) {
  const bool exported = inv.format == "export";
  // Where the file goes is settled before any logger is touched.
  Output output;
  std::string why;
  int code = 0;
  if (!CheckOutput(inv.out, inv.force, exported, output, why, code))
    return code == 2 ? Usage("download: " + why) : Failure(why);
  SerialDeviceInfo port;
  if (!ChoosePort(inv.port, port, code)) return code;
  const std::string stamp = TimeStamp();
  return WithConnectedForms(port, [&](dorv::app::TForm1& f) {
    auto& app = *dorv::ui::Application();
    auto& modals = static_cast<dorv::ui::HeadlessModals&>(app.Modals());
    if (!f.Button30->Enabled() || !f.Button30->Visible())
      return Failure(port.portName + ": the window offers no download now");
    link::LoggerSession& session = f.Session;
    const link::LoggerStatus& status = session.Status();
    if (!DatableYear(status))
      return Failure(port.portName + ": the logger reports the year \"" +
                     Printable(Trimmed(status.year.text)) +
                     "\", not a year of four digits; its records cannot be dated, nothing is "
                     "downloaded");
    // The count the logger announced at connecting; the download counts
    // anew, and may bring more (the logger went on recording).
    const int announced = status.records.value.value_or(0);
    std::optional<link::ExchangeOutcome> outcome;
    const int watch = session.OnExchangeEnd([&](const link::ExchangeOutcome& o) { outcome = o; });
    f.Button30->UserClick();
    if (f.Downloading != 1) {
      std::string why = port.portName + ": the window started no download";
      for (auto& m : modals.Messages()) why += "\n  " + m;
      session.Remove(watch);
      return Failure(why);
    }
    Progress progress;
    const auto start = std::chrono::steady_clock::now();
    // Progress while the records come, a quarter of a second apart.
    while (!outcome && std::chrono::steady_clock::now() - start < kDownloadLimit) {
      app.Loop().RunUntil([&] { return outcome.has_value(); }, 250ms);
      progress.Report(
          port.portName, f.DataCount, announced,
          std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    session.Remove(watch);
    progress.Clear();
    if (!outcome) return Failure(port.portName + ": the download did not end");
    // What the logger announced must have arrived, to the logger's closing
    // prompt; a download the reply watchdog or a lost line ended, or one
    // whose records did not all fit, is a failure, not a shorter file.
    const std::string lost = DisconnectedText(port, status);
    std::string notes;
    for (auto& m : modals.Messages()) notes += "\n  " + m;
    const std::string counted = std::to_string(f.RecordCount) + " of " +
                                std::to_string(std::max(announced, f.RecordCount)) + " records";
    if (!lost.empty() || outcome->how != link::ExchangeEnd::kCompleted || f.RecordCount < announced)
      return Failure(port.portName + ": " + lost + "download incomplete: " + counted + notes);
    if (f.DroppedRecords > 0)
      return Failure(port.portName + ": download incomplete: " + std::to_string(f.DroppedRecords) +
                     " records beyond the " + std::to_string(f.RecordCount) + " the window holds" +
                     notes);
    // Every record must be in the file, dated: one the document cannot be
    // read back from (its year ran past 9999) is a failure too.
    // (Read at the download's end for its kept copy; not read again.)
    const int dated = f.DocumentSampleCount();
    if (dated != f.RecordCount)
      return Failure(port.portName + ": " + std::to_string(f.RecordCount - dated) + " of " +
                     std::to_string(f.RecordCount) +
                     " records cannot be dated (their year is not four digits); nothing is "
                     "saved" +
                     notes);
    if (!notes.empty()) std::cerr << "dorv: " << port.portName << ":" << notes << "\n";
    const std::string defaultName = DefaultDataName(
        platform::UsbSerialNumber(port.identity), port.portName, stamp, exported ? "-export" : "");
    const std::string file = output.File(defaultName);
    const auto existing =
        output.replace ? dorv::files::Existing::kReplace : dorv::files::Existing::kKeep;
    try {
      if (exported)
        dorv::files::WriteExport(file, f.DocumentRecording(), dorv::files::LocalUtcOffset,
                                 existing);
      else if (output.kind == Output::Kind::kFile || output.kind == Output::Kind::kFolder)
        dorv::files::SaveLines(file, f.Memo1->Lines(), existing);
      else
        WriteThrough(output, dorv::files::JoinLines(f.Memo1->Lines()));
    } catch (const std::exception& e) {
      return Failure(e.what());
    }
    progress.Done(port.portName + "\t" + Printable(output.Name(defaultName)) + "\t" +
                      std::to_string(f.RecordCount) + " records",
                  output.IsStandardOutput());
    return 0;
  });
}

// Every logger at once: one child process per logger, each a "download
// --port" of its own, so that a logger that fails stops nobody else.
int DownloadAll(const Invocation& inv) {
  const std::string& dir = inv.out;
  struct stat st {};
  if (stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
    return Failure(dir + ": not a folder (download --all saves one file per logger into it)");
  std::vector<SerialDeviceInfo> loggers;
  int code = 0;
  if (!FindLoggers(loggers, code)) return code;
  if (loggers.empty()) return Failure("no logger found");
  const std::string stamp = TimeStamp();
  // File names from the serial numbers, made safe: a serial number is the
  // device's word, and may hold anything.
  std::map<std::string, int> names;
  for (auto& d : loggers) ++names[SafeNamePart(dorv::platform::UsbSerialNumber(d.identity))];
  std::string self = "/proc/self/exe";
  char buf[4096];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n > 0) self.assign(buf, static_cast<size_t>(n));
  std::map<pid_t, std::string> children;
  int failed = 0;
  // The children report their progress and their finished files through a
  // pipe; this process draws a line per logger on a terminal, and otherwise
  // prints each finished file's line. So a child's success never depends on
  // this process's standard output, which may be gone (a reader that quit).
  const bool terminal = isatty(1) != 0;
  int pipeFds[2] = {-1, -1};
  if (pipe2(pipeFds, O_CLOEXEC) != 0) return Failure(std::string("pipe: ") + std::strerror(errno));
  std::vector<std::string> envStore;
  for (char** e = environ; *e; ++e)
    if (std::strncmp(*e, "DORV_PROGRESS_FD=", 17) != 0) envStore.push_back(*e);
  envStore.push_back("DORV_PROGRESS_FD=3");
  std::vector<char*> envp;
  for (auto& e : envStore) envp.push_back(e.data());
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 3);
  for (auto& d : loggers) {
    std::string name = SafeNamePart(dorv::platform::UsbSerialNumber(d.identity)) + "-" + stamp;
    // Two loggers with one serial number (simulated ones) keep files apart
    // by their port names.
    if (names[SafeNamePart(dorv::platform::UsbSerialNumber(d.identity))] > 1)
      name += "-" + d.portName;
    std::string file = dir + "/" + name + ".csv";
    std::vector<std::string> args{self, "download", "--port",   d.portName,
                                  "-o", file,       "--format", inv.format};
    if (inv.force) args.push_back("--force");
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawn(&pid, self.c_str(), &actions, nullptr, argv.data(), envp.data()) != 0) {
      std::cerr << "dorv: " << d.portName << ": cannot start a download\n";
      ++failed;
      continue;
    }
    children[pid] = d.portName;
  }
  posix_spawn_file_actions_destroy(&actions);
  close(pipeFds[1]);
  std::cout.flush();

  // The display: a line per logger, redrawn in place.
  std::vector<std::string> order;
  for (auto& [pid, port] : children) order.push_back(port);
  std::sort(order.begin(), order.end());
  std::map<std::string, std::string> lines;
  std::map<std::string, std::chrono::steady_clock::time_point> started;
  for (auto& port : order) {
    lines[port] = port + "  connecting";
    started[port] = std::chrono::steady_clock::now();
  }
  bool drawn = false;
  auto draw = [&] {
    if (!terminal) return;
    if (drawn) std::cout << "\x1b[" << order.size() << "A";
    for (auto& port : order) std::cout << "\r" << lines[port] << "\x1b[K\n";
    std::cout.flush();
    drawn = true;
  };
  std::string pending;
  // Takes in what the children reported; false when nothing came.
  auto readProgress = [&](int timeoutMs) {
    pollfd p{pipeFds[0], POLLIN, 0};
    if (poll(&p, 1, timeoutMs) <= 0) return false;
    char buf[4096];
    ssize_t n = read(pipeFds[0], buf, sizeof buf);
    if (n <= 0) return false;
    pending.append(buf, static_cast<size_t>(n));
    for (size_t nl; (nl = pending.find('\n')) != std::string::npos; pending.erase(0, nl + 1)) {
      std::string line = pending.substr(0, nl);
      if (line.rfind("= ", 0) == 0) {
        std::string done = line.substr(2);
        lines[done.substr(0, done.find('\t'))] = done;
        if (!terminal) std::cout << done << "\n" << std::flush;
        continue;
      }
      std::istringstream in(line);
      std::string port;
      int records = 0, total = 0;
      if (!(in >> port >> records >> total) || !lines.count(port)) continue;
      double seconds =
          std::chrono::duration<double>(std::chrono::steady_clock::now() - started[port]).count();
      lines[port] = ProgressText(port, records, total, seconds);
    }
    draw();
    return true;
  };
  draw();
  std::vector<std::string> failures;
  while (!children.empty()) {
    int status = 0;
    pid_t pid = waitpid(-1, &status, WNOHANG);
    if (pid < 0) break;
    if (pid == 0) {
      readProgress(200);
      continue;
    }
    auto it = children.find(pid);
    if (it == children.end()) continue;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      failures.push_back(it->second);
      lines[it->second] = it->second + "  failed";
      ++failed;
    }
    children.erase(it);
  }
  while (readProgress(0)) {
  }
  draw();
  close(pipeFds[0]);
  for (auto& port : failures) std::cerr << "dorv: " << port << ": failed\n";
  return failed > 0 ? 1 : 0;
}

}  // namespace

int Download(const Invocation& inv) {
  if (!inv.all) return DownloadOne(inv);
  if (!inv.port.empty()) return Usage("download: --all and --port exclude each other");
  if (inv.out.empty()) return Usage("download --all needs -o DIR");
  return DownloadAll(inv);
}

}  // namespace dorv::cli

namespace {

using dorv::cli::Invocation;

int ListCommand(const Invocation& inv) {
  return dorv::cli::List(inv);
}

// What runs each command of the table (tools/dorv_commands.h).
const std::map<std::string, int (*)(const Invocation&)> kRun = {
    {"list", ListCommand},
    {"info", dorv::cli::Info},
    {"download", dorv::cli::Download},
    {"set", dorv::cli::Set},
    {"start", dorv::cli::Recording},
    {"stop", dorv::cli::Recording},
    {"reserve", dorv::cli::Reserve},
    {"monitor", dorv::cli::Monitor},
    {"burst", dorv::cli::Burst},
    {"history", dorv::cli::History},
    {"analyze", dorv::cli::Analyze},
    {"report", dorv::cli::Report},
};

// What went to standard output must have arrived: a full disk, a closed
// pipe or a device that refuses is a failure of the command, said as such.
int FinishStandardOutput(int status) {
  errno = 0;
  const bool failed = std::fflush(stdout) != 0 || std::ferror(stdout) || !std::cout;
  if (!failed) return status;
  const int err = errno;
  std::cerr << "dorv: standard output: " << (err ? std::strerror(err) : "write error") << "\n";
  return status == 0 ? 1 : status;
}

int Run(int argc, char** argv) {
  using dorv::cli::Usage;
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty()) return Usage("");
  if (args[0] == "--help") {
    std::cout << dorv::cli::UsageText();
    return 0;
  }
  if (args[0] == "--version") {
    std::cout << "dorv " << DORV_VERSION << "\n";
    return 0;
  }
  Invocation inv;
  inv.command = args[0];
  const dorv::cli::CommandInfo* command = dorv::cli::FindCommand(inv.command);
  auto run = kRun.find(inv.command);
  if (!command || run == kRun.end()) return Usage("unknown command " + inv.command);
  const dorv::cli::CommandInfo& c = *command;
  const std::string help = dorv::cli::CommandHelpText(inv.command);
  // A usage error: the reason in one line and where the usage is.
  auto unexpected = [&](const std::string& what) {
    std::cerr << "dorv: " << inv.command << ": " << what << "\nTry 'dorv " << inv.command
              << " --help' for its usage.\n";
    return 2;
  };
  // An option of the command given last, without its value.
  const std::map<std::string, std::pair<bool, const char*>> valueOf = {
      {"--port",
       {c.port, "a port is missing after --port (a port name such as COM7 or a device path)"}},
      {"-o",
       {c.out, c.all ? "a file or folder is missing after -o" : "a file is missing after -o"}},
      {"--format", {c.format, "legacy or export is missing after --format"}},
      {"--count", {c.count, "a number is missing after --count"}},
      {"--serial", {c.serial, "a USB serial number is missing after --serial"}},
  };
  bool portGiven = false;
  for (size_t i = 1; i < args.size(); ++i) {
    const std::string& a = args[i];
    const bool hasValue = i + 1 < args.size();
    if (a == "--help") {
      std::cout << help;
      return 0;
    }
    if (const auto v = valueOf.find(a); v != valueOf.end() && v->second.first && !hasValue)
      return unexpected(v->second.second);
    if (a == "--json" && c.json) {
      inv.json = true;
    } else if (a == "--port" && c.port && hasValue) {
      inv.port = args[++i];
      portGiven = true;
    } else if (a == "-o" && c.out && hasValue) {
      inv.out = args[++i];
    } else if (a == "--format" && c.format && hasValue) {
      inv.format = args[++i];
      if (inv.format != "legacy" && inv.format != "export")
        return unexpected("--format takes legacy or export, not \"" + inv.format + "\"");
    } else if (a == "--clock" && c.clock) {
      inv.clock = true;
    } else if (c.analysis && hasValue &&
               (a == "--threshold" || a == "--gap" || a == "--activation-energy" ||
                a == "--temperature" || a == "--limits")) {
      // The value is taken as it is ("-2:8" too); the command checks it.
      auto& value = a == "--threshold"           ? inv.threshold
                    : a == "--gap"               ? inv.gap
                    : a == "--activation-energy" ? inv.activationEnergy
                    : a == "--temperature"       ? inv.temperature
                                                 : inv.limits;
      value = args[++i];
    } else if (a == "--summary" && c.summaryFile && hasValue) {
      inv.summary = args[++i];
    } else if (a == "--serial" && c.serial && hasValue) {
      inv.serial = args[++i];
    } else if (a == "--all" && c.all) {
      inv.all = true;
    } else if (a == "--force" && c.force) {
      inv.force = true;
    } else if (a == "--count" && c.count && hasValue) {
      const std::string& n = args[++i];
      char* end = nullptr;
      long v = std::strtol(n.c_str(), &end, 10);
      if (n.empty() || *end != '\0' || v < 1 || v > 1000000)
        return unexpected("--count takes a number from 1 to 1000000, not \"" + n + "\"");
      inv.count = static_cast<int>(v);
    } else if (a.size() > 1 && a[0] == '-' && !(a[1] >= '0' && a[1] <= '9')) {
      return unexpected("unexpected " + a);
    } else if (inv.words.size() < c.words || c.more) {
      inv.words.push_back(a);
    } else {
      return unexpected("unexpected " + a);
    }
  }
  if (portGiven && inv.port.empty()) return Usage("--port needs a port name or device path");
  if (inv.words.size() < c.words) return unexpected("too few arguments");
  return run->second(inv);
}

}  // namespace

int main(int argc, char** argv) {
  // A reader that went away (a pipe to "head") is a write error to report,
  // not a signal that ends the program half-way, after a file was saved.
  std::signal(SIGPIPE, SIG_IGN);
  return FinishStandardOutput(Run(argc, argv));
}
