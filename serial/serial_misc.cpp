/*
 * Provides small helpers for the serial layer: the COM name, a set of signal bits that threads
 * wait on, and a tick clock with countdown timers. TSignalSet keeps its bits and the list of
 * current waiters under one mutex. Each waiting thread registers its own thread-local Waiter, and
 * Set wakes only the waiters whose mask meets the new bits, after releasing that mutex. The timers
 * count 55 ms ticks in 32 bits and compare unsigned differences, so they keep working across the
 * counter's wrap.
 */
#include "serial/serial_misc.h"

#include <algorithm>
#include <array>
#include <bit>

namespace dorv::serial {

std::string ComName(int n) {
  return "COM" + std::to_string(n);
}

void TSignalSet::Set(uint32_t bits) {
  // The waiters to wake, kept alive past the lock (a set has a handful).
  std::array<std::shared_ptr<Waiter>, 8> wake;
  std::size_t n = 0;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    state_ |= bits;
    for (const auto& w : waiters_)
      if ((w->mask & bits) && n < wake.size()) wake[n++] = w;
  }
  for (std::size_t i = 0; i < n; ++i) {
    {
      std::lock_guard<std::mutex> lock(wake[i]->mutex);
      wake[i]->woken = true;
    }
    wake[i]->cv.notify_one();
  }
}

void TSignalSet::Reset(uint32_t bits) {
  std::lock_guard<std::mutex> lock(mutex_);
  state_ &= ~bits;
}

bool TSignalSet::IsSet(uint32_t bit) {
  std::lock_guard<std::mutex> lock(mutex_);
  return (state_ & bit) != 0;
}

bool TSignalSet::TryTake(uint32_t bit) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!(state_ & bit)) return false;
  // Only auto-reset bits are cleared; a bit in manual_ stays set after it is taken.
  state_ &= ~(bit & ~manual_);
  return true;
}

uint32_t TSignalSet::TakeLocked(uint32_t mask) {
  // countr_zero picks the lowest set bit. For example, state 0b0110 with mask 0b0111 takes 0b0010.
  // Callers hold mutex_ and have already checked that state_ & mask is nonzero.
  uint32_t bit = 1u << std::countr_zero(state_ & mask);
  state_ &= ~(bit & ~manual_);
  return bit;
}

uint32_t TSignalSet::WaitAny(uint32_t mask, int timeoutMs) {
  thread_local const std::shared_ptr<Waiter> self = std::make_shared<Waiter>();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (state_ & mask) return TakeLocked(mask);
    // A zero time-out only polls, and no waiter is registered.
    if (timeoutMs == 0) return 0;
    self->mask = mask;
    {
      std::lock_guard<std::mutex> own(self->mutex);
      // The flag is cleared before registering. A wake-up from an earlier Set that lands after
      // this point makes the loop below look at the set again and sleep on.
      self->woken = false;
    }
    waiters_.push_back(self);
  }
  for (;;) {
    bool timedOut = false;
    {
      std::unique_lock<std::mutex> own(self->mutex);
      if (timeoutMs < 0)
        self->cv.wait(own, [&] { return self->woken; });
      else
        timedOut = !self->cv.wait_until(own, deadline, [&] { return self->woken; });
      // The wake-up is consumed before the set is looked at again, so the next pass of the loop
      // sleeps until a new one.
      self->woken = false;
    }
    // A wake-up meant for an earlier wait finds the set unchanged.
    std::lock_guard<std::mutex> lock(mutex_);
    // The waiter leaves waiters_ under the set's lock, so no later Set can pick it. A bit that is
    // set by the time of the deadline still wins over the time-out.
    if ((state_ & mask) || timedOut) {
      std::erase(waiters_, self);
      return (state_ & mask) ? TakeLocked(mask) : 0;
    }
  }
}

uint64_t CurrentMs() {
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                   std::chrono::steady_clock::now().time_since_epoch())
                                   .count());
}

uint32_t CurrentTick() {
  // Example: 1100 ms on the steady clock is tick 20. The 32-bit tick count wraps.
  return static_cast<uint32_t>(CurrentMs() / kMsPerTick);
}

void NewTimer(EventTimer& t, uint32_t ticks) {
  // Longer requests are capped at kMaxTimerTicks.
  ticks = std::min(ticks, kMaxTimerTicks);
  t.StartTicks = CurrentTick();
  t.ExpireTicks = t.StartTicks + ticks;  // wraps like the tick count
}

bool TimerExpired(const EventTimer& t) {
  // Differences of unsigned ticks stay right across the counter's wrap.
  return CurrentTick() - t.StartTicks >= t.ExpireTicks - t.StartTicks;
}

uint32_t TimerTicksRemaining(const EventTimer& t) {
  uint32_t elapsed = CurrentTick() - t.StartTicks;
  uint32_t length = t.ExpireTicks - t.StartTicks;
  // Example: start 100, expire 110, now 104. Elapsed is 4 and length is 10, so 6 ticks remain; at
  // tick 110 or later it returns 0.
  return elapsed >= length ? 0 : length - elapsed;
}

void ExtendTimer(EventTimer& t, uint32_t ticks) {
  // The new length still counts from the original start and is capped like NewTimer's, so
  // extending a timer that has already expired can bring it back to life.
  uint32_t length = std::min(t.ExpireTicks - t.StartTicks + ticks, kMaxTimerTicks);
  t.ExpireTicks = t.StartTicks + length;
}

}  // namespace dorv::serial
