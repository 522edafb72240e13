// The send side shared by every control: guards, writing a command, the
// follow-up status request, and the end of an exchange the logger left.
#include <algorithm>

#include "app/main_window.h"
#include "core/text.h"
#include "serial/serial_port.h"
#include "ui/application.h"

namespace dorv::app {

bool TForm1::Busy() const {
  return SerialPort1->Open();
}

bool TForm1::ReadyOrSay() {
  if (Ready()) return true;
  ui::Application()->Modals().ShowMessage(
      "ロガーが接続されていません: ロガーをUSBでつなぐと、自動で接続します");
  return false;
}

void TForm1::Send(const std::string& command) {
  // The answer to a time request is the logger's clock (see Prompt).
  if (command == "t" || command == "te") {
    clockRequested_ = true;
    clockLines_.clear();
  }
  // While the logger still owes the connection's last answer, a command
  // waits for that answer's prompt: the logger takes one at a time, and the
  // answer must not be read as the new command's. A command given while the
  // port's close is still completing (the exchange before ended from inside
  // the receive handler) waits for the port to open again, rather than
  // being lost with the closing port.
  const bool reopening =
      SerialPort1->PortPhase() == serial::TPortPhase::ppShuttingDown && SerialPort1->OpenPending();
  if (draining_ || reopening) {
    heldOutput_ += command;
    return;
  }
  Bytes->PutString(command);
}

void TForm1::FlushInput() {
  // The owed answer is read to its prompt; flushing could drop that prompt.
  if (!draining_) SerialPort1->FlushInBuffer();
}

void TForm1::SendWithStatus(const std::string& command) {
  SerialPort1->SetOpen(true);
  Send(command);
  PendingCmd1.Set("p");
  Timer1->SetInterval(0);
}

bool TForm1::ReplySilenceExceeded() const {
  auto since = std::max(SerialPort1->LastTraffic(), ui::Application()->Modals().LastBoxClosed());
  return core::EventLoop::Clock::now() - since > std::chrono::milliseconds(kReplySilenceMs);
}

std::string TForm1::LineLostText() const {
  std::string port = "COM" + std::to_string(SerialPort1->ComNumber());
  const std::string& device = SerialPort1->DevicePath();
  if (!device.empty() && device[0] == '/') port += ", " + device;
  return "ロガーとの接続が切れました (" + port + ")";
}

void TForm1::LineLost() {
  if (!SerialPort1->Open() || !SerialPort1->LineLost()) return;
  // Not from inside a box or the receive handler: the reply watchdog's
  // next tick after them comes here again.
  if (ui::Application()->Modals().BoxOpen() || SerialPort1->InTriggerHandler()) return;
  ReplyTimedOut(LineLostText());
}

void TForm1::ReplyTimedOut(const std::string& cause) {
  // The logger stopped answering inside an exchange (a lost prompt, a pulled
  // cable, a logger that never woke): end the exchange as its prompt would,
  // keeping whatever was received, so that every control works again.
  bool awake = LoggerAwake == 1;
  // An answer still owed after the connection, with nothing waiting for it,
  // was never awaited before: its silence ends the exchange without a word.
  const bool quiet = draining_ && heldOutput_.empty();
  std::string failure;
  if (FirmwareWait == FirmwarePhase::WaitLoader) {
    failure = "ファームウェア更新: ローダーが応答しません";
  } else if (FirmwareUpdating == 1) {
    failure = core::Format("ファームウェア更新が中断されました (%d/%d行)", FirmwareLineIndex,
                           RecordCount);
  } else if (FirmwareWait == FirmwarePhase::WaitRestart) {
    failure = "ファームウェア更新後、ロガーが再起動しません";
  } else if (FastRowIndex != 0) {
    failure =
        core::Format("5msデータが途中で途切れました (%d/%d行)", FastRowIndex - 1, FastRowsExpected);
  } else if (Downloading == 1) {
    failure = core::Format("データ取得が途中で途切れました (%d件)", DataCount);
  } else if (awake && Monitoring == 0 && cause.empty()) {
    failure = "ロガーから応答がありません";
  }
  if (quiet) failure.clear();
  // What broke off, then why.
  if (!cause.empty()) failure = failure.empty() ? cause : failure + ": " + cause;
  // A device gone is a failure of its own; silence is the watchdog's cut.
  endingAs_ = link::ExchangeOutcome{
      cause.empty() ? link::ExchangeEnd::kCutByWatchdog : link::ExchangeEnd::kFailed, failure};
  ForgetOwedAnswers();
  SerialPort1->SetOpen(false);
  PendingCmd1.Clear();
  PendingCmd2.Clear();
  PendingCmd3.Clear();
  FirstQueryPending = 0;
  MonitorRequestOpen = 0;
  LineLen = 0;
  LineBuf.Clear();
  if (FirmwareUpdating == 1 || FirmwareWait != FirmwarePhase::Idle) {
    FirmwareUpdating = 0;
    FirmwareWait = FirmwarePhase::Idle;
    ProgressBar1->Hide();
    RestoreSavedTimer();
  } else if (FastRowIndex != 0) {
    // Keep the rows that came: the burst document is made of rows 1 to
    // FastRowsExpected - 1, and rows 1 to FastRowIndex - 1 are complete.
    FastRowsExpected = FastRowIndex;
    CompleteBurst();
  } else if (Downloading == 1) {
    CompleteDownload();  // what was received stays and can be saved
  }
  if (!awake) AutoConnectDone = 0;  // never answered the wake-up: connect again
  if (!cause.empty()) {
    // The logger is gone: not connected until one is found and connected
    // anew (the same logger plugged in again comes back on the same port
    // name, which the tick would otherwise take as still connected).
    if (Monitoring == 1) Button10Click();
    LoggerAwake = 0;
    SetLoggerReady(0);
    AutoConnectDone = 0;
    Button4->SetCaption("接<->続");
    Image4->Show();
    Image5->Hide();
    Button45->Hide();
  }
  ConnectExchangeEnded();
  if (Timer1->Interval() == 0) Timer1->SetInterval(1000);
  if (!failure.empty()) ui::Application()->Modals().ShowMessage(failure);
}

}  // namespace dorv::app

namespace dorv::app {

void TForm1::ForgetOwedAnswers() {
  answersOwed_ = 0;
  draining_ = false;
  heldOutput_.clear();
  clockRequested_ = false;
}

void TForm1::PortOpened() {
  // What was sent while the port was still closing goes out now.
  if (draining_ || heldOutput_.empty()) return;
  std::string held;
  held.swap(heldOutput_);
  Bytes->PutString(held);
}

void TForm1::PortClosed() {
  // The exchange has ended once the port is closed completely: the next may
  // begin at once.
  link::ExchangeOutcome outcome = endingAs_.value_or(link::ExchangeOutcome{});
  endingAs_.reset();
  Session.ExchangeEnded(outcome);
}

}  // namespace dorv::app
