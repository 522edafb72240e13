// The live commands: monitor (the window's モニタ, one line per answer) and
// burst (its 5ms button, saved as 保存 saves it).
#include <signal.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <nlohmann/json.hpp>
#include <optional>

#include "core/text.h"
#include "files/csv_file.h"
#include "files/export_csv.h"
#include "tools/dorv_cli.h"
#include "tools/dorv_output.h"
#include "tools/dorv_values.h"
#include "ui/application.h"
#include "ui/headless_modals.h"

namespace dorv::cli {

using namespace std::chrono_literals;

namespace {

volatile std::sig_atomic_t interrupted = 0;

void OnInterrupt(int) {
  interrupted = 1;
}

// SIGINT and SIGTERM end the monitor at the next tick (at most 300 ms
// later), with the window's monitoring switched off as its button does.
void CatchInterrupts() {
  struct sigaction sa {};
  sa.sa_handler = OnInterrupt;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGTERM, &sa, nullptr);
}

// The window's "yyyy/mm/dd hh:mm:ss" as ISO 8601 with the PC's UTC offset
// then ("2025-01-02T09:30:15+09:00"); the text itself when it is no such time.
std::string MonitorTime(const std::string& shown) {
  int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
  char tail = 0;
  if (std::sscanf(shown.c_str(), "%d/%d/%d %d:%d:%d%c", &y, &mo, &d, &h, &mi, &s, &tail) != 6)
    return shown;
  return core::Format("%04d-%02d-%02dT%02d:%02d:%02d", y, mo, d, h, mi, s) +
         files::FormatUtcOffset(files::LocalUtcOffset(y, mo, d, h, mi, s));
}

// One line of the live values of the last monitor answer.
void PrintLiveValues(app::TForm1& f, bool json) {
  const link::LoggerStatus& s = f.Session.Status();
  const std::string x = Trimmed(s.liveX.text), y = Trimmed(s.liveY.text), z = Trimmed(s.liveZ.text);
  const std::string t = core::Trim(s.liveTemperature + "C");
  if (json) {
    auto number = [](const link::ShownNumber& n) -> nlohmann::json {
      if (n.value) return *n.value;
      return nullptr;
    };
    const std::string digits = core::Trim(s.liveTemperature);
    char* end = nullptr;
    double temp = std::strtod(digits.c_str(), &end);
    nlohmann::ordered_json line = {{"time", MonitorTime(f.NowText)},
                                   {"x", number(s.liveX)},
                                   {"y", number(s.liveY)},
                                   {"z", number(s.liveZ)},
                                   {"temperature", nullptr}};
    if (!digits.empty() && end && *end == '\0') line["temperature"] = temp;
    std::cout << line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) << std::endl;
  } else {
    std::cout << f.NowText << " X=" << x << " Y=" << y << " Z=" << z << " T=" << t << std::endl;
  }
}

}  // namespace

int Monitor(const Invocation& inv) {
  return OnChosenLogger(inv.port, [&](const SerialDeviceInfo& port, app::TForm1& f) {
    CatchInterrupts();
    auto& loop = ui::Application()->Loop();
    link::LoggerSession& session = f.Session;
    f.Button10->UserClick();  // monitoring on: a value request every 300 ms tick
    // A line per monitor answer: each request is an exchange, which ends at
    // the answer's prompt once its values are in the status.
    int printed = 0;
    bool fresh = false, lost = false, done = false;
    const int values = session.OnStatusChange([&](const link::LoggerStatus&) { fresh = true; });
    const int ends = session.OnExchangeEnd([&](const link::ExchangeOutcome& o) {
      // A request the reply watchdog ended has no new values.
      if (o.how == link::ExchangeEnd::kCutByWatchdog) lost = done = true;
      if (done || !fresh || o.how != link::ExchangeEnd::kCompleted) return;
      fresh = false;
      PrintLiveValues(f, inv.json);
      ++printed;
      done = inv.count > 0 && printed >= inv.count;
    });
    // The tick switches monitoring off when the logger's port is gone.
    auto finished = [&] {
      if (!session.Status().connected) lost = true;
      return interrupted || done || lost;
    };
    while (!loop.RunUntil(finished, 1h)) {
    }
    session.Remove(values);
    session.Remove(ends);
    if (f.Monitoring == 1) f.Button10->UserClick();
    if (lost) {
      std::string why = DisconnectedText(port, f.Session.Status());
      if (why.empty()) why = "the logger stopped answering";
      if (why.ends_with("; ")) why.resize(why.size() - 2);
      for (auto& m : TakeMessages()) why += "\n  " + m;
      return Failure(port.portName + ": " + why);
    }
    return 0;
  });
}

int Burst(const Invocation& inv) {
  int seconds = 0;
  std::string error;
  if (!ParseBurstSeconds(inv.words[0], seconds, error)) return Usage(error);
  if (inv.out.empty()) return Usage("burst needs -o FILE");
  // Where the file goes is settled before the logger is touched.
  Output output;
  int code = 0;
  if (!CheckOutput(inv.out, inv.force, false, output, error, code))
    return code == 2 ? Usage("burst: " + error) : Failure(error);
  return OnChosenLogger(inv.port, [&](const SerialDeviceInfo& port, app::TForm1& f) {
    auto& app = *ui::Application();
    auto& modals = static_cast<ui::HeadlessModals&>(app.Modals());
    // The value request's answer (the temperature of the document's second
    // line) comes while the duration prompt is open, as a person would
    // take a moment to type the seconds.
    modals.SetAnswerDelay(500ms);
    modals.QueueAnswer(std::to_string(seconds));
    f.Button40->UserClick();
    modals.SetAnswerDelay(0ms);
    if (f.FastRowIndex == 0) return Failure(port.portName + ": the window started no burst");
    const int rows = seconds * 200;
    Progress progress;
    const auto start = std::chrono::steady_clock::now();
    link::LoggerSession& session = f.Session;
    std::optional<link::ExchangeOutcome> outcome;
    const int watch = session.OnExchangeEnd([&](const link::ExchangeOutcome& o) { outcome = o; });
    // Progress while the rows come, a quarter of a second apart.
    while (!outcome &&
           std::chrono::steady_clock::now() - start < std::chrono::seconds(seconds) + 30s) {
      app.Loop().RunUntil([&] { return outcome.has_value(); }, 250ms);
      progress.Report(
          port.portName, std::max(f.FastRowIndex - 1, 0), rows,
          std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), "rows");
    }
    session.Remove(watch);
    progress.Clear();
    if (!outcome) return Failure(port.portName + ": the burst did not end");
    std::string notes;
    for (auto& m : TakeMessages()) notes += "\n  " + m;
    // The document: start line, value line, rows 1 to rows - 1, end line.
    // A burst the reply watchdog ended is a failure, not a shorter file.
    const int got = f.Memo1->Count() - 3;
    if (got != rows - 1)
      return Failure(port.portName + ": " + DisconnectedText(port, f.Session.Status()) +
                     "burst incomplete: " + std::to_string(got < 0 ? 0 : got) + " of " +
                     std::to_string(rows - 1) + " rows" + notes);
    if (!notes.empty()) std::cerr << "dorv: " << port.portName << ":" << notes << "\n";
    const std::string defaultName = DefaultDataName(platform::UsbSerialNumber(port.identity),
                                                    port.portName, TimeStamp(), "-burst");
    try {
      if (output.kind == Output::Kind::kFile || output.kind == Output::Kind::kFolder)
        files::SaveLines(output.File(defaultName), f.Memo1->Lines(),
                         output.replace ? files::Existing::kReplace : files::Existing::kKeep);
      else
        WriteThrough(output, files::JoinLines(f.Memo1->Lines()));
    } catch (const std::exception& e) {
      return Failure(e.what());
    }
    progress.Done(port.portName + "\t" + Printable(output.Name(defaultName)) + "\t" +
                      std::to_string(rows - 1) + " rows",
                  output.IsStandardOutput());
    return 0;
  });
}

}  // namespace dorv::cli
