#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <map>
#include <nlohmann/json.hpp>

#include "app/program.h"
#include "core/text.h"
#include "platform/runtime_dir.h"
#include "tools/dorv_cli.h"
#include "tools/dorv_commands.h"
#include "tools/dorv_output.h"
#include "tools/dorv_values.h"
#include "ui/application.h"
#include "ui/headless_modals.h"

namespace dorv::cli {

using namespace std::chrono_literals;

int Usage(const std::string& why) {
  // The reason in one line; the whole usage only when nothing was asked.
  if (why.empty())
    std::cerr << UsageText();
  else
    std::cerr << "dorv: " << why << "\nTry 'dorv --help' for the usage.\n";
  return 2;
}

int Failure(const std::string& why) {
  std::cerr << "dorv: " << why << "\n";
  return 1;
}

bool FindPorts(std::vector<SerialDeviceInfo>& found, int& code) {
  // The runtime directory holds the simulated loggers' registrations: one
  // that cannot be used is said, rather than taken for an empty list.
  try {
    platform::RuntimeDir();
  } catch (const std::exception& e) {
    code = Failure(std::string("runtime directory: ") + e.what());
    return false;
  }
  found.clear();
  for (auto& d : platform::ListSerialDevices())
    if (platform::SerialDeviceKind(d.identity) != "other") found.push_back(d);
  return true;
}

bool FindLoggers(std::vector<SerialDeviceInfo>& loggers, int& code) {
  std::vector<SerialDeviceInfo> ports;
  if (!FindPorts(ports, code)) return false;
  loggers.clear();
  for (auto& d : ports)
    if (Kind(d) == "logger") loggers.push_back(d);
  return true;
}

std::string Kind(const SerialDeviceInfo& d) {
  return platform::SerialDeviceKind(d.identity);
}

bool ChoosePort(const std::string& wanted, SerialDeviceInfo& chosen, int& code) {
  // A command for one given port searches for that port alone, from the
  // start: the other ports' registrations are none of its business (and a
  // download per logger would read all of them, again and again).
  if (!wanted.empty()) platform::RestrictSerialDevices(wanted);
  std::vector<SerialDeviceInfo> ports;
  if (!FindPorts(ports, code)) return false;
  if (!wanted.empty()) {
    for (auto& d : ports)
      if (platform::SerialDeviceMatches(d, wanted)) {
        chosen = d;
        return true;
      }
    code = Failure("no logger or converter on port " + Printable(wanted));
    return false;
  }
  std::vector<SerialDeviceInfo> loggers;
  for (auto& d : ports)
    if (Kind(d) == "logger") loggers.push_back(d);
  if (loggers.empty()) {
    code = Failure("no logger found");
    return false;
  }
  if (loggers.size() > 1) {
    std::string names;
    for (auto& d : loggers) names += "\n  " + d.portName + "  " + Printable(d.device);
    code = Usage("more than one logger found; choose one with --port:" + names);
    return false;
  }
  chosen = loggers.front();
  return true;
}

// How long the forms may take to connect.
constexpr auto kConnectLimit = 15s;

int WithConnectedForms(const SerialDeviceInfo& port, const std::function<int(app::TForm1&)>& work) {
  platform::RestrictSerialDevices(port.portName);
  app::ProgramHooks hooks;
  hooks.singleInstance = false;
  hooks.run = [&](ui::TApplication& app) {
    auto& modals = static_cast<ui::HeadlessModals&>(app.Modals());
    modals.SetAnswerDelay(0ms);
    auto& form = *app::Form1;
    link::LoggerSession& session = form.Session;
    // A generic converter is a logger's port only while FTDI is ticked.
    if (Kind(port) == "converter" && !form.CheckBox1->Checked()) form.CheckBox1->UserClick();
    // Connected once the logger answered, its status came (the window asks
    // again when the connection's answers were out of step, as behind a
    // burst left running) and the exchange has ended (its last owed answer
    // read); or failed when the port could not be opened (in use, no
    // permission): the window would only try again at every tick.
    std::optional<link::ExchangeOutcome> failed;
    const int watch = session.OnExchangeEnd([&](const link::ExchangeOutcome& o) {
      if (o.how == link::ExchangeEnd::kFailed && !session.Status().connected) failed = o;
    });
    bool connected = app.Loop().RunUntil(
        [&] {
          return failed || (session.Status().connected && session.Status().reported &&
                            !session.ExchangeRunning() && session.ExchangesEnded() > 0);
        },
        kConnectLimit);
    session.Remove(watch);
    if (!connected || !session.Status().connected || !session.Status().reported) {
      std::string why = port.portName + " (" + port.device + "): no connection to the logger";
      if (session.Status().connected) why += " (it answered, but sent no status)";
      for (auto& m : modals.Messages()) why += "\n  " + m;
      return Failure(why);
    }
    // What the window said while connecting (a count it doubts) is passed on.
    for (auto& m : TakeMessages()) std::cerr << "dorv: " << port.portName << ": " << m << "\n";
    // What a handler raises is a failure of the command (the program's own
    // exception display would end it with status 0).
    try {
      return work(form);
    } catch (const std::exception& e) {
      return Failure(port.portName + ": " + e.what());
    }
  };
  return app::RunProgram(hooks);
}

int OnChosenLogger(const std::string& wanted,
                   const std::function<int(const SerialDeviceInfo&, app::TForm1&)>& work) {
  SerialDeviceInfo port;
  int code = 0;
  if (!ChoosePort(wanted, port, code)) return code;
  return WithConnectedForms(port, [&](app::TForm1& f) { return work(port, f); });
}

std::optional<link::ExchangeOutcome> WaitForExchange(app::TForm1& f,
                                                     std::chrono::milliseconds limit) {
  link::LoggerSession& session = f.Session;
  if (!session.ExchangeRunning()) return session.LastOutcome();
  std::optional<link::ExchangeOutcome> outcome;
  const int watch = session.OnExchangeEnd([&](const link::ExchangeOutcome& o) { outcome = o; });
  ui::Application()->Loop().RunUntil([&] { return outcome.has_value(); }, limit);
  session.Remove(watch);
  return outcome;
}

bool ExchangeCompleted(app::TForm1& f) {
  auto outcome = WaitForExchange(f);
  return outcome && outcome->how == link::ExchangeEnd::kCompleted;
}

bool ReadStatusAgain(app::TForm1& f) {
  if (!ExchangeCompleted(f)) return false;
  f.Button4->UserClick();
  return ExchangeCompleted(f) && f.Session.Status().connected;
}

std::string Trimmed(const std::string& s) {
  size_t a = s.find_first_not_of(' '), b = s.find_last_not_of(' ');
  return a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
}

std::string DisconnectedText(const SerialDeviceInfo& port, const link::LoggerStatus& status) {
  if (status.connected) return "";
  return "the logger was disconnected from " + port.portName + " (" + port.device + "); ";
}

namespace {

Field Text(const std::string& name, const std::string& text) {
  return {name, text, text};
}

Field Number(const std::string& name, const link::ShownNumber& n) {
  return {name, Trimmed(n.text), n.value ? nlohmann::ordered_json(*n.value) : nullptr};
}

Field Switch(const std::string& name, bool on) {
  return {name, on ? "on" : "off", on};
}

}  // namespace

Fields StatusFields(const SerialDeviceInfo& port, const link::LoggerStatus& s) {
  return {
      Text("port", port.portName),
      Text("device", port.device),
      {"serial", Printable(platform::UsbSerialNumber(port.identity)),
       platform::UsbSerialNumber(port.identity)},
      Text("model", s.model),
      Number("unit", s.unit),
      Number("year", s.year),
      Text("interval", s.interval),
      Text("sampling", s.sampling),
      Number("threshold", s.threshold),
      Number("records", s.records),
      Text("mode", s.mode),
      Text("reserved_start", s.reservation),
      {"counts_per_g", std::to_string(s.countsPerG), s.countsPerG},
      Switch("detection", s.detection),
      Switch("buzzer", s.buzzer),
      Number("wait", s.wait),
      Number("hazard", s.hazard),
      Switch("gravity", s.gravity),
      Switch("endless", s.endless),
      Switch("100hz", s.hundredHz),
      Number("display", s.display),
      Number("df", s.df),
      Number("low-temp", s.lowTemperature),
  };
}

void PrintFields(const Fields& fields, bool json) {
  if (json) {
    nlohmann::ordered_json obj = nlohmann::ordered_json::object();
    for (auto& f : fields) obj[f.name] = f.value;
    std::cout << obj.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) << "\n";
  } else {
    for (auto& f : fields) std::cout << f.name << ": " << f.text << "\n";
  }
}

std::vector<std::string> TakeMessages() {
  auto& modals = static_cast<ui::HeadlessModals&>(ui::Application()->Modals());
  std::vector<std::string> out = modals.Messages();
  modals.Clear();
  return out;
}

std::string ProgressText(const std::string& port, int done, int total, double seconds,
                         const char* unit) {
  char text[160];
  double rate = seconds > 0.2 ? done / seconds : 0;
  const std::string rateUnit = std::string(unit) == "records" ? "rec" : unit;
  if (rate > 0 && total > done)
    std::snprintf(text, sizeof text, "%-7s %7d/%d %s  %5.0f %s/s  %4.0f s left", port.c_str(), done,
                  total, unit, rate, rateUnit.c_str(), (total - done) / rate);
  else
    std::snprintf(text, sizeof text, "%-7s %7d/%d %s", port.c_str(), done, total, unit);
  return text;
}

Progress::Progress() {
  if (const char* e = std::getenv("DORV_PROGRESS_FD"))
    fd_ = std::atoi(e);
  else
    terminal_ = isatty(2) != 0;
}

void Progress::Report(const std::string& port, int done, int total, double seconds,
                      const char* unit) {
  if (fd_ >= 0) {
    std::string line = port + " " + std::to_string(done) + " " + std::to_string(total) + "\n";
    (void)!write(fd_, line.data(), line.size());
  } else if (terminal_) {
    std::cerr << "\r" << ProgressText(port, done, total, seconds, unit) << "\x1b[K" << std::flush;
    shown_ = true;
  }
}

void Progress::Clear() {
  if (shown_) std::cerr << "\r\x1b[K" << std::flush;
  shown_ = false;
}

void Progress::Done(const std::string& line, bool toStandardError) {
  if (fd_ >= 0) {
    std::string text = "= " + line + "\n";
    (void)!write(fd_, text.data(), text.size());
  } else {
    (toStandardError ? std::cerr : std::cout) << line << "\n";
  }
}

}  // namespace dorv::cli
