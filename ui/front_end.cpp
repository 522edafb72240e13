/*
 * Holds what front ends share: running a user action with exception routing, keeping views in step
 * with their models through observers, and driving the toolkit loop from the front end's loop
 * through a Waker that outlives the driver.
 */
#include "ui/front_end.h"

#include <algorithm>
#include <exception>

#include "ui/application.h"

namespace dorv::ui {

namespace {

std::function<void()>& AfterUserAction() {
  static std::function<void()> hook;
  return hook;
}

// Items processed per turn of the front end's loop before its own events
// get a turn.
constexpr int kBatch = 200;

}  // namespace

// Any exception from the action goes to the application when one exists and is otherwise dropped;
// the after-action hook runs either way.
void RunUserAction(const std::function<void()>& action) {
  try {
    action();
  } catch (...) {
    if (auto* app = Application()) app->HandleException(std::current_exception());
  }
  if (AfterUserAction()) AfterUserAction()();
}

void SetAfterUserAction(std::function<void()> hook) {
  AfterUserAction() = std::move(hook);
}

// ---- ControlFollower

ControlFollower::~ControlFollower() {
  if (observer_) model_.RemoveObserver(observer_);
}

void ControlFollower::Attach() {
  // Pushes every listed property to the view before observing, so the view starts in step even
  // with no later changes.
  for (Prop p :
       {Prop::Font, Prop::Caption, Prop::Text, Prop::Items, Prop::ItemIndex, Prop::Lines,
        Prop::Checked, Prop::Range, Prop::Position, Prop::Enabled, Prop::Geometry, Prop::Visible})
    Update(p);
  observer_ = model_.AddObserver([this](TComponent&, Prop p) { Update(p); });
}

void ControlFollower::Update(Prop p) {
  // A counter rather than a flag, so Syncing() stays true through nested updates.
  ++syncing_;
  Sync(p);
  --syncing_;
}

// ---- FormFollower

FormFollower::~FormFollower() {
  Detach();
}

void FormFollower::Attach() {
  form_.SetInvalidateHook([this] { Invalidate(); });
  form_.SetGrabHook([this](int& w, int& h, std::vector<unsigned char>& rgb) { Grab(w, h, rgb); });
  observer_ = form_.AddObserver([this](TComponent&, Prop p) { Sync(p); });
}

void FormFollower::Detach() {
  // Resetting observer_ and clearing both hooks lets the form fall back to its own paint and grab,
  // and makes a second Detach remove nothing.
  if (observer_) form_.RemoveObserver(observer_);
  observer_ = 0;
  form_.SetInvalidateHook(nullptr);
  form_.SetGrabHook(nullptr);
}

// ---- LoopDriver

LoopDriver::LoopDriver(core::EventLoop& loop, std::function<void()> afterWork)
    : loop_(loop), afterWork_(std::move(afterWork)) {}

LoopDriver::~LoopDriver() {
  Detach();
}

void LoopDriver::Attach() {
  {
    std::lock_guard<std::mutex> lock(waker_->mutex);
    waker_->driver = this;
  }
  loop_.SetHoldNestedSync(true);
  // The hook holds the Waker, not the driver: after Detach it finds driver null, and since it
  // calls Wake under the mutex, Detach waits for a wake in flight.
  loop_.SetWakeHook([waker = waker_] {
    if (waker->scheduled.exchange(true)) return;
    std::lock_guard<std::mutex> lock(waker->mutex);
    if (waker->driver) waker->driver->Wake();
  });
  Schedule();
}

void LoopDriver::Detach() {
  {
    std::lock_guard<std::mutex> lock(waker_->mutex);
    if (!waker_->driver) return;
    waker_->driver = nullptr;
  }
  loop_.SetWakeHook(nullptr);
  loop_.SetHoldNestedSync(false);
}

void LoopDriver::Schedule() {
  // One wake at a time is enough: Process handles everything that is
  // waiting when it runs.
  if (waker_->scheduled.exchange(true)) return;
  Wake();
}

void LoopDriver::Process() {
  // Cleared before processing so work arriving meanwhile wakes the front end again.
  waker_->scheduled.store(false);
  int done = 0;
  while (done < kBatch && loop_.ProcessOne()) ++done;
  if (done == kBatch) Schedule();  // more is waiting: go on at the next turn
  const auto due = loop_.NextDue();
  if (due)
    ArmTimer(std::max(std::chrono::milliseconds(0), std::chrono::ceil<std::chrono::milliseconds>(
                                                        *due - core::EventLoop::Clock::now())));
  else
    ArmTimer(std::nullopt);
  if (afterWork_) afterWork_();
}

}  // namespace dorv::ui
