// Reading from the receive ring and writing into the output ring.
#include <algorithm>
#include <cstring>

#include "serial/dispatcher.h"
#include "serial/dispatcher_internal.h"
#include "serial/serial_errors.h"
#include "serial/serial_port.h"

namespace dorv::serial {

using internal::kLargeRead;
using internal::Wrap;
using platform::TComStat;

uint32_t TBaseDispatcher::GetComError(TComStat& stat) {
  uint32_t errors = DeviceError(stat);
  std::lock_guard<std::recursive_mutex> lock(outputLock_);
  uint32_t used = 0;
  if (outFull_)
    used = outSize_;
  else if (outTail_ < outHead_)
    used = outHead_ - outTail_;
  else if (outHead_ < outTail_)
    used = outHead_ + outSize_ - outTail_;
  stat.cbOutQue = used;
  return errors;
}

uint32_t TBaseDispatcher::RefreshInQueue() {
  RefreshStatus();
  std::lock_guard<std::recursive_mutex> lock(dispatchLock_);
  return comStat_.cbInQue;
}

void TBaseDispatcher::RefreshStatus() {
  TComStat stat;
  uint32_t errors = GetComError(stat);
  std::lock_guard<std::recursive_mutex> lock(dispatchLock_);
  comStat_ = stat;
  lineErrors_ |= errors & 0x1F;
}

uint32_t TBaseDispatcher::UnreadLocked() const {
  if (inFull_) return kDispatchBufferSize;
  return Wrap(inTail_ + kDispatchBufferSize - inHead_);
}

uint32_t TBaseDispatcher::TakeReadAheadLocked() {
  uint32_t moved = 0;
  while (readAheadCount_ > moved && !inFull_) {
    // The contiguous room from InTail, as below.
    uint32_t room = inHead_ > inTail_ ? inHead_ - inTail_ : kDispatchBufferSize - inTail_;
    uint32_t n = std::min(room, readAheadCount_ - moved);
    std::memcpy(dispatchBuffer_.get() + inTail_, readAhead_.data() + moved, n);
    AddTrace('R', dispatchBuffer_.get() + inTail_, n);
    inTail_ = Wrap(inTail_ + n);
    inTotal_ += n;
    moved += n;
    inFull_ = inTail_ == inHead_;
  }
  if (moved > 0) {
    readAheadCount_ -= moved;
    std::memmove(readAhead_.data(), readAhead_.data() + moved, readAheadCount_);
    owner_->NoteTraffic();
    if (readingAhead_) signals_.Set(kAheadRoom);
  }
  return moved;
}

uint32_t TBaseDispatcher::ExtractData() {
  std::lock_guard<std::recursive_mutex> lock(inputLock_);
  if (inFull_ || !dispatchBuffer_) return 0;
  // The device is read under the read-ahead's lock, and only once what was
  // read ahead is in the ring.
  std::lock_guard<std::mutex> readAheadLock(readAheadLock_);
  uint32_t moved = TakeReadAheadLocked();
  if (readAheadCount_ > 0 || inFull_) return moved;  // the ring is full
  for (;;) {
    // The driver's count tells "nothing yet" from a hang-up, which a
    // terminal without a minimum read count reports alike (a read of 0
    // bytes).
    if (RefreshInQueue() == 0) break;
    // The contiguous room from InTail (to the ring's end, or to InHead).
    uint32_t chunk = inHead_ > inTail_ ? inHead_ - inTail_ : kDispatchBufferSize - inTail_;
    long got = ReadCom(dispatchBuffer_.get() + inTail_, chunk);
    if (got <= 0) break;  // a failed read yields no bytes
    got = std::min<long>(got, chunk);
    owner_->NoteTraffic();
    AddTrace('R', dispatchBuffer_.get() + inTail_, static_cast<uint32_t>(got));
    inTail_ = Wrap(inTail_ + static_cast<uint32_t>(got));
    inTotal_ += static_cast<uint64_t>(got);
    moved += static_cast<uint32_t>(got);
    inFull_ = inTail_ == inHead_;
    // Read again when the read reached the ring's end (the rest goes to its
    // start), or when it was large: a fast stream, whose driver (which hands
    // over a few kilobytes at a time) may hold more already. A slow stream's
    // small reads cost no second look.
    if (inFull_ || (static_cast<uint32_t>(got) < chunk && static_cast<uint32_t>(got) < kLargeRead))
      break;
  }
  return moved;
}

bool TBaseDispatcher::BeginReadLease(CallState* call, uint64_t delivery) {
  std::lock_guard<std::recursive_mutex> lock(inputLock_);
  // Only inside the availability delivery the call belongs to, and only
  // when no earlier handler still holds a lease.
  if (!inAvailDelivery_ || delivery != deliverySeq_ || leaseOpen_ || !dispatchBuffer_) return false;
  leaseOpen_ = true;
  leaseRevoked_ = false;
  leaseCall_ = call;
  uint32_t unread = UnreadLocked();
  uint32_t skip = std::min(handlerReadCount_, unread);
  uint32_t from = Wrap(inHead_ + skip);
  leaseAvail_ = unread - skip;
  uint32_t first = std::min(leaseAvail_, kDispatchBufferSize - from);
  readWindow_.next = dispatchBuffer_.get() + from;
  readWindow_.end = readWindow_.next + first;
  readWindow_.wrapTo = dispatchBuffer_.get();
  readWindow_.wrapCount = leaseAvail_ - first;
  tl_readLease = this;  // the caller puts back what it was
  return true;
}

void TBaseDispatcher::EndReadLease(CallState* call) {
  std::lock_guard<std::recursive_mutex> lock(inputLock_);
  if (!leaseOpen_ || leaseCall_ != call) return;
  FoldReadWindowLocked();
  bool heldBack = leaseRevoked_;
  if (leaseRevoked_) ReconcileReadLeaseLocked();
  leaseOpen_ = false;
  leaseCall_ = nullptr;
  // A delivery held back for the handler may go now.
  if (heldBack) signals_.Set(kWake);
}

void TBaseDispatcher::FoldReadWindowLocked() {
  handlerReadCount_ += leaseAvail_ - readWindow_.Left();
  leaseAvail_ = 0;
  readWindow_ = {};
}

void TBaseDispatcher::SettleReadLeaseLocked() {
  // Every operation on the ring but the window's own reads comes here first:
  // from the holder's thread, the window's reads are counted and the rest
  // of the delivery is read under the lock.
  if (!leaseOpen_ || tl_readLease != this) return;
  FoldReadWindowLocked();
  if (leaseRevoked_) ReconcileReadLeaseLocked();
}

void TBaseDispatcher::ReconcileReadLeaseLocked() {
  // The holder of a lease whose delivery has ended removes what it and the
  // delivery's other handlers read; its later reads remove bytes directly.
  leaseRevoked_ = false;
  uint32_t take = std::min(std::max(leasePendingMax_, handlerReadCount_), UnreadLocked());
  inHead_ = Wrap(inHead_ + take);
  if (take > 0) inFull_ = false;
  handlerReadCount_ = 0;
  leasePendingMax_ = 0;
}

bool TBaseDispatcher::CharReadyLocked() {
  std::lock_guard<std::recursive_mutex> lock(inputLock_);
  if (!dispatchBuffer_) return false;
  SettleReadLeaseLocked();
  if (inAvailDelivery_) return handlerReadCount_ < UnreadLocked();
  return inTail_ != inHead_ || inFull_;
}

int32_t TBaseDispatcher::PeekChar(char& c, uint32_t position) {
  std::lock_guard<std::recursive_mutex> lock(inputLock_);
  if (!dispatchBuffer_ || position == 0) return ecBufferIsEmpty;
  SettleReadLeaseLocked();
  uint32_t skip = inAvailDelivery_ ? handlerReadCount_ : 0;
  if (skip + position > UnreadLocked()) return ecBufferIsEmpty;
  c = dispatchBuffer_[Wrap(inHead_ + skip + position - 1)];
  return 0;
}

int32_t TBaseDispatcher::GetCharLocked(char& c) {
  std::lock_guard<std::recursive_mutex> lock(inputLock_);
  if (!dispatchBuffer_) return ecBufferIsEmpty;
  SettleReadLeaseLocked();
  if (inAvailDelivery_) {
    // Counted only; the delivery removes what its handlers read.
    if (handlerReadCount_ >= UnreadLocked()) return ecBufferIsEmpty;
    c = dispatchBuffer_[Wrap(inHead_ + handlerReadCount_)];
    ++handlerReadCount_;
  } else {
    if (UnreadLocked() == 0) return ecBufferIsEmpty;
    c = dispatchBuffer_[inHead_];
    inHead_ = Wrap(inHead_ + 1);
    inFull_ = false;
  }
  return 0;
}

int32_t TBaseDispatcher::PeekBlock(char* buf, uint32_t n) {
  std::lock_guard<std::recursive_mutex> lock(inputLock_);
  for (uint32_t i = 0; i < n; ++i)
    if (PeekChar(buf[i], i + 1) != 0) return ecBufferIsEmpty;
  return static_cast<int32_t>(n);
}

int32_t TBaseDispatcher::GetBlock(char* buf, uint32_t n) {
  std::lock_guard<std::recursive_mutex> lock(inputLock_);
  if (n > InBuffUsed()) return ecGetBlockFail;
  for (uint32_t i = 0; i < n; ++i) GetChar(buf[i]);
  return static_cast<int32_t>(n);
}

int32_t TBaseDispatcher::FlushInBuffer() {
  std::lock_guard<std::recursive_mutex> lock(inputLock_);
  SettleReadLeaseLocked();
  int32_t rc;
  {
    // What was read ahead is part of the device's queue: it goes with it.
    std::lock_guard<std::mutex> readAheadLock(readAheadLock_);
    rc = FlushDevice(platform::PURGE_RXABORT | platform::PURGE_RXCLEAR);
    readAheadCount_ = 0;
  }
  if (inAvailDelivery_) {
    maxHandlerReadCount_ = UnreadLocked();
  } else {
    inHead_ = inTail_;
    handlerReadCount_ = 0;
  }
  inFull_ = false;
  std::lock_guard<std::recursive_mutex> dl(dispatchLock_);
  for (auto& t : dataTriggers_) {
    t.MatchState.fill(0);
    t.Matched = false;
  }
  return rc;
}

uint32_t TBaseDispatcher::InBuffUsed() {
  std::lock_guard<std::recursive_mutex> lock(inputLock_);
  SettleReadLeaseLocked();
  uint32_t used = UnreadLocked();
  return inAvailDelivery_ ? used - std::min(used, handlerReadCount_) : used;
}

uint32_t TBaseDispatcher::InBuffFree() {
  return kDispatchBufferSize - InBuffUsed();
}

int32_t TBaseDispatcher::PutBlock(const char* data, uint32_t n) {
  if (n == 0) return 0;
  uint32_t errors;
  uint32_t direct = 0;  // bytes the driver took at once
  {
    std::lock_guard<std::recursive_mutex> lock(outputLock_);
    if (!outRing_) return ecCommNotOpen;
    TComStat stat;
    errors = GetComError(stat);
    uint32_t room = outSize_ - stat.cbOutQue;
    if (n > room) return ecOutputBufferTooSmall;
    // With nothing queued (the output thread is not writing either: it
    // clears the ring only once its write has returned), the bytes go to the
    // driver at once, as far as it takes them without waiting: an answer
    // then leaves without a hand-over to the output thread. The rest, and
    // anything after a refusal, is queued for that thread as always.
    if (stat.cbOutQue == 0) {
      long written = TryWriteDevice(data, n);
      if (written > 0) direct = static_cast<uint32_t>(std::min<long>(written, n));
    }
    const char* rest = data + direct;
    uint32_t left = n - direct;
    uint32_t first = std::min(left, outSize_ - outHead_);
    std::memcpy(outRing_.get() + outHead_, rest, first);
    std::memcpy(outRing_.get(), rest + first, left - first);
    outHead_ = (outHead_ + left) % outSize_;
    if (left > 0 && left == room) outFull_ = true;
  }
  owner_->NoteTraffic();
  ++queuedBlocks_;
  if (direct < n) signals_.Set(kTxData);
  std::lock_guard<std::recursive_mutex> lock(dispatchLock_);
  lineErrors_ = errors & 0x1F;
  txWritten_ = true;
  AddTrace('T', data, n);
  if (log_.Taking()) AddLog("PutBlock " + std::to_string(n));
  return 0;
}

int32_t TBaseDispatcher::FlushOutBuffer() {
  if (outAlive_) {
    signals_.Set(kTxFlush);
    CancelDeviceWrite();
    // Until the output thread has stopped writing (or has ended).
    while (outAlive_ && !signals_.WaitAny(kFlushAck, 20)) {
    }
    signals_.Reset(kFlushAck);
  }
  std::lock_guard<std::recursive_mutex> lock(outputLock_);
  outFull_ = false;
  outHead_ = outTail_ = 0;
  ++flushGeneration_;
  return FlushDevice(platform::PURGE_TXABORT | platform::PURGE_TXCLEAR);
}

uint32_t TBaseDispatcher::OutBuffUsed() {
  RefreshStatus();
  std::lock_guard<std::recursive_mutex> lock(dispatchLock_);
  return comStat_.cbOutQue;
}

uint32_t TBaseDispatcher::OutBuffFree() {
  return outSize_ - OutBuffUsed();
}

}  // namespace dorv::serial
