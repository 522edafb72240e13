// The dispatcher's three threads: the communications thread that waits on the
// device and fills the receive ring, the dispatching thread that runs the
// triggers and delivers them, and the output thread that drains the output ring.
#include <algorithm>
#include <cstring>

#include "core/event_loop.h"
#include "serial/dispatcher.h"
#include "serial/dispatcher_internal.h"
#include "serial/serial_port.h"

namespace dorv::serial {

using internal::kLargeRead;
using internal::tl_dispatcherOfThread;
using platform::TComStat;
using platform::WaitResult;

namespace {

// Events of the communications thread's wait.
// Received bytes that come within kStreamGap of the end of the last gathering
// (or of the last event), at fewer than kSlowStreamBytesPerMs, are a slow
// stream, gathered for kStreamGather before the pass: as long as a USB serial
// converter holds a slow line's characters by default (its latency timer),
// about 184 characters at 115200 baud, which brings 11.5 a millisecond.
constexpr auto kStreamGap = std::chrono::milliseconds(5);
constexpr auto kStreamGather = std::chrono::milliseconds(16);
constexpr int64_t kSlowStreamBytesPerMs = 64;
// A pass that moved fewer bytes than this brought a message of its own (a
// byte alone, a short notice), not a share of a stream: what follows it is
// passed on at once, never held for the gathering.
constexpr uint32_t kStreamPassBytes = 8;
// Rounds of moving and delivering bytes in one dispatching pass (each after
// one that moved at least kLargeRead).
constexpr int kRoundsPerPass = 16;
constexpr uint32_t kComEventMask = platform::EV_RXCHAR | platform::EV_CTS | platform::EV_DSR |
                                   platform::EV_RLSD | platform::EV_BREAK | platform::EV_ERR |
                                   platform::EV_RING;
constexpr uint32_t kModemEvents =
    platform::EV_CTS | platform::EV_DSR | platform::EV_RLSD | platform::EV_RING | 0x2000;
constexpr uint32_t kLineEvents = platform::EV_BREAK | platform::EV_ERR;

// Modem status delta bits (the low nibble of the status register image).
constexpr uint32_t kDeltaCts = 0x01, kDeltaDsr = 0x02, kDeltaRi = 0x04, kDeltaDcd = 0x08;

}  // namespace

void TBaseDispatcher::ComThreadMain() {
  signals_.Set(kAck);
  auto lastEvent = std::chrono::steady_clock::time_point{};
  uint32_t lastQueued = queuedBlocks_;
  for (;;) {
    bool ringFull;
    {
      std::lock_guard<std::recursive_mutex> lock(inputLock_);
      ringFull = inFull_;
    }
    // With a full ring, waiting for received bytes would return at once
    // for bytes that cannot be moved yet: wait for the rest, and look again
    // after a moment. Bytes read ahead at the end of the last pass are
    // passed on at once: the device may hold nothing more to wake this.
    uint32_t mask = ringFull ? kComEventMask & ~platform::EV_RXCHAR : kComEventMask;
    uint32_t events = 0;
    WaitResult r;
    if (!ringFull && ReadAheadWaiting()) {
      events = platform::EV_RXCHAR;
      r = WaitResult::Event;
    } else {
      r = WaitComEvent(mask, events, ringFull ? 50 : -1);
    }
    if (r == WaitResult::Failed && !stopThreads_ && DeviceOpen()) {
      // The device went away under the open port (unplugged, hung up): no
      // wait will block again. The dispatching thread tells the port.
      lineLost_ = true;
      signals_.Set(kWake);
    }
    if (r == WaitResult::Failed || stopThreads_) break;
    if (r != WaitResult::Event) continue;
    // Received bytes that follow the last event closely, with nothing sent
    // since, at a rate of the wire's order are a slow stream (a paced
    // download): gathered for a moment, one pass then moves many bytes
    // instead of one or two. The first bytes after a pause, an answer to
    // output (a reply, an echo) and a fast stream (whose passes bring more
    // bytes for the time between them, even when one brings only a few) and
    // bytes after a pass of a few bytes alone are passed on at once.
    auto now = std::chrono::steady_clock::now();
    uint32_t queued = queuedBlocks_;
    auto gap = now - lastEvent;
    if (events == platform::EV_RXCHAR && queued == lastQueued && gap < kStreamGather + kStreamGap &&
        lastPassBytes_ >= kStreamPassBytes &&
        int64_t{lastPassBytes_} * 1000000 <
            kSlowStreamBytesPerMs *
                std::chrono::duration_cast<std::chrono::nanoseconds>(gap).count())
      std::this_thread::sleep_for(kStreamGather);
    lastEvent = now;
    lastQueued = queued;
    if (events & platform::EV_RING) ringSeen_ = true;
    eventMask_ |= events;
    signals_.Set(kRxEvent);
    // Only a fast stream is read ahead: a slow one's next bytes wait for
    // the next pass without costing this thread a wake-up each.
    if (readAheadOn_ && lastPassBytes_ >= kLargeRead)
      ReadAheadUntilPassDone();
    else
      signals_.WaitAny(kRxDone);
    if (stopThreads_) break;
  }
  signals_.Set(kAck);
}

void TBaseDispatcher::ReadAheadUntilPassDone() {
  // The dispatching thread ends the wait on the device when its pass is
  // done (or the port closes) and it sees this flag: set before the signal
  // is looked at, so that a pass that ends meanwhile either is seen here or
  // sees the flag (the signal set's lock orders the two).
  readingAhead_ = true;
  struct Done {
    std::atomic<bool>& flag;
    ~Done() { flag = false; }
  } done{readingAhead_};
  while (!signals_.TryTake(kRxDone)) {
    bool room;
    {
      std::lock_guard<std::mutex> lock(readAheadLock_);
      room = readAheadCount_ < readAhead_.size();
    }
    if (stopThreads_) {
      signals_.WaitAny(kRxDone);
      return;
    }
    if (!room) {
      // Full: on again once the pass has taken some of it.
      if (signals_.WaitAny(kRxDone | kAheadRoom) == kRxDone) return;
      continue;
    }
    uint32_t events = 0;
    WaitResult r = WaitComEvent(platform::EV_RXCHAR, events, -1);
    if (r == WaitResult::Failed) {
      // The device has gone: the next wait finds it so and says it.
      signals_.WaitAny(kRxDone);
      return;
    }
    if (r != WaitResult::Event || !(events & platform::EV_RXCHAR)) continue;
    std::lock_guard<std::mutex> lock(readAheadLock_);
    // The dispatching thread may have read the bytes since.
    if (RefreshInQueue() == 0) continue;
    long got = ReadCom(readAhead_.data() + readAheadCount_,
                       static_cast<uint32_t>(readAhead_.size() - readAheadCount_));
    if (got > 0) readAheadCount_ += static_cast<uint32_t>(got);
  }
}

void TBaseDispatcher::DispThreadMain() {
  tl_dispatcherOfThread = this;
  signals_.Set(kAck);
  while (!stopThreads_ && !closeWhenIdle_) {
    bool afterEvent =
        signals_.WaitAny(kRxEvent | kWake, PassesWithoutEvents() ? 50 : -1) == kRxEvent;
    if (stopThreads_) break;
    bool statusHit = false;
    uint32_t events = eventMask_.exchange(0);
    if (events & kModemEvents) {
      std::lock_guard<std::recursive_mutex> lock(dispatchLock_);
      if (events & platform::EV_CTS) modemStatus_ |= kDeltaCts;
      if (events & platform::EV_DSR) modemStatus_ |= kDeltaDsr;
      if (events & (platform::EV_RING | 0x2000)) modemStatus_ |= kDeltaRi;
      if (events & platform::EV_RLSD) modemStatus_ |= kDeltaDcd;
    }
    if ((events & kLineEvents)) RefreshStatus();
    if ((events & (kModemEvents | kLineEvents)) && !deliveringEvent_) {
      statusHit |= RunStatusTriggers();
      if (closeWhenIdle_) break;
    }
    // A stream that keeps coming is moved in several rounds of one pass:
    // while the handlers take everything a round brings and the device has
    // more, the next round goes on without a trip through the
    // communications thread (a bounded number, so that the events and the
    // timers after the pass are not held up).
    uint32_t passBytes = 0;
    for (int round = 0; round < kRoundsPerPass; ++round) {
      uint32_t moved = ExtractData();
      passBytes += moved;
      if (deliveringEvent_) break;
      statusHit |= RunStatusTriggers();
      if (closeWhenIdle_) break;
      while (CheckReceiveTriggers() && !closeWhenIdle_) {
      }
      if (closeWhenIdle_ || moved < kLargeRead || !RingEmpty()) break;
    }
    // What the communications thread judges the stream by.
    if (afterEvent) lastPassBytes_ = passBytes;
    if (closeWhenIdle_) break;
    if (statusHit) ResetStatusHits();
    signals_.Set(kRxDone);
    if (readingAhead_) CancelComWait();  // the communications thread reads ahead until this
    if (!closeWhenIdle_ && !deliveringEvent_) {
      {
        std::lock_guard<std::recursive_mutex> lock(dispatchLock_);
        globalStatusHit_ = false;
      }
      bool hit = false;
      for (;;) {
        bool fired = CheckStatusTriggers();
        hit |= fired;
        if (closeWhenIdle_) break;
        if (!fired && !CheckTimerTriggers()) break;
        if (closeWhenIdle_) break;
      }
      if (hit) ResetStatusHits();
    }
    // A lost line is told once everything received before it has been
    // delivered (a delivery held back for a busy handler comes first).
    if (lineLost_ && !lineLostTold_ && !deferredDelivery_ && !ReadAheadWaiting() &&
        !closeWhenIdle_ && !stopThreads_) {
      lineLostTold_ = true;
      TellLineLost();
    }
  }
  signals_.Set(kAck);
  // When the close was left to this thread, it also stops the others and
  // releases the buffers as it ends.
  finishOnExit_ = closeWhenIdle_.load();
}

bool TBaseDispatcher::RingEmpty() {
  std::lock_guard<std::recursive_mutex> lock(inputLock_);
  return !inFull_ && inTail_ == inHead_;
}

bool TBaseDispatcher::ReadAheadWaiting() {
  std::lock_guard<std::mutex> lock(readAheadLock_);
  return readAheadCount_ > 0;
}

bool TBaseDispatcher::PassesWithoutEvents() {
  // A pass runs after every communications event. Passes every 50 ms are
  // needed only while something can change without one: a timer or status
  // trigger armed, unread bytes (a delivery left for later, a full ring
  // the application empties), or no thread waiting for events.
  if (!comAlive_ || deferredDelivery_) return true;
  {
    std::lock_guard<std::recursive_mutex> lock(inputLock_);
    if (inFull_ || inTail_ != inHead_) return true;
  }
  std::lock_guard<std::recursive_mutex> lock(dispatchLock_);
  return std::any_of(timerTriggers_.begin(), timerTriggers_.end(),
                     [](const TTimerTrigger& t) { return t.Active; }) ||
         std::any_of(statusTriggers_.begin(), statusTriggers_.end(),
                     [](const TStatusTrigger& t) { return t.Active; });
}

void TBaseDispatcher::TellLineLost() {
  if (log_.Taking()) AddLog("LineLost");
  int32_t lParam = static_cast<int32_t>(static_cast<uint32_t>(handle_) << 16);
  std::lock_guard<std::recursive_mutex> lock(dispatchLock_);
  for (auto& h : wndHandlers_) {
    core::EventLoop* loop = h.Deleted ? nullptr : h.Window->Loop();
    if (!loop) continue;
    // Posted, not sent: the window acts on it between its other work, and
    // this thread does not wait for what it does (it closes the port).
    loop->Post([w = h.Window, lParam] {
      if (!w->Destroyed()) w->WndProc(MsgLineLost, 0, lParam);
    });
  }
}

bool TBaseDispatcher::RunStatusTriggers() {
  bool any = false;
  while (CheckStatusTriggers()) {
    any = true;
    if (closeWhenIdle_) break;
  }
  return any;
}

void TBaseDispatcher::OutThreadMain() {
  signals_.Set(kAck);
  while (!stopThreads_ && !closeWhenIdle_) {
    uint32_t s = signals_.WaitAny(kTxData | kTxFlush);
    if (s == kTxData) {
      if (stopThreads_) break;
      WriteOutRing();
    } else if (s == kTxFlush) {
      signals_.Set(kFlushAck);
    }
  }
  // A flush that came with the stop is answered too.
  if (signals_.TryTake(kTxFlush)) signals_.Set(kFlushAck);
}

void TBaseDispatcher::WriteOutRing() {
  for (;;) {
    uint32_t chunk;
    const char* from;
    uint64_t generation;
    {
      std::lock_guard<std::recursive_mutex> lock(outputLock_);
      if (!outRing_ || (!outFull_ && outHead_ == outTail_)) return;
      if (outTail_ < outHead_) {
        chunk = outHead_ - outTail_;
      } else if (outHead_ > 0) {
        // The data wraps: make it contiguous so that it goes in one write.
        std::vector<char> head(outRing_.get(), outRing_.get() + outHead_);
        std::memmove(outRing_.get(), outRing_.get() + outTail_, outSize_ - outTail_);
        std::memcpy(outRing_.get() + outSize_ - outTail_, head.data(), head.size());
        outHead_ = outHead_ + outSize_ - outTail_;
        outTail_ = 0;
        chunk = outHead_;
        if (outHead_ == outSize_) outHead_ = 0;  // still full
      } else {
        chunk = outSize_ - outTail_;
      }
      from = outRing_.get() + outTail_;
      generation = flushGeneration_;
    }
    bool cancelled = false;
    long written = WriteDevice(from, chunk, cancelled);
    // A failed write drops the chunk.
    uint32_t count = written < 0 ? chunk : static_cast<uint32_t>(written);
    if (written > 0) owner_->NoteTraffic();
    {
      std::lock_guard<std::recursive_mutex> lock(outputLock_);
      if (generation == flushGeneration_ && outRing_ && count > 0) {
        outTail_ += count;
        if (outTail_ >= outSize_) outTail_ = 0;
        if (outTail_ == outHead_) outHead_ = outTail_ = 0;
        outFull_ = false;
      }
    }
    if (signals_.TryTake(kTxFlush)) {
      signals_.Set(kFlushAck);
      return;
    }
    if (stopThreads_ || (cancelled && count == 0 && !DeviceOpen())) return;
  }
}

}  // namespace dorv::serial
