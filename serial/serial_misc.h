#pragma once
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace dorv::serial {

// Base of the serial layer's components: the loading and design states that
// decide whether errors are raised or returned, and the component tag.
class TBaseComponent {
 public:
  virtual ~TBaseComponent() = default;

  bool Loading() const { return loading_; }
  bool Designing() const { return designing_; }
  int32_t Tag = 0;

  // Starts loading stored properties; Loaded() ends it.
  void BeginLoading() { loading_ = true; }
  virtual void Loaded() { loading_ = false; }

 protected:
  bool loading_ = false;
  bool designing_ = false;
};

// "COM" followed by n in decimal.
std::string ComName(int n);

// A set of signals, each auto-reset (cleared by the wait that takes it) or
// manual-reset (stays set until Reset), with waits on any of several. Every
// waiting thread sleeps on a lock and condition variable of its own, and
// setting a signal wakes only the threads that wait for that signal, after
// the set's lock is released: the threads of a port set and wait at the same
// moments, and one woken to find a shared lock held would sleep and be woken
// once more.
class TSignalSet {
 public:
  explicit TSignalSet(uint32_t manualMask = 0) : manual_(manualMask) { waiters_.reserve(8); }

  void Set(uint32_t bits);
  void Reset(uint32_t bits);
  bool IsSet(uint32_t bit);
  // Waits until one of the bits in mask is set, up to timeoutMs (-1 = no
  // limit). Returns that bit (the lowest set), taking it when auto-reset;
  // 0 on time-out.
  uint32_t WaitAny(uint32_t mask, int timeoutMs = -1);
  // Takes the bit if it is set, without waiting.
  bool TryTake(uint32_t bit);

 private:
  // A thread's own, kept for its whole life: a wake-up given after the
  // set's lock may reach it late, in a later wait, which then looks at the
  // set again and sleeps on.
  struct Waiter {
    uint32_t mask = 0;  // the set's lock
    std::mutex mutex;
    std::condition_variable cv;
    bool woken = false;  // its own lock
  };
  // Takes the lowest of the bits in mask that is set (the set's lock held).
  uint32_t TakeLocked(uint32_t mask);

  std::mutex mutex_;
  std::vector<std::shared_ptr<Waiter>> waiters_;  // the threads inside WaitAny now
  uint32_t state_ = 0;
  uint32_t manual_;
};

// Ticks of 55 ms from the millisecond clock.
constexpr uint32_t kMsPerTick = 55;
constexpr uint32_t kMaxTimerTicks = 39045157;
uint32_t CurrentTick();
uint64_t CurrentMs();

// A countdown in ticks.
struct EventTimer {
  uint32_t StartTicks = 0;
  uint32_t ExpireTicks = 0;
};
void NewTimer(EventTimer& t, uint32_t ticks);
bool TimerExpired(const EventTimer& t);
uint32_t TimerTicksRemaining(const EventTimer& t);
void ExtendTimer(EventTimer& t, uint32_t ticks);

}  // namespace dorv::serial
