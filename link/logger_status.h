#pragma once
// The logger's status as data, and the course of the exchanges with it.
// The reply parser fills the status as it writes the main window's displays
// (the displays are views of it); the window says when each exchange ends and
// how. What is not a window (the command line, a test, the export) reads
// these and waits on their signals instead of reading captions. Everything
// here belongs to the user-interface thread: no locks.
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "link/recording.h"

namespace dorv::link {

// A number as a display shows it (" 03", "-25"), and its value when the
// text is one.
struct ShownNumber {
  std::string text;
  std::optional<int> value;
  static ShownNumber Of(const std::string& text);
  bool operator==(const ShownNumber&) const = default;
};

// What the logger reported last, as the displays show it. Before the logger
// has reported an item, it holds what the display shows at start.
struct LoggerStatus {
  bool connected = false;  // the logger answered its wake-up and is still found
  // A status answer has come since the logger last answered its wake-up
  // (its "@Y" line among it): until then the items are the displays' earlier
  // values, and the year is no year the logger gave.
  bool reported = false;

  // Identity and the counts per G of its model.
  std::string usbSerial;     // serial number of the USB converter the port search matched
  std::string model = "10";  // model code ("10", "20", "50", "00", "02")
  int countsPerG = 10;       // raw counts per 1 G the model code gives
  ShownNumber unit{"00", 0};
  ShownNumber year{"2000", 2000};  // the year the records start in

  // Recording settings.
  std::string interval = "10min";  // record interval ("1sec" .. "30min", "???")
  std::string sampling = "R";      // sampling period ("Real(32Hz)", "1msec" ...)
  bool millisecondDigit = false;   // the sampling stores a millisecond digit
  ShownNumber threshold{"00", 0};  // threshold code, tenths of a G
  bool detection = false;          // threshold-exceed detection
  bool buzzer = true;
  ShownNumber wait{"", std::nullopt};  // start wait (the wait option)

  // The option values ("@A"): three numbers and three switches, the
  // low-temperature correction ("@L") and the adjustment texts ("@F").
  ShownNumber hazard{"0", 0}, display{"0", 0}, df{"0", 0};
  bool gravity = false, endless = false, hundredHz = false;
  ShownNumber lowTemperature{"0", 0};
  std::string adjustX = "0", adjustY = "0", adjustZ = "0";

  // The records and the recording.
  ShownNumber records{"0", 0};  // the count the logger announced
  std::string capacity;         // what its count line says after the count
  std::string mode;             // recording mode: "Sleep" or "開始"
  std::string modeLine;         // the measurement-mode line's text
  // The reservation time the window will send ("mm/dd hh:mm"), and the
  // logger's answer to a time request (its clock and a reservation it waits
  // for), its lines joined by "; ".
  std::string reservation = "00/00 00:00";
  std::string clock;
  // The logger's clock less the PC's local time when that answer came, in
  // seconds; none until an answer held a time.
  std::optional<double> clockOffsetS;

  // The live values of the last monitor answer.
  ShownNumber liveX, liveY, liveZ;
  std::string liveTemperature;  // "23.11"

  bool operator==(const LoggerStatus&) const = default;
};

// The logger behind data downloaded now: model, unit number, USB serial
// number (empty while no logger is connected), record interval, threshold
// (its code, and in G by the model's counts per G), and the clock offset
// when a time request measured it.
RecordingLogger RecordingLoggerOf(const LoggerStatus& status);

// The threshold in G of a threshold code: the code counts the model's raw
// counts, as the axes do. Nothing when the code is no number or the counts
// per G are unknown.
std::optional<double> ThresholdInG(const std::string& code, int countsPerG);

// How an exchange ended.
enum class ExchangeEnd {
  kCompleted,      // at the logger's last prompt, or closed by the window
  kFailed,         // the window gave up on it (the message says why)
  kCutByWatchdog,  // the logger fell silent inside it
};

struct ExchangeOutcome {
  ExchangeEnd how = ExchangeEnd::kCompleted;
  std::string message;  // the window's message, empty when it showed none
};

// The status with a change signal, and the exchanges' begin and end.
class LoggerSession {
 public:
  using StatusFn = std::function<void(const LoggerStatus&)>;
  using EndFn = std::function<void(const ExchangeOutcome&)>;

  const LoggerStatus& Status() const { return status_; }
  // Changes the status; observers hear of it once the change is made.
  void Update(const std::function<void(LoggerStatus&)>& change);

  // An exchange runs from the port's opening until it is closed again.
  bool ExchangeRunning() const { return running_; }
  void ExchangeBegan() { running_ = true; }
  void ExchangeEnded(const ExchangeOutcome& outcome);
  // Exchanges ended so far, and how the last one did.
  int ExchangesEnded() const { return ended_; }
  const ExchangeOutcome& LastOutcome() const { return last_; }

  // Observers, until removed by the number they were given.
  int OnStatusChange(StatusFn fn);
  int OnExchangeEnd(EndFn fn);
  void Remove(int id);

 private:
  LoggerStatus status_;
  bool running_ = false;
  int ended_ = 0;
  ExchangeOutcome last_;
  int nextId_ = 1;
  std::map<int, StatusFn> statusObservers_;
  std::map<int, EndFn> endObservers_;
};

}  // namespace dorv::link
