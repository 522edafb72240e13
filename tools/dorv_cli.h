#pragma once
// What the command line's commands share: finding the port, running the
// window's forms headless on it, waiting for an exchange to end as the
// window's session signals it, and printing the logger's status.
#include <chrono>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/main_window.h"
#include "link/logger_status.h"
#include "platform/registry.h"

namespace dorv::cli {

using platform::SerialDeviceInfo;

// The command line as parsed: the command, its words and its options.
struct Invocation {
  std::string command;
  std::vector<std::string> words;  // arguments that are no option
  std::string port, out;
  std::string serial;  // history --serial: only that logger's
  bool json = false, all = false;
  bool force = false;             // download, burst: replace a file that exists
  int count = -1;                 // monitor --count; -1: until interrupted
  std::string format = "legacy";  // download --format: legacy (保存) or export
  bool clock = false;             // info --clock
  // analyze, report: the options as given (checked by the command).
  std::optional<std::string> threshold, gap, activationEnergy, temperature, limits;
  std::string summary;  // analyze --summary
};

// Prints why and a pointer to --help to standard error (the usage when no
// why is given); returns 2.
int Usage(const std::string& why);
// Prints why to standard error; returns 1.
int Failure(const std::string& why);

// The loggers and converters found; false (code 1, said why) when the
// runtime directory cannot be used.
bool FindPorts(std::vector<SerialDeviceInfo>& found, int& code);
// Only the loggers among them.
bool FindLoggers(std::vector<SerialDeviceInfo>& loggers, int& code);
std::string Kind(const SerialDeviceInfo& d);
// The one port a command serves: the one named by --port, else the one
// logger found. Sets code (1 nothing there, 2 more than one) when none.
bool ChoosePort(const std::string& wanted, SerialDeviceInfo& chosen, int& code);

// Runs the window's forms headless on one port: the port search sees only
// that port, the window connects as it does on its own, then work runs.
int WithConnectedForms(const SerialDeviceInfo& port, const std::function<int(app::TForm1&)>& work);
// ChoosePort, then WithConnectedForms.
int OnChosenLogger(const std::string& wanted,
                   const std::function<int(const SerialDeviceInfo&, app::TForm1&)>& work);

// Runs the event loop until the exchange under way (if one is) has ended, as
// the window's session says; its outcome, or nothing when it has not ended
// within the limit. With no exchange under way: the last one's outcome.
std::optional<link::ExchangeOutcome> WaitForExchange(
    app::TForm1& f, std::chrono::milliseconds limit = std::chrono::seconds(20));
// The same, true when it ended as the logger's answers ended it.
bool ExchangeCompleted(app::TForm1& f);
// Reads the logger's status anew as the window's connect button does, and
// waits for it. False when the logger does not answer.
bool ReadStatusAgain(app::TForm1& f);

// One item of what the command line prints: its name, its text as the
// window shows it (UTF-8), and its value for --json (numbers as numbers,
// switches as booleans, null for a number the logger did not give).
struct Field {
  std::string name;
  std::string text;
  nlohmann::ordered_json value;
};
using Fields = std::vector<Field>;
// The port and the logger's status.
Fields StatusFields(const SerialDeviceInfo& port, const link::LoggerStatus& status);
// "name: text" lines, or one JSON object.
void PrintFields(const Fields& fields, bool json);

std::string Trimmed(const std::string& s);

// "the logger was disconnected from COM23 (/dev/ttyUSB0); " when the window
// lost the logger's device during the last exchange (it shows the logger as
// not connected then), else "".
std::string DisconnectedText(const SerialDeviceInfo& port, const link::LoggerStatus& status);

// The messages the window has shown since the last call, forgotten then.
std::vector<std::string> TakeMessages();

// "COM7  1200/2000 records  410 rec/s  2 s left": a transfer under way.
std::string ProgressText(const std::string& port, int done, int total, double seconds,
                         const char* unit = "records");

// Where a transfer's progress goes: the --all parent's pipe (its descriptor
// in DORV_PROGRESS_FD), else standard error when that is a terminal.
class Progress {
 public:
  Progress();
  void Report(const std::string& port, int done, int total, double seconds,
              const char* unit = "records");
  void Clear();
  // The line of a finished file: to the parent, which shows it in its place,
  // else to standard output (to standard error when the data itself went to
  // standard output).
  void Done(const std::string& line, bool toStandardError = false);

 private:
  int fd_ = -1;
  bool terminal_ = false;
  bool shown_ = false;
};

// The commands.
int List(const Invocation& inv);
int Info(const Invocation& inv);
int Download(const Invocation& inv);
int Set(const Invocation& inv);
int Recording(const Invocation& inv);  // start, stop
int Reserve(const Invocation& inv);
int Monitor(const Invocation& inv);
int Burst(const Invocation& inv);
// The downloads and bursts kept in the user's data folder (dorv_history.cpp).
int History(const Invocation& inv);
int Analyze(const Invocation& inv);
int Report(const Invocation& inv);

}  // namespace dorv::cli
