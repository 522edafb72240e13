/*
 * Implements the serial port component. It keeps the line settings as properties, opens the device
 * through a TCommDispatcher, and turns the dispatcher's trigger messages into the component's
 * events on the thread that opened it. InitPort checks the port number, creates the dispatcher,
 * opens the device, reapplies every property with forceApply_ set, and registers a NotifyWindow.
 * DonePort undoes this; when it is called inside a trigger handler, it leaves the rest to a posted
 * close-pending message. Line operations go through ValidDispatcher, which may auto-open, and
 * CheckException turns their negative results into exceptions. phase_ decides whether setters
 * reach the device or only store.
 */
#include "serial/serial_port.h"

#include <algorithm>
#include <cctype>
#include <nlohmann/json.hpp>

#include "core/event_loop.h"
#include "platform/comm_device.h"
#include "platform/port_namespace.h"
#include "serial/comm_dispatcher.h"
#include "serial/port_choice.h"
#include "serial/serial_errors.h"

namespace dorv::serial {

namespace {

// Processes at most one waiting message of the user-interface thread.
void SafeYield() {
  // This only acts on the user-interface thread; on any other thread, or with no loop, it does
  // nothing.
  core::EventLoop* loop = core::EventLoop::Current();
  if (loop && loop->IsUiThread()) loop->ProcessOne();
}

}  // namespace

// The hidden window that receives this port's trigger messages on the
// thread that opened it.
class TCustomSerialPort::NotifyWindow : public TNotifyWindow {
 public:
  // busy_ shares the port's inHandler_ flag, so the window can still report busy after Destroy has
  // cut its link to the port.
  NotifyWindow(TCustomSerialPort* port, core::EventLoop* loop)
      : port_(port), loop_(loop), busy_(port->inHandler_) {}

  core::EventLoop* Loop() const override { return loop_; }
  bool Busy() const override { return *busy_; }
  bool Destroyed() const override { return destroyed_; }
  // Messages already posted to this window still reach WndProc after Destroy, because posted calls
  // hold the window by shared_ptr, and they are ignored there.
  void Destroy() {
    destroyed_ = true;
    port_ = nullptr;
  }

  bool WndProc(uint32_t msg, uint32_t wParam, int32_t lParam) override {
    if (destroyed_ || !port_) return true;
    return port_->HandleMessage(msg, wParam, lParam);
  }

 private:
  TCustomSerialPort* port_;  // user-interface thread only
  core::EventLoop* loop_;
  std::shared_ptr<std::atomic<bool>> busy_;
  std::atomic<bool> destroyed_{false};
};

TCustomSerialPort::TCustomSerialPort() = default;

// DonePort is only tried on an open port, and its exceptions are swallowed because the destructor
// must not throw.
TCustomSerialPort::~TCustomSerialPort() {
  try {
    if (phase_ == TPortPhase::ppOpen) DonePort();
  } catch (...) {
  }
  // A close left to a running delivery: finish it now.
  if (dispatcher_) {
    RegisterComPort(false);
    dispatcher_.reset();
  }
  // The window may outlive the port through posted messages, so it is marked destroyed rather than
  // trusted to be released here.
  if (window_) window_->Destroy();
  users_.clear();
}

// Each key is applied only when present with the expected JSON type; otherwise the field keeps its
// value. Everything runs with Loading() true, so an "Open": true only records the request, and
// Loaded opens the port at the end.
void TCustomSerialPort::LoadDesign(const nlohmann::json& d) {
  BeginLoading();
  // get converts to the field's own type, for example to uint16_t for DataBits.
  auto num = [&](const char* key, auto& field) {
    if (d.contains(key) && d[key].is_number())
      field = d[key].get<std::remove_reference_t<decltype(field)>>();
  };
  auto flag = [&](const char* key, bool& field) {
    if (d.contains(key) && d[key].is_boolean()) field = d[key].get<bool>();
  };
  auto text = [&](const char* key, std::string& field) {
    if (d.contains(key) && d[key].is_string()) field = d[key].get<std::string>();
  };
  num("ComNumber", comNumber_);
  num("Baud", baud_);
  num("DataBits", dataBits_);
  num("StopBits", stopBits_);
  num("InSize", inSize_);
  num("OutSize", outSize_);
  num("BufferFull", BufferFull);
  num("BufferResume", BufferResume);
  num("TraceSize", TraceSize);
  num("LogSize", LogSize);
  num("CommNotificationLevel", CommNotificationLevel);
  num("Tag", Tag);
  flag("PromptForPort", PromptForPort);
  flag("AutoOpen", AutoOpen);
  flag("DTR", dtr_);
  flag("RTS", rts_);
  flag("TraceHex", TraceHex);
  flag("TraceAllHex", TraceAllHex);
  flag("LogHex", LogHex);
  flag("LogAllHex", LogAllHex);
  flag("UseMSRShadow", UseMSRShadow);
  flag("UseEventWord", UseEventWord);
  flag("RS485Mode", rs485_);
  text("TraceName", TraceName);
  text("LogName", LogName);
  // Parity is clamped to 0..4 before the cast, so 7 becomes 4 and -1 becomes 0.
  if (d.contains("Parity") && d["Parity"].is_number())
    parity_ = static_cast<TParity>(std::clamp(d["Parity"].get<int>(), 0, 4));
  // SetOpen only sets open_ and openAfterLoad_ here, because Loading() is still true.
  if (d.contains("Open") && d["Open"].is_boolean()) SetOpen(d["Open"].get<bool>());
  Loaded();
}

void TCustomSerialPort::Loaded() {
  TBaseComponent::Loaded();
  // openAfterLoad_, set by SetOpen(true) during loading, also leads to an open here.
  if (openAfterLoad_) open_ = true;
  if (open_) {
    openAfterLoad_ = false;
    open_ = false;  // set again by a successful open
    try {
      // Loading() is already false here, so errors in the open throw and are not returned.
      InitPort();
    } catch (...) {
      open_ = false;
      // A failed open at load time is reported to the event loop instead of being thrown, so
      // Loaded itself does not throw.
      if (core::EventLoop* loop = core::EventLoop::Current())
        loop->ReportException(std::current_exception());
    }
  }
}

// Only settings are copied: no open state, dispatcher, triggers, recording states or event
// handlers. The fields are written directly rather than through the setters, so an open target's
// device is not reconfigured.
void TCustomSerialPort::Assign(const TCustomSerialPort& o) {
  deviceLayer_ = o.deviceLayer_;
  comNumber_ = o.comNumber_;
  baud_ = o.baud_;
  PromptForPort = o.PromptForPort;
  parity_ = o.parity_;
  dataBits_ = o.dataBits_;
  stopBits_ = o.stopBits_;
  inSize_ = o.inSize_;
  outSize_ = o.outSize_;
  AutoOpen = o.AutoOpen;
  dtr_ = o.dtr_;
  rts_ = o.rts_;
  hwFlow_ = o.hwFlow_;
  swFlow_ = o.swFlow_;
  xonChar_ = o.xonChar_;
  xoffChar_ = o.xoffChar_;
  BufferFull = o.BufferFull;
  BufferResume = o.BufferResume;
  TraceSize = o.TraceSize;
  TraceName = o.TraceName;
  TraceHex = o.TraceHex;
  TraceAllHex = o.TraceAllHex;
  LogSize = o.LogSize;
  LogName = o.LogName;
  LogHex = o.LogHex;
  LogAllHex = o.LogAllHex;
  UseMSRShadow = o.UseMSRShadow;
  UseEventWord = o.UseEventWord;
  CommNotificationLevel = o.CommNotificationLevel;
  TapiMode = o.TapiMode;
  rs485_ = o.rs485_;
  triggerLength_ = o.triggerLength_;
  threadBoost_ = o.threadBoost_;
  Tag = o.Tag;
}

// ---------------------------------------------------------------- open and close

void TCustomSerialPort::SetOpen(bool value) {
  if (value == open_) return;
  // At design time or while loading, no device is touched, and the request is kept for Loaded.
  if (Designing() || Loading()) {
    open_ = value;
    if (value) openAfterLoad_ = true;
    return;
  }
  // While a close is still pending, the open is deferred: ClosePending calls InitPort once the
  // dispatcher's threads have ended.
  if (!value)
    DonePort();
  else if (phase_ != TPortPhase::ppClosed)
    openAfterClose_ = true;  // opened when the pending close completes
  else
    InitPort();
}

void TCustomSerialPort::ValidateComport() {
  // Only port 0 leads to the chooser, and with PromptForPort false it raises ENoPortSelected
  // instead.
  if (comNumber_ != 0) return;
  if (!PromptForPort) RaiseSerialError(ecNoPortSelected);
  uint16_t n = 0;
  // ENoPortSelected is raised when no chooser is installed, when the chooser returns false, or
  // when it picks port 0. Otherwise SetComNumber only stores the number, since the port is not
  // open yet.
  if (!ChoosePort(n) || n == 0) RaiseSerialError(ecNoPortSelected);
  SetComNumber(n);
}

void TCustomSerialPort::ActivateDeviceLayer() {
  // dlWin32 is the only layer accepted; any other raises ENullApi before a dispatcher is made.
  if (deviceLayer_ != TDeviceLayer::dlWin32) RaiseSerialError(ecNullApi);
  dispatcher_ = std::make_unique<TCommDispatcher>(this);
}

void TCustomSerialPort::InitializePort() {
  std::string name = "\\\\.\\COM" + std::to_string(comNumber_);
  int32_t rc = dispatcher_->InitPort(name, baud_, static_cast<uint32_t>(parity_), dataBits_,
                                     stopBits_, inSize_, outSize_, dtr_, rts_);
  // A port another program holds is "already open"; one the user has no
  // permission for stays the system's access error. Both messages name the
  // port and its device and say what the user can do.
  int32_t system = rc;
  // The codes are mapped before CheckException: a sharing violation becomes EAlreadyOpen, and file
  // or path not found become EBadId. system keeps the raw code for the hint.
  if (rc == -platform::kErrSharingViolation) rc = ecAlreadyOpen;
  if (rc == ecFileNotFound || rc == ecPathNotFound) rc = ecBadId;
  if (rc == 0) {
    devicePath_ = dispatcher_->DevicePath();
    return;
  }
  // Example for port 3 held by another program: the table's already-open text, then ": COM3", then
  // the resolved device path in parentheses when known, then ". " and the system's hint when there
  // is one.
  auto specifics = [&](const char* what) {
    std::string text = std::string(what) + ": COM" + std::to_string(comNumber_);
    if (auto path = platform::PortNamespace::Resolve(name)) text += " (" + *path + ")";
    std::string hint = platform::OpenFailureHint(-system);
    return hint.empty() ? text : text + ". " + hint;
  };
  try {
    // This throws the class that RaiseSerialError picks for rc. Only EAlreadyOpen and the
    // access-denied EInOutError are rethrown with the specifics; every other exception passes
    // through unchanged.
    CheckException(this, rc);
  } catch (const EAlreadyOpen& e) {
    throw EAlreadyOpen(rc, specifics(e.what()));
  } catch (const EInOutError& e) {
    // EInOutError also covers the other system codes from -2 to -162, and those keep their plain
    // message.
    if (rc != ecAccessDenied) throw;
    throw EInOutError(e.ErrorCode, specifics(e.what()));
  }
}

void TCustomSerialPort::InitPort() {
  // With TapiMode tmOn, the port number is neither checked nor prompted for.
  if (TapiMode != TTapiMode::tmOn) ValidateComport();
  ActivateDeviceLayer();
  // A failure anywhere from the device open to the trigger restore undoes all of it: the window is
  // deregistered, the dispatcher dropped and the phase set back to closed, and then the exception
  // is rethrown. PortOpen runs only after success, outside this try, so an exception from a user
  // callback does not close the port.
  try {
    InitializePort();
    // The phase must be ppOpen before ReapplyProperties, because each setter only reaches the
    // device in that phase.
    phase_ = TPortPhase::ppOpen;
    UpdateHandlerFlag();
    ReapplyProperties();
    open_ = true;
    NoteTraffic();
    RegisterComPort(true);
    // Triggers saved by the previous DonePort are put back on the new dispatcher once, and then
    // the save buffers are cleared.
    if (triggersSaved_) {
      triggersSaved_ = false;
      dispatcher_->RestoreTriggers(savedTriggers_);
      TBaseDispatcher::ClearSaveBuffers(savedTriggers_);
    }
  } catch (...) {
    forceApply_ = false;
    if (window_) RegisterComPort(false);
    dispatcher_.reset();
    phase_ = TPortPhase::ppClosed;
    open_ = false;
    throw;
  }
  PortOpen();
}

void TCustomSerialPort::ReapplyProperties() {
  // forceApply_ makes each setter send its stored value even when it equals the field, so the new
  // device gets the full configuration. Baud and line format are left out because
  // dispatcher_->InitPort already received them.
  forceApply_ = true;
  SetTracing(tracing_);
  SetLogging(logging_);
  SetHWFlowOptions(hwFlow_);
  SetSWFlowOptions(swFlow_);
  SetXOnChar(xonChar_);
  SetXOffChar(xoffChar_);
  SetTriggerLength(triggerLength_);
  SetDTR(dtr_);
  SetRTS(rts_);
  SetRS485Mode(rs485_);
  SetThreadBoost(threadBoost_);
  forceApply_ = false;
}

void TCustomSerialPort::RegisterComPort(bool enable) {
  if (enable) {
    core::EventLoop* loop = core::EventLoop::Current();
    if (!loop) RaiseSerialError(ecInternal);  // no thread to receive the events on
    // The window holds the opening thread's event loop, so trigger messages are handled on that
    // thread. A fresh window is made for each open.
    window_ = std::make_shared<NotifyWindow>(this, loop);
    dispatcher_->RegisterWndTriggerHandler(window_);
  } else if (window_) {
    // The dispatcher may already be gone, and the window is destroyed either way, so messages
    // still queued for it are dropped.
    if (dispatcher_) dispatcher_->DeregisterWndTriggerHandler(window_);
    window_->Destroy();
    window_.reset();
  }
}

void TCustomSerialPort::DonePort() {
  // open_ is cleared first, even for a port that is not open; a closed port returns right after.
  open_ = false;
  readWindow_ = nullptr;
  if (phase_ != TPortPhase::ppOpen) return;
  // Recordings are dumped before the phase changes, because SetRecording only reaches the
  // dispatcher while phase_ is ppOpen.
  SetTracing(TTraceLogState::tlDump);
  SetLogging(TTraceLogState::tlDump);
  phase_ = TPortPhase::ppShuttingDown;
  // Users hear of the close while the dispatcher still exists and phase_ is ppShuttingDown.
  PortClose();
  // The triggers are saved so that the next InitPort can restore them.
  dispatcher_->SaveTriggers(savedTriggers_);
  triggersSaved_ = true;
  if (dispatcher_->DonePort()) {
    // Called from inside a trigger handler: the dispatcher ends when the
    // delivery returns, and the close completes after that.
    PostClosePending(dispatcher_->Handle() << 16);
    SafeYield();
    return;
  }
  RegisterComPort(false);
  dispatcher_.reset();
  phase_ = TPortPhase::ppClosed;
  if (OnCloseComplete) OnCloseComplete(this);
}

void TCustomSerialPort::PostClosePending(int32_t lParam) {
  if (!window_) return;
  auto w = window_;
  // w is captured by value, so the posted call keeps the window alive and still reaches it after
  // the port has dropped it.
  w->Loop()->Post([w, lParam] { w->WndProc(MsgClosePending, 0, lParam); });
}

void TCustomSerialPort::ClosePending(int32_t lParam) {
  if (!dispatcher_) return;
  // If the dispatcher's threads have not ended, the message is posted again, so the check repeats
  // through the event loop until they end.
  if (!dispatcher_->WaitThreadsEnded(1)) {
    PostClosePending(lParam);
    return;
  }
  RegisterComPort(false);
  dispatcher_.reset();
  phase_ = TPortPhase::ppClosed;
  if (OnCloseComplete) OnCloseComplete(this);
  // A SetOpen(true) that arrived during the pending close is carried out now.
  if (openAfterClose_) {
    openAfterClose_ = false;
    InitPort();
  }
}

void TCustomSerialPort::SetComNumber(uint16_t n) {
  if (n == comNumber_) return;
  // A port that is not open just stores the number for the next open.
  if (phase_ != TPortPhase::ppOpen) {
    comNumber_ = n;
    return;
  }
  TTriggerSave save;
  dispatcher_->SaveTriggers(save);
  // The trace and log states are put back before reopening, so that ReapplyProperties restarts
  // them on the new port.
  TTraceLogState tracing = tracing_, logging = logging_;
  SetOpen(false);
  comNumber_ = n;
  tracing_ = tracing;
  logging_ = logging;
  SetOpen(true);
  // The triggers are restored only if the reopen completed now; a close deferred from inside a
  // handler leaves no open dispatcher here.
  if (dispatcher_ && phase_ == TPortPhase::ppOpen) dispatcher_->RestoreTriggers(save);
}

void TCustomSerialPort::PortOpen() {
  // Callbacks run over a copy, newest registration first, so a callback can deregister itself or
  // others without breaking the loop.
  auto users = users_;
  for (auto it = users.rbegin(); it != users.rend(); ++it) it->second(this, true);
  if (OnPortOpen) OnPortOpen(this);
}

void TCustomSerialPort::PortClose() {
  auto users = users_;
  for (auto it = users.rbegin(); it != users.rend(); ++it) it->second(this, false);
  if (OnPortClose) OnPortClose(this);
}

void TCustomSerialPort::RegisterUserCallback(const void* key, TPortUserCallback callback) {
  // Duplicate keys are allowed, and DeregisterUserCallback removes every entry with that key.
  users_.emplace_back(key, std::move(callback));
}

void TCustomSerialPort::DeregisterUserCallback(const void* key) {
  std::erase_if(users_, [&](auto& u) { return u.first == key; });
}

// ---------------------------------------------------------------- events

bool TCustomSerialPort::HandleMessage(uint32_t msg, uint32_t wParam, int32_t lParam) {
  // Anything outside the trigger range that is not close-pending or line-lost is left alone and
  // reported as handled.
  if ((msg < MsgTriggerAvail || msg > MsgTriggerStatus) && msg != MsgClosePending &&
      msg != MsgLineLost)
    return true;
  // The high 16 bits of lParam hold the dispatcher handle, and the low 16 bits, taken as data
  // below, hold the message's own value.
  int32_t handle = static_cast<int32_t>(static_cast<uint32_t>(lParam) >> 16);
  TBaseDispatcher* d = TBaseDispatcher::GetTComRecPtr(handle);
  // A handle with no dispatcher, or a dispatcher with no owner, makes the message be dropped.
  if (!d || !d->Owner()) return true;
  if (msg == MsgLineLost) {
    // Only for the open port whose device it was (a port closed and opened
    // again since has another dispatcher).
    if (phase_ == TPortPhase::ppOpen && d == dispatcher_.get() && OnLineLost) OnLineLost(this);
    return true;
  }
  // Close-pending is handled even while the port is shutting down. Its exceptions go to the event
  // loop only on the user-interface thread.
  if (msg == MsgClosePending) {
    try {
      ClosePending(lParam);
    } catch (...) {
      if (core::EventLoop::Current() && core::EventLoop::Current()->IsUiThread())
        core::EventLoop::Current()->ReportException(std::current_exception());
    }
    return true;
  }
  // A port that is closing has nothing more to offer its handlers (its line
  // operations are skipped): events still on their way are dropped.
  if (phase_ != TPortPhase::ppOpen) return true;
  // The handler is not entered again while it runs (a modal box inside it
  // runs a nested loop): the bytes stay unread for a later event.
  if (*inHandler_) return false;
  *inHandler_ = true;
  // The held read window is exposed only for data events from this port's own dispatcher. The
  // Reset guard clears it and the reentry flag on every exit, exceptions included.
  if ((msg == MsgTriggerAvail || msg == MsgTriggerData) && d == dispatcher_.get())
    readWindow_ = d->HeldReadWindow();
  struct Reset {
    std::shared_ptr<std::atomic<bool>> flag;
    TReadWindow*& window;
    ~Reset() {
      *flag = false;
      window = nullptr;
    }
  } reset{inHandler_, readWindow_};
  try {
    uint32_t data = static_cast<uint32_t>(lParam) & 0xFFFF;
    // The catch-all Trigger event sees every message before the specific event does.
    Trigger(msg, wParam, data);
    switch (msg) {
      case MsgTriggerAvail:
        // A count above 65535 is clamped to fit uint16_t.
        TriggerAvail(static_cast<uint16_t>(std::min<uint32_t>(wParam, 0xFFFF)));
        break;
      case MsgTriggerData:
        TriggerData(wParam);
        break;
      case MsgTriggerTimer:
        TriggerTimer(wParam);
        break;
      case MsgTriggerStatus:
        TriggerStatus(wParam);
        // The status kind is in the low three bits of wParam.
        switch (wParam & 7) {
          case stModem:
            TriggerModemStatus();
            break;
          case stLine: {
            // The dispatcher is read again because the handlers called above may have closed the
            // port.
            TBaseDispatcher* cur = dispatcher_.get();
            uint32_t err = cur ? cur->GetLineError() : 0;
            bool brk = cur ? cur->GetLineBreak() : false;
            TriggerLineError(err, brk);
            break;
          }
          case stOutBuffFree:
            TriggerOutbuffFree();
            break;
          case stOutBuffUsed:
            TriggerOutbuffUsed();
            break;
          case stOutSent:
            TriggerOutSent();
            break;
          default:
            break;
        }
        break;
      default:
        break;
    }
  } catch (...) {
    // Handler exceptions are reported on the user-interface thread and dropped on any other
    // thread; either way the message counts as handled.
    core::EventLoop* loop = core::EventLoop::Current();
    if (loop && loop->IsUiThread()) loop->ReportException(std::current_exception());
  }
  return true;
}

bool TCustomSerialPort::AnyTriggerEvent() const {
  return onTrigger_ || onTriggerAvail_ || onTriggerData_ || onTriggerStatus_ || onTriggerTimer_ ||
         onTriggerLineError_ || onTriggerModemStatus_ || onTriggerOutbuffFree_ ||
         onTriggerOutbuffUsed_ || onTriggerOutSent_;
}

void TCustomSerialPort::UpdateHandlerFlag() {
  if (!dispatcher_ || phase_ != TPortPhase::ppOpen) return;
  // The dispatcher is told whether any trigger handler is assigned. Each event setter below calls
  // this after storing its handler.
  dispatcher_->UpdateHandlerFlags(AnyTriggerEvent() ? THandlerFlagUpdate::fuEnablePort
                                                    : THandlerFlagUpdate::fuDisablePort);
}

void TCustomSerialPort::Trigger(uint32_t msg, uint32_t h, uint32_t data) {
  if (onTrigger_) onTrigger_(this, msg, h, data);
}
void TCustomSerialPort::TriggerAvail(uint16_t count) {
  if (onTriggerAvail_) onTriggerAvail_(this, count);
}
void TCustomSerialPort::TriggerData(uint32_t h) {
  if (onTriggerData_) onTriggerData_(this, h);
}
void TCustomSerialPort::TriggerStatus(uint32_t h) {
  if (onTriggerStatus_) onTriggerStatus_(this, h);
}
void TCustomSerialPort::TriggerTimer(uint32_t h) {
  if (onTriggerTimer_) onTriggerTimer_(this, h);
}
void TCustomSerialPort::TriggerLineError(uint32_t error, bool lineBreak) {
  if (onTriggerLineError_) onTriggerLineError_(this, error, lineBreak);
}
void TCustomSerialPort::TriggerModemStatus() {
  if (onTriggerModemStatus_) onTriggerModemStatus_(this);
}
void TCustomSerialPort::TriggerOutbuffFree() {
  if (onTriggerOutbuffFree_) onTriggerOutbuffFree_(this);
}
void TCustomSerialPort::TriggerOutbuffUsed() {
  if (onTriggerOutbuffUsed_) onTriggerOutbuffUsed_(this);
}
void TCustomSerialPort::TriggerOutSent() {
  if (onTriggerOutSent_) onTriggerOutSent_(this);
}
void TCustomSerialPort::WaitChar(char c) {
  if (OnWaitChar) OnWaitChar(this, c);
}

#define DORV_EVENT_SETTER(Name, Type, field) \
  void TCustomSerialPort::Name(Type e) {     \
    field = std::move(e);                    \
    UpdateHandlerFlag();                     \
  }
DORV_EVENT_SETTER(SetOnTrigger, TTriggerEvent2, onTrigger_)
DORV_EVENT_SETTER(SetOnTriggerAvail, TTriggerAvailEvent, onTriggerAvail_)
DORV_EVENT_SETTER(SetOnTriggerData, TTriggerHandleEvent, onTriggerData_)
DORV_EVENT_SETTER(SetOnTriggerStatus, TTriggerHandleEvent, onTriggerStatus_)
DORV_EVENT_SETTER(SetOnTriggerTimer, TTriggerHandleEvent, onTriggerTimer_)
DORV_EVENT_SETTER(SetOnTriggerLineError, TTriggerLineErrorEvent, onTriggerLineError_)
DORV_EVENT_SETTER(SetOnTriggerModemStatus, TPortNotifyEvent, onTriggerModemStatus_)
DORV_EVENT_SETTER(SetOnTriggerOutbuffFree, TPortNotifyEvent, onTriggerOutbuffFree_)
DORV_EVENT_SETTER(SetOnTriggerOutbuffUsed, TPortNotifyEvent, onTriggerOutbuffUsed_)
DORV_EVENT_SETTER(SetOnTriggerOutSent, TPortNotifyEvent, onTriggerOutSent_)
#undef DORV_EVENT_SETTER

// ---------------------------------------------------------------- line operations

TBaseDispatcher* TCustomSerialPort::ValidDispatcher() {
  // With AutoOpen, the first line operation on a closed port opens it, but not during design or
  // loading. If there is still no dispatcher after that, ECommNotOpen is raised.
  if (!dispatcher_ && !Designing() && !Loading() && phase_ != TPortPhase::ppOpen && AutoOpen)
    SetOpen(true);
  if (!dispatcher_) RaiseSerialError(ecCommNotOpen);
  return dispatcher_.get();
}

bool TCustomSerialPort::CharReadyPrim() {
  // While the port is shutting down, reads and writes return at once with zero, false or '\0'
  // instead of raising.
  if (ShuttingDown()) return false;
  return ValidDispatcher()->CharReady();
}

char TCustomSerialPort::GetCharPrim() {
  if (ShuttingDown()) return '\0';
  char c = 0;
  // The error is only returned while loading, and then c keeps 0.
  CheckException(this, ValidDispatcher()->GetChar(c));
  return c;
}

char TCustomSerialPort::PeekChar(uint32_t position) {
  if (ShuttingDown()) return '\0';
  char c = 0;
  CheckException(this, ValidDispatcher()->PeekChar(c, position));
  return c;
}

void TCustomSerialPort::GetBlock(char* buf, uint32_t n) {
  if (ShuttingDown()) return;
  CheckException(this, ValidDispatcher()->GetBlock(buf, n));
}

void TCustomSerialPort::PeekBlock(char* buf, uint32_t n) {
  if (ShuttingDown()) return;
  CheckException(this, ValidDispatcher()->PeekBlock(buf, n));
}

void TCustomSerialPort::PutChar(char c) {
  if (ShuttingDown()) return;
  CheckException(this, ValidDispatcher()->PutChar(c));
}

void TCustomSerialPort::PutString(const std::string& s) {
  if (ShuttingDown()) return;
  CheckException(this, ValidDispatcher()->PutString(s));
}

void TCustomSerialPort::PutBlock(const char* data, uint32_t n) {
  if (ShuttingDown()) return;
  CheckException(this, ValidDispatcher()->PutBlock(data, n));
}

void TCustomSerialPort::FlushInBuffer() {
  if (ShuttingDown()) return;
  CheckException(this, ValidDispatcher()->FlushInBuffer());
}

void TCustomSerialPort::FlushOutBuffer() {
  if (ShuttingDown()) return;
  CheckException(this, ValidDispatcher()->FlushOutBuffer());
}

bool TCustomSerialPort::CheckForString(uint32_t& index, char c, const std::string& s,
                                       bool ignoreCase) {
  // An empty pattern matches at once.
  if (s.empty()) return true;
  auto eq = [&](char a, char b) {
    return ignoreCase ? std::toupper(static_cast<unsigned char>(a)) ==
                            std::toupper(static_cast<unsigned char>(b))
                      : a == b;
  };
  // Example: s "abab" with input a, b, a, a gives index 1, 2, 3. The second 'a' breaks the run,
  // and index restarts at 1 because it matches s[0].
  if (index < s.size() && eq(c, s[index])) {
    ++index;
  } else {
    index = eq(c, s[0]) ? 1 : 0;
  }
  // After a full match, index goes back to 0 for the next search.
  if (index == s.size()) {
    index = 0;
    return true;
  }
  return false;
}

bool TCustomSerialPort::WaitForString(const std::string& s, int timeoutMs, bool ignoreCase) {
  if (ShuttingDown()) return false;
  ValidDispatcher();
  uint32_t index = 0;
  bool found = false;
  auto step = [&] {
    // Reading stops when the string is found, the buffer is empty, or the port closes. Each
    // character also goes to OnWaitChar before it is matched.
    while (!found && dispatcher_ && !ShuttingDown() && dispatcher_->CharReady()) {
      char c = GetChar();
      WaitChar(c);
      found = CheckForString(index, c, s, ignoreCase);
    }
    // A closed port also ends the wait, with found still false.
    return found || !dispatcher_;
  };
  core::EventLoop* loop = core::EventLoop::Current();
  // Without an event loop, only the characters already buffered are scanned, and timeoutMs is not
  // used.
  if (!loop) return step() && found;
  loop->RunUntil(step, std::chrono::milliseconds(timeoutMs));
  return found;
}

uint32_t TCustomSerialPort::InBuffUsed() {
  // The buffer counts read 0 while the port is shutting down, instead of raising.
  return ShuttingDown() ? 0 : ValidDispatcher()->InBuffUsed();
}
uint32_t TCustomSerialPort::InBuffFree() {
  return ShuttingDown() ? 0 : ValidDispatcher()->InBuffFree();
}
uint32_t TCustomSerialPort::OutBuffUsed() {
  return ShuttingDown() ? 0 : ValidDispatcher()->OutBuffUsed();
}
uint32_t TCustomSerialPort::OutBuffFree() {
  return ShuttingDown() ? 0 : ValidDispatcher()->OutBuffFree();
}
uint32_t TCustomSerialPort::GetModemStatus() {
  return ShuttingDown() ? 0 : ValidDispatcher()->GetModemStatus();
}
bool TCustomSerialPort::GetCTS() {
  return (GetModemStatus() & platform::MS_CTS_ON) != 0;
}
bool TCustomSerialPort::GetDSR() {
  return (GetModemStatus() & platform::MS_DSR_ON) != 0;
}
bool TCustomSerialPort::GetRI() {
  return (GetModemStatus() & platform::MS_RING_ON) != 0;
}
bool TCustomSerialPort::GetDCD() {
  return (GetModemStatus() & platform::MS_RLSD_ON) != 0;
}
// The low four bits of the modem status are read as change flags, in the order CTS, DSR, RI, DCD.
bool TCustomSerialPort::GetDeltaCTS() {
  return (GetModemStatus() & 0x01) != 0;
}
bool TCustomSerialPort::GetDeltaDSR() {
  return (GetModemStatus() & 0x02) != 0;
}
bool TCustomSerialPort::GetDeltaRI() {
  return (GetModemStatus() & 0x04) != 0;
}
bool TCustomSerialPort::GetDeltaDCD() {
  return (GetModemStatus() & 0x08) != 0;
}
uint32_t TCustomSerialPort::GetLineError() {
  return ShuttingDown() ? 0 : ValidDispatcher()->GetLineError();
}
bool TCustomSerialPort::GetLineBreak() {
  return ShuttingDown() ? false : ValidDispatcher()->GetLineBreak();
}

void TCustomSerialPort::SetBreak(bool on) {
  if (ShuttingDown()) return;
  CheckException(this, ValidDispatcher()->SetBreak(on));
}

void TCustomSerialPort::SendBreak(uint32_t ticks, bool yield) {
  if (ShuttingDown()) return;
  SetBreak(true);
  // Ticks are 55 ms, so ticks 10 holds the break for about 550 ms.
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ticks * kMsPerTick);
  core::EventLoop* loop = core::EventLoop::Current();
  // With yield on the user-interface thread, events keep being processed during the break;
  // otherwise the thread sleeps.
  if (yield && loop && loop->IsUiThread())
    loop->RunUntil(nullptr, std::chrono::milliseconds(ticks * kMsPerTick));
  else
    std::this_thread::sleep_until(until);
  // The break is released only if the port still has a dispatcher and is not shutting down.
  if (dispatcher_ && !ShuttingDown()) SetBreak(false);
}

// ---------------------------------------------------------------- triggers

int32_t TCustomSerialPort::AddDataTrigger(const std::string& s, bool ignoreCase) {
  if (ShuttingDown()) return 0;
  // The result is the new trigger's handle, a negative result while loading, or 0 while shutting
  // down.
  return CheckException(this, ValidDispatcher()->AddDataTrigger(s, ignoreCase));
}
int32_t TCustomSerialPort::AddTimerTrigger() {
  if (ShuttingDown()) return 0;
  return CheckException(this, ValidDispatcher()->AddTimerTrigger());
}
int32_t TCustomSerialPort::AddStatusTrigger(uint16_t type) {
  if (ShuttingDown()) return 0;
  return CheckException(this, ValidDispatcher()->AddStatusTrigger(type));
}
void TCustomSerialPort::RemoveTrigger(int32_t handle) {
  if (ShuttingDown()) return;
  CheckException(this, ValidDispatcher()->RemoveTrigger(handle));
}
void TCustomSerialPort::RemoveAllTriggers() {
  if (ShuttingDown()) return;
  // RemoveAllTriggers' result is not passed to CheckException.
  ValidDispatcher()->RemoveAllTriggers();
}
void TCustomSerialPort::SetTimerTrigger(int32_t handle, uint32_t ticks, bool activate) {
  if (ShuttingDown()) return;
  CheckException(this, ValidDispatcher()->SetTimerTrigger(handle, ticks, activate));
}
void TCustomSerialPort::SetStatusTrigger(int32_t handle, uint32_t value, bool activate) {
  if (ShuttingDown()) return;
  CheckException(this, ValidDispatcher()->SetStatusTrigger(handle, value, activate));
}

// ---------------------------------------------------------------- properties

void TCustomSerialPort::SetDeviceLayer(TDeviceLayer v) {
  // The call is ignored while the port is open and for any layer other than dlWin32.
  if (phase_ == TPortPhase::ppOpen || v != TDeviceLayer::dlWin32) return;
  deviceLayer_ = v;
}

void TCustomSerialPort::SetBaud(int32_t v) {
  // The same value is skipped unless ReapplyProperties forces it. On an open port, the whole line
  // format is sent again together.
  if (v == baud_ && !forceApply_) return;
  baud_ = v;
  if (phase_ == TPortPhase::ppOpen)
    CheckException(
        this, dispatcher_->SetLine(baud_, static_cast<uint32_t>(parity_), dataBits_, stopBits_));
}

void TCustomSerialPort::SetParity(TParity v) {
  if (v == parity_ && !forceApply_) return;
  parity_ = v;
  if (phase_ == TPortPhase::ppOpen)
    CheckException(
        this, dispatcher_->SetLine(baud_, static_cast<uint32_t>(parity_), dataBits_, stopBits_));
}

void TCustomSerialPort::SetDataBits(uint16_t v) {
  if (v == dataBits_ && !forceApply_) return;
  dataBits_ = v;
  if (phase_ == TPortPhase::ppOpen)
    CheckException(
        this, dispatcher_->SetLine(baud_, static_cast<uint32_t>(parity_), dataBits_, stopBits_));
}

void TCustomSerialPort::SetStopBits(uint16_t v) {
  if (v == stopBits_ && !forceApply_) return;
  stopBits_ = v;
  if (phase_ == TPortPhase::ppOpen)
    CheckException(
        this, dispatcher_->SetLine(baud_, static_cast<uint32_t>(parity_), dataBits_, stopBits_));
}

void TCustomSerialPort::SetInSize(uint16_t v) {
  inSize_ = v;
  // Both buffer sizes are sent together, and the dispatcher's result is not checked.
  if (phase_ == TPortPhase::ppOpen) dispatcher_->SetCommBuffers(inSize_, outSize_);
}

void TCustomSerialPort::SetOutSize(uint16_t v) {
  outSize_ = v;  // the output ring keeps its size until the next open
  if (phase_ == TPortPhase::ppOpen) dispatcher_->SetCommBuffers(inSize_, outSize_);
}

void TCustomSerialPort::SetDTR(bool v) {
  if (v == dtr_ && !forceApply_) return;
  // The device is set before the field, so a failed call that throws leaves dtr_ at its old value.
  // SetBaud stores its field first instead.
  if (phase_ == TPortPhase::ppOpen) CheckException(this, dispatcher_->SetDtr(v));
  dtr_ = v;
}

void TCustomSerialPort::SetRTS(bool v) {
  if (v == rts_ && !forceApply_) return;
  if (phase_ == TPortPhase::ppOpen) CheckException(this, dispatcher_->SetRts(v));
  rts_ = v;
}

void TCustomSerialPort::SetHWFlowOptions(uint32_t v) {
  if (v == hwFlow_ && !forceApply_) return;
  if (v != 0) {
    // These defaults apply when flow is turned on and the thresholds are unset or too large. With
    // inSize_ 4096, BufferFull becomes 3686 and BufferResume 409.
    if (BufferFull == 0 || BufferFull > inSize_) BufferFull = static_cast<uint16_t>(0.9 * inSize_);
    if (BufferResume == 0 || BufferResume > BufferFull)
      BufferResume = static_cast<uint16_t>(0.1 * inSize_);
  }
  if (phase_ == TPortPhase::ppOpen)
    CheckException(this, dispatcher_->HWFlowOptions(BufferFull, BufferResume, v));
  hwFlow_ = v;
  // RTS or CTS hardware flow turns RS485 mode off in the field; SetRS485Mode does the reverse to
  // hwFlow_.
  if (v & (hwfUseRTS | hwfRequireCTS)) rs485_ = false;
}

void TCustomSerialPort::SetSWFlowOptions(TSWFlowOptions v) {
  if (v == swFlow_ && !forceApply_) return;
  if (v != TSWFlowOptions::swfNone) {
    // With inSize_ 4096, BufferFull becomes 3072 and BufferResume 1024.
    if (BufferFull == 0 || BufferFull > inSize_) BufferFull = static_cast<uint16_t>(0.75 * inSize_);
    if (BufferResume == 0 || BufferResume > BufferFull)
      BufferResume = static_cast<uint16_t>(0.25 * inSize_);
  }
  if (phase_ == TPortPhase::ppOpen) {
    if (v == TSWFlowOptions::swfNone) {
      CheckException(this, dispatcher_->SWFlowDisable());
    } else {
      // swfReceive maps to 2, swfTransmit to 1, and any other value to 3.
      uint32_t mode = v == TSWFlowOptions::swfReceive    ? 2
                      : v == TSWFlowOptions::swfTransmit ? 1
                                                         : 3;
      CheckException(this, dispatcher_->SWFlowEnable(BufferFull, BufferResume, mode));
    }
  }
  swFlow_ = v;
}

void TCustomSerialPort::SetXOnChar(char c) {
  if (c == xonChar_ && !forceApply_) return;
  xonChar_ = c;
  // Both characters are always sent together, so changing one resends the other.
  if (phase_ == TPortPhase::ppOpen)
    CheckException(this, dispatcher_->SWFlowChars(xonChar_, xoffChar_));
}

void TCustomSerialPort::SetXOffChar(char c) {
  if (c == xoffChar_ && !forceApply_) return;
  xoffChar_ = c;
  if (phase_ == TPortPhase::ppOpen)
    CheckException(this, dispatcher_->SWFlowChars(xonChar_, xoffChar_));
}

void TCustomSerialPort::SetRS485Mode(bool v) {
  if (v == rs485_ && !forceApply_) return;
  rs485_ = v;
  // Turning RS485 on clears the RTS and CTS flow flags in the field and turns RTS off through
  // SetRTS, which reaches the device when the port is open.
  if (v) {
    hwFlow_ &= ~(hwfUseRTS | hwfRequireCTS);
    SetRTS(false);
  }
  if (phase_ == TPortPhase::ppOpen) dispatcher_->SetRS485Mode(v);
}

void TCustomSerialPort::SetTriggerLength(uint16_t v) {
  if (v == triggerLength_ && !forceApply_) return;
  triggerLength_ = v;
  if (phase_ == TPortPhase::ppOpen) dispatcher_->ChangeLengthTrigger(v);
}

void TCustomSerialPort::SetThreadBoost(TThreadBoost v) {
  if (v == threadBoost_ && !forceApply_) return;
  threadBoost_ = v;
  if (phase_ == TPortPhase::ppOpen) dispatcher_->SetThreadBoost(v);
}

namespace {
// The state a closed port keeps: only on and off.
TTraceLogState Stored(TTraceLogState v) {
  // Dump, append, clear and pause are not kept by a closed port; each of them is stored as off.
  return v == TTraceLogState::tlOn ? v : TTraceLogState::tlOff;
}
}  // namespace

void TCustomSerialPort::SetTracing(TTraceLogState v) {
  SetRecording(TBaseDispatcher::Recording::Trace, tracing_, v, TraceSize, TraceName, TraceHex,
               TraceAllHex);
}

void TCustomSerialPort::SetLogging(TTraceLogState v) {
  SetRecording(TBaseDispatcher::Recording::Log, logging_, v, LogSize, LogName, LogHex, LogAllHex);
}

void TCustomSerialPort::SetRecording(TBaseDispatcher::Recording which, TTraceLogState& state,
                                     TTraceLogState v, uint32_t size, const std::string& name,
                                     bool hex, bool allHex) {
  // On a closed port only the state is recorded, and ReapplyProperties applies it at the next
  // open.
  if (phase_ != TPortPhase::ppOpen || !dispatcher_) {
    state = Stored(v);
    return;
  }
  TBaseDispatcher* d = dispatcher_.get();
  switch (v) {
    case TTraceLogState::tlOff:
      d->AbortRecording(which);
      // Off aborts the recording, and on starts a new one of the given size; both set the state.
      state = v;
      break;
    case TTraceLogState::tlOn:
      d->StartRecording(which, size);
      state = v;
      break;
    case TTraceLogState::tlDump:
    case TTraceLogState::tlAppend:
      // Dump and append write the recording only while it is on or paused, and leave the state
      // unchanged; append passes true for appending.
      if (state == TTraceLogState::tlOn || state == TTraceLogState::tlPause)
        d->DumpRecording(which, name, hex, allHex, v == TTraceLogState::tlAppend);
      break;
    case TTraceLogState::tlClear:
      // Clear empties the recording but keeps the state.
      d->ClearRecording(which);
      break;
    case TTraceLogState::tlPause:
      // Pause works only from on; pausing an off or already paused recording changes nothing.
      if (state == TTraceLogState::tlOn) {
        d->PauseRecording(which, true);
        state = v;
      }
      break;
  }
}

}  // namespace dorv::serial
