/*
 * Forwards the serial dispatcher's device calls to a platform::CommDevice. Most calls return 0 on
 * success or the negated platform error code on failure, and ecCommNotOpen or a negated
 * invalid-handle code when no device was opened. OpenCom creates the device. CloseCom also stops
 * the dispatcher's threads before closing it.
 */
#include "serial/comm_dispatcher.h"

#include "serial/serial_errors.h"

namespace dorv::serial {

using platform::WaitResult;

TCommDispatcher::~TCommDispatcher() {
  Shutdown();
}

// The two size arguments are ignored. If Open reports no error code, kErrGenFailure is used, so a
// failure always returns a negative value.
int32_t TCommDispatcher::OpenCom(const std::string& name, uint32_t, uint32_t) {
  int error = 0;
  device_ = platform::CommDevice::Open(name, error);
  if (!device_) return -(error ? error : platform::kErrGenFailure);
  return 0;
}

int32_t TCommDispatcher::CloseCom() {
  // Here an absent device returns -1, not ecCommNotOpen.
  if (!device_) return -1;
  if (ThreadsRunning()) {
    // The flag is set before the wait is cancelled, so a thread woken by CancelWait finds it
    // already set.
    stopThreads_ = true;
    device_->CancelWait();  // the pending wait for events returns
    signals_.Set(kRxDone);
  }
  // device_ is kept after closing, so DeviceOpen reports false through IsOpen.
  device_->Close();
  return 0;
}

bool TCommDispatcher::DeviceOpen() const {
  return device_ && device_->IsOpen();
}

std::string TCommDispatcher::DevicePath() const {
  return device_ ? device_->Path() : std::string();
}

int32_t TCommDispatcher::EscapeComFunction(int function) {
  if (!device_) return ecCommNotOpen;
  int e = device_->Escape(function);
  return e ? -e : 0;
}

int32_t TCommDispatcher::FlushDevice(uint32_t purgeFlags) {
  // Flushing an absent or closed device counts as success.
  if (!device_ || !device_->IsOpen()) return 0;
  int e = device_->Purge(purgeFlags);
  return e ? -e : 0;
}

uint32_t TCommDispatcher::DeviceError(platform::TComStat& stat) {
  // stat is cleared first, so with no device the caller gets an empty status and 0.
  stat = {};
  // Without the driver's transmit count: the dispatcher reports the fill of
  // its output ring instead.
  return device_ ? device_->ClearError(stat, false) : 0;
}

int32_t TCommDispatcher::GetComState(platform::TDcb& dcb) {
  if (!device_) return ecCommNotOpen;
  int e = device_->GetState(dcb);
  return e ? -e : 0;
}

int32_t TCommDispatcher::SetComState(const platform::TDcb& dcb) {
  if (!device_) return ecCommNotOpen;
  int e = device_->SetState(dcb);
  return e ? -e : 0;
}

int32_t TCommDispatcher::GetModemStatusPrim(uint32_t& status) {
  status = 0;
  if (!device_) return ecCommNotOpen;
  int e = device_->ModemStatus(status);
  return e ? -e : 0;
}

long TCommDispatcher::ReadCom(char* buf, uint32_t n) {
  return device_ ? device_->Read(buf, n) : 0;
}

long TCommDispatcher::WriteDevice(const char* buf, uint32_t n, bool& cancelled) {
  // Cleared first, so a true left over from an earlier call cannot survive a call made without a
  // device.
  cancelled = false;
  return device_ ? device_->Write(buf, n, cancelled) : -platform::kErrInvalidHandle;
}

long TCommDispatcher::TryWriteDevice(const char* buf, uint32_t n) {
  return device_ ? device_->TryWrite(buf, n) : -platform::kErrInvalidHandle;
}

void TCommDispatcher::CancelDeviceWrite() {
  if (device_) device_->CancelWrite();
}

WaitResult TCommDispatcher::WaitComEvent(uint32_t mask, uint32_t& events, int timeoutMs) {
  if (!device_) return WaitResult::Failed;
  return device_->WaitEvent(mask, events, timeoutMs);
}

void TCommDispatcher::CancelComWait() {
  if (device_) device_->CancelWait();
}

int32_t TCommDispatcher::SetupCom(uint32_t inSize, uint32_t outSize) {
  if (!device_) return ecCommNotOpen;
  int e = device_->SetupQueues(inSize, outSize);
  return e ? -e : 0;
}

}  // namespace dorv::serial
