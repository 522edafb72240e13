#pragma once
// What every front end (the Qt and the Win32 one) does the same way around
// its own widgets and loop: a user's action entering the model, a control's
// view following its model, a form's window taking the form's hooks, and
// the toolkit's loop run on the front end's loop.
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "core/event_loop.h"
#include "ui/controls.h"
#include "ui/form.h"

namespace dorv::ui {

// Runs a user's action on the model the way the toolkit does: an exception
// that escapes goes to the application's exception display. Afterwards the
// front end's hook runs (it ends the front end's loop once the program was
// told to end).
void RunUserAction(const std::function<void()>& action);
void SetAfterUserAction(std::function<void()> hook);

// A control's view: brought up to date from its model property by property,
// and following the model's changes from Attach() on.
class ControlFollower {
 public:
  virtual ~ControlFollower();
  ControlFollower(const ControlFollower&) = delete;
  ControlFollower& operator=(const ControlFollower&) = delete;

  TControl& Model() const { return model_; }

 protected:
  explicit ControlFollower(TControl& model) : model_(model) {}
  // Call at the end of the derived constructor: brings the view up to date
  // and starts following the model.
  void Attach();
  // Brings the view up to date after a change of the model's property p.
  void Update(Prop p);
  // What Update does, by the front end and the control's kind.
  virtual void Sync(Prop p) = 0;
  // True while the view is being brought up to date from the model: its
  // signals then are not the user's.
  bool Syncing() const { return syncing_ > 0; }

 private:
  TControl& model_;
  int observer_ = 0;
  int syncing_ = 0;
};

// A form's window: the form's invalidations and picture grabs reach it, and
// it follows the form's property changes, from Attach() until Detach() (or
// its end).
class FormFollower {
 public:
  virtual ~FormFollower();
  FormFollower(const FormFollower&) = delete;
  FormFollower& operator=(const FormFollower&) = delete;

  TForm& Model() const { return form_; }

 protected:
  explicit FormFollower(TForm& form) : form_(form) {}
  void Attach();
  void Detach();
  virtual void Invalidate() = 0;
  // The client area as drawn now (RGB, 3 bytes a pixel, rows top down).
  virtual void Grab(int& w, int& h, std::vector<unsigned char>& rgb) = 0;
  virtual void Sync(Prop p) = 0;

 private:
  TForm& form_;
  int observer_ = 0;
};

// Runs the toolkit's loop on a front end's own loop: work that arrives from
// any thread wakes the front end's loop once, which then processes a batch
// of it; a single timer of the front end fires when the earliest toolkit
// timer is due. Synchronous calls are held while one runs, so that a handler
// delivered that way is never entered twice. A front end supplies the wake
// and the timer.
class LoopDriver {
 public:
  // afterWork runs after each batch of processed work (the front end checks
  // there whether the program was asked to end).
  LoopDriver(core::EventLoop& loop, std::function<void()> afterWork);
  virtual ~LoopDriver();
  LoopDriver(const LoopDriver&) = delete;
  LoopDriver& operator=(const LoopDriver&) = delete;

 protected:
  // Call at the end of the derived constructor, once Wake works: from then
  // on arriving work wakes the front end. Detach() in the derived
  // destructor, before what Wake uses goes.
  void Attach();
  void Detach();
  // Processes the work waiting (at most a batch) and arms the timer: the
  // front end calls it when woken and when its timer fires.
  void Process();
  // Asks for Process() at the next turn of the front end's loop (any
  // thread, at most once until Process runs).
  void Schedule();
  // The front end's part: have Process() run at the next turn (any thread);
  // run the timer once after `left`, or stop it when nothing is due.
  virtual void Wake() = 0;
  virtual void ArmTimer(std::optional<std::chrono::milliseconds> left) = 0;

 private:
  // What the wake hook (any thread) reaches; it may outlive the driver.
  struct Waker {
    std::mutex mutex;
    LoopDriver* driver = nullptr;
    std::atomic<bool> scheduled{false};
  };
  core::EventLoop& loop_;
  std::function<void()> afterWork_;
  std::shared_ptr<Waker> waker_ = std::make_shared<Waker>();
};

}  // namespace dorv::ui
