#pragma once
// The main window (TForm1): its controls, its shared state and its handlers.
// The handlers live in app/main_window_<area>.cpp by the area of work they
// belong to; the controls are the design's (resources/forms/Form1.json).
#include <array>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/datetime.h"
#include "core/event_loop.h"
#include "dialogs/dialog_owner.h"
#include "dialogs/history_window.h"
#include "files/kept_downloads.h"
#include "forms/Form1_controls.h"
#include "link/fixed_text.h"
#include "link/logger_status.h"
#include "link/record_decoding.h"
#include "link/recording.h"
#include "platform/registry.h"
#include "serial/serial_port.h"
#include "ui/controls.h"
#include "ui/dialogs.h"
#include "ui/form.h"
#include "ui/zeroed_array.h"
#include "viewer/graph_source.h"

namespace dorv::app {

using core::TDateTime;

constexpr int kRecordCapacity = 72020;  // record lines and burst rows
constexpr int kFastRowWidth = 20;       // characters of a burst row, with its terminator

// The byte stream between the main window and the logger: what the receive
// handler reads and what the send side writes. The serial port's own stream
// unless a test puts a stand-in in its place.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  virtual bool CharReady() = 0;
  virtual char GetChar() = 0;
  virtual void PutString(const std::string& s) = 0;
};

// The logger's clock less the PC's (`pcNow`, local time) in seconds, from
// its answer to a time request; none when the answer holds no time.
std::optional<double> ClockOffsetOfAnswer(const std::string& answer, core::TDateTime pcNow);

// The main window. It is the graph window's source of data and the small
// dialogs' owner: they reach it through those interfaces, given to them at
// start-up (CreateForms).
class TForm1 : public ui::TForm,
               public designs::Form1Controls<TForm1>,
               public viewer::GraphSource,
               public dialogs::DialogOwner,
               public dialogs::HistoryOwner {
 public:
  TForm1();
  ~TForm1() override;
  void DoCreate() override { FormCreate(); }

  // ---- Creation (main_window.cpp), the periodic tick and connecting (main_window_tick.cpp) ----
  void FormCreate();
  void Timer1Timer();
  void Button4Click();   // connect
  void Button13Click();  // Device Manager

  // ---- Receive side (main_window_receive.cpp) ----
  void SerialPort1TriggerAvail(unsigned short count);

  // ---- Logger settings (main_window_settings.cpp) ----
  void ComboBox3Change();
  void ComboBox2Change();
  void Button17Click();
  void ComboBox1Change();
  void Button9Click();
  void CheckBox2Click();
  void ComboBox5Change();
  void Label19DblClick();
  void Button18Click();
  void Button19Click();
  void Button20Click();
  void Button21Click();
  void Button23Click();
  void Button24Click();
  void Button25Click();
  void Button31Click();
  void Button32Click();
  void Button33Click();
  void Button34Click();
  void Label36Click();
  void Button35Click();
  void Button36Click();
  void Button48Click();
  void Button49Click();
  void Button50Click();
  void Button51Click();
  void Button52Click();
  void Label17DblClick();

  // ---- Recording control (main_window_recording.cpp) ----
  void ComboBox4Change();
  void Button2Click();
  void Button14Click();
  void Button7Click();
  void Label25DblClick();
  void Label26DblClick();
  void Label30Click();

  // ---- Download and CSV (main_window_download.cpp) ----
  void Button30Click();
  void Button47Click();
  void Button3Click();
  void Button28Click();
  void Button6Click();
  void Button53Click();  // export for spreadsheets (main_window_export.cpp)
  void Button27Click();
  void Button11Click();
  void Button12Click();
  // The counts per G the graph button takes: the document header's "@1G="
  // when it has a usable one, else the divisor kept.
  int GraphCountsPerG() const;
  void Button54Click();  // the history of kept downloads (dialogs/history_window.h)

  // ---- Monitor and burst (main_window_monitor.cpp) ----
  void Button10Click();
  void Button22Click();
  void Button29Click();
  void Button40Click();

  // ---- Firmware update (main_window_firmware.cpp) ----
  void Button39Click();

  // ---- Service commands (main_window_service.cpp) ----
  void Button1Click();
  void Button37Click();
  void Button38Click();
  void Button8Click();
  void Button15Click();
  void Button46Click();
  void Button45Click();
  void Button41Click();
  void Button43Click();
  void Button44Click();
  void Button16Click();
  void Button26Click();
  void Button5Click();
  void Button42Click();
  void Label20Click();

  // ---- The logger as data: its status as the reply parser writes it into
  // the displays, and the course of the exchanges (link/logger_status.h) ----
  link::LoggerSession Session;

  // ---- Controls (the design's, from designs::Form1Controls) and the port ----
  std::unique_ptr<serial::TSerialPort> SerialPort1;
  // SerialPort1's bytes as the handlers read and write them (never null).
  ByteSource* Bytes = nullptr;

  // ---- Start-up and identity ----
  const std::string TitleSuffix = " KRB Updater 1.00";

  // ---- Clock and deferred wake-up ----
  std::string NowText;
  TDateTime NowStamp = 0;
  TDateTime WakeAt = 0;
  // The same moments on the monotonic clock: a wake-up is due twelve seconds
  // after its tick however the PC's clock moves (summer time, a user's
  // change), and a download's length is measured the same way.
  core::EventLoop::Clock::time_point NowTick{};
  core::EventLoop::Clock::time_point WakeDue{};
  int WakePending = 0;
  std::string ReserveTimeText;

  // ---- Connection ----
  int LoggerReady = 0;
  int LoggerAwake = 0;
  int AutoConnectDone = 0;
  int FirstQueryPending = 0;

  // ---- Reply line and command queue ----
  FixedText<128> LineBuf;
  int LineLen = 0;
  FixedText<20> PendingCmd1;
  FixedText<5> PendingCmd2;
  FixedText<7> PendingCmd3;
  FixedText<16> TickSendQueue;
  int TickSendPos = -1;
  FixedText<5> MonitorExtraCmd;

  // ---- Operating modes ----
  int Monitoring = 0;
  int MonitorRequestOpen = 0;
  int MonitorStartPending = 0;
  int Downloading = 0;
  int FirmwareUpdating = 0;
  int FirmwareLineIndex = 0;
  int FastRowIndex = 0;
  int FastRowsExpected = 0;
  int SavedTimerInterval = 0;

  // ---- Logger settings as last reported ----
  int ModeBits = 0;
  int ThresholdDivisor = 10;
  int ThresholdRaw = 0;
  std::string IntervalCodes;
  int IntervalIndex = 0;
  int HasMillisDigit = 0;
  int CheckBox2State = 0;

  // ---- Recorded data ----
  // The received lines of the download under way, by their number
  // (DataCount); grown as they come, given back when they are decoded.
  std::vector<std::string> RecordLines;
  int RecordCount = 0;
  int DataCount = 0;
  ui::ZeroedArray<std::array<char, kFastRowWidth>> FastRows{kRecordCapacity};
  int FastRowColumn = 0;
  std::string FastStartText;
  std::string FastEndText;
  TDateTime DownloadStart = 0;
  TDateTime DownloadElapsed = 0;
  core::EventLoop::Clock::time_point DownloadStartTick{};
  int DecodeYear = 0;
  int DroppedRecords = 0;  // record lines of a download beyond the store

  // ---- Recording control and data naming ----
  int ReserveState = 0;
  std::string DataSourceName;
  // The logger the document's data came from, as known when it came (set
  // by a download or burst, by the history; nothing for a file loaded).
  link::RecordingLogger DocumentLogger;

  // ---- Port search ----
  std::unique_ptr<platform::Registry> Registry;
  // Makes the registry reader at start-up (tests put an in-memory one here).
  static std::function<std::unique_ptr<platform::Registry>()> RegistryFactory;

  // ---- Window geometry and scratch ----
  int BaseWidth = 0;
  int BaseHeight = 0;
  int SavedHeight = 0;

  bool GetStateVariable(const std::string& name, std::string& out) const override;

  // The document as a recording: its samples read once by the one reader of
  // data lines (the counts per G of its first line, else ThresholdDivisor),
  // with the logger's identity and the data's name.
  link::Recording DocumentRecording() const;
  // How many samples DocumentRecording() holds: read again only when the
  // document changed since it was last read (a download's end reads it
  // for its kept copy; the command line then checks every record is dated).
  int DocumentSampleCount() const;

  // ---- Helpers shared by the handlers ----
  // The send procedure's guards: R (logger ready) and I (no exchange runs).
  bool Ready() const override { return LoggerReady == 1; }
  // Ready(); when not, says so in a box: a logger button clicked with no
  // logger connected does nothing, and the user is told why.
  bool ReadyOrSay();
  bool Busy() const override;
  // Sends a command and queues a status request at the logger's next prompt,
  // stopping the tick for the exchange.
  void SendWithStatus(const std::string& command) override;
  // What the graph window and the dialogs take from the main window.
  const core::LineStore& GraphDocument() const override { return Memo1->Lines(); }
  int GraphLineCount() const override { return RecordCount; }
  int CountsPerG() const override { return ThresholdDivisor; }
  const std::string& DataName() const override { return DataSourceName; }
  const link::RecordingLogger& DataLogger() const override { return DocumentLogger; }
  const link::LoggerStatus& Status() const override { return Session.Status(); }
  // What the history window asks of the main window.
  std::string OpenKeptDownload(const files::KeptDownload& entry) override;

  // The history window, opened by its button (given at start-up).
  void SetHistoryWindow(dialogs::TForm9* history) { history_ = history; }
  std::string ReserveTime() const override { return ReserveTimeText; }
  void ReserveTimeChosen(const std::string& time) override;

  // A status line into the displays and the status; the end of a download
  // (the records decoded into the document).
  void StatusLine(const char* line, int len);
  void CompleteDownload();
  // Ends an exchange the logger stopped answering (see the reply watchdog);
  // with a cause, the message says it after what broke off.
  void ReplyTimedOut(const std::string& cause = "");
  // The logger's device went away under the open port (unplugged, hung up):
  // the exchange ends at once as ReplyTimedOut ends it, the message says
  // which port was lost, and the window shows the logger as not connected, so
  // that the next logger found is connected anew. Waits (returns) while a box
  // of the program or the receive handler runs; the watchdog comes back.
  void LineLost();
  // "ロガーとの接続が切れました (COM23, /dev/ttyUSB0)": the port lost.
  std::string LineLostText() const;

  // Reply watchdog: when the line stays silent this long inside an exchange,
  // the exchange is ended (the logger never keeps quiet that long inside an
  // answer). Silence is the time since the port last received or sent a
  // byte (or opened) and since the program's last box closed; while a box is
  // open the program waits for its user, not for the logger, and nothing is
  // counted.
  ui::TTimer* ReplyWatchdog = nullptr;

  // Firmware update phases around the line-by-line hand-over.
  enum class FirmwarePhase { Idle, WaitLoader, WaitRestart };
  FirmwarePhase FirmwareWait = FirmwarePhase::Idle;
  int FirmwareRejected = 0;  // lines the loader answered with "!"
  // Whether Memo2 holds the maker's release image; with the generated test
  // image the update goes to the simulated logger only.
  bool CarriesReleaseFirmware = false;

 private:
  // A fixed service command, with a status request or without.
  void FixedCommand(const char* command, bool status);
  // The tick found the monitored logger gone: says so (LineLostText).
  void MonitoredLoggerLeft();
  // The one way anything is written to the logger: a command text as it is
  // (the port opens itself when closed). While the logger still owes the
  // connection's last answer, the command waits for that answer's prompt.
  void Send(const std::string& command);
  // Empties the input before a command whose answer is read from its start
  // (not while an owed answer is read to its prompt).
  void FlushInput();
  // The connected state, entered when the logger first answers (or by hand).
  void EnterConnectedState();
  // LoggerReady, and the status's connected with it.
  void SetLoggerReady(int ready);
  // The reservation time: ReserveTimeText, Label25 and the status.
  void SetReserveTime(const std::string& text);
  // The work of the receive handler by state.
  void ReadBurstRows(unsigned short count);
  void ReadFirmwareAcks();
  void ReadReplyLines();
  void LineEnd();
  void Prompt();
  // Ends a download whose answer is not the logger's (a flood): the
  // exchange ends, the records taken so far are kept, and a message says so.
  void AbandonDownload();
  void FormatBurst();
  // The end of a burst with the rows received: the document, its end line,
  // the timer back on.
  void CompleteBurst();
  // The timer's interval from before a burst or firmware update.
  void RestoreSavedTimer();
  void StartDownload(const char* command, bool withDivisor, const char* header2, int height,
                     bool setSource);
  static constexpr int kReplySilenceMs = 5000;
  bool ReplySilenceExceeded() const;
  core::EventLoop::Clock::time_point FirmwareWaitSince;
  bool FirmwareWaitExpired() const;
  link::RecordDecodeState Decode;  // the decoding state beside DecodeYear
  std::string IntervalText;        // the record-interval text of IntervalIndex
  std::string WorkText;            // scratch text (unused; kept for scripts)
  void CreateSerialPort();
  // The end of an exchange at the logger's last prompt.
  void EndExchangeAtPrompt();
  // The connection's exchange has ended: when no status answer came in it
  // (its answers were out of step, say behind a burst another program left
  // running), the next tick asks for the status once the line is quiet.
  void ConnectExchangeEnded();
  bool connectExchange_ = false;  // the exchange under way began with Button4Click
  // The tick's work after the clock; the tick itself keeps the timer running
  // whatever this raises.
  void TickDuties(int interval);
  std::string lastTickError_;  // the tick's open failure shown last
  // A byte of an owed answer: dropped; its prompt ends the exchange, or
  // sends what controls sent meanwhile.
  void DrainOwedAnswer(char b);
  void ForgetOwedAnswers();
  // The port is open: what waited for it goes out. The port is closed
  // completely: the exchange has ended.
  void PortOpened();
  void PortClosed();

  // The parser's scratch: the three values of the last "@A" or "@F" line.
  std::string AxisText1, AxisText2, AxisText3;
  // Answers the logger owes beyond the queue of follow-ups, whether one is
  // being read to its prompt now, and what controls sent meanwhile.
  int answersOwed_ = 0;
  bool draining_ = false;
  std::string heldOutput_;
  // The answer to a time request being read (the logger's clock).
  bool clockRequested_ = false;
  std::vector<std::string> clockLines_;
  // How the exchange under way ends, when not at its prompt.
  std::optional<link::ExchangeOutcome> endingAs_;
  std::unique_ptr<ui::TTimer> watchdog_;
  std::unique_ptr<ByteSource> portBytes_;  // the default of Bytes
  std::string lastConnectError_;           // the connect failure shown last
  // How the document came: a download, a burst or a file loaded.
  link::RecordingOrigin documentOrigin_ = link::RecordingOrigin::kFile;
  // Keeps the document of a download or burst just completed in the user's
  // data folder (files/kept_downloads.h), and says where in LabelKept.
  void KeepDocument();
  // The document's version (its replacements and line count) and the
  // samples a reading of that version held; no version when never read.
  struct SampleCountOf {
    uint64_t replacements = 0;
    int lines = -1;
    int samples = 0;
  };
  mutable SampleCountOf sampleCount_;
  // Once the loop is idle, has the graph window read the document as the
  // graph button would hand it over, so that the button shows it at once;
  // only where a user has the windows (not for the command line).
  void PrepareGraphWhenIdle();
  // Whether a download, a burst or monitoring has the document now.
  bool DocumentInUse() const;
  dialogs::TForm9* history_ = nullptr;
  std::map<std::string, std::function<std::string()>> stateVars_;
};

extern TForm1* Form1;

// The record-interval text of an index of IntervalCodes ("???" outside).
std::string IntervalTextFor(int index);

}  // namespace dorv::app
