/*
 * Owns one application's event loop, its headless modal boxes and its forms, and publishes itself
 * as the process-wide pointer that Application() returns. Construction makes the loop current and
 * routes its exceptions to HandleException. Destruction destroys the forms before clearing both
 * registrations. SetClock fixes a start time from which Now advances with the loop's clock.
 */
#include "ui/application.h"

#include <atomic>

#include "ui/headless_modals.h"

namespace dorv::ui {

namespace {
std::atomic<TApplication*> g_app{nullptr};
}

TApplication* Application() {
  return g_app.load();
}

TApplication::TApplication() {
  modals_ = std::make_unique<HeadlessModals>(&loop_);
  loop_.SetExceptionHandler([this](std::exception_ptr e) { HandleException(e); });
  core::EventLoop::SetCurrent(&loop_);
  // The most recently constructed application is the one Application() returns; any destructor
  // resets it to null.
  g_app.store(this);
}

TApplication::~TApplication() {
  // Forms are destroyed while the global pointer and the current loop are still set.
  DestroyForms();
  g_app.store(nullptr);
  core::EventLoop::SetCurrent(nullptr);
}

core::TDateTime TApplication::Now() const {
  if (!clockFixed_) return core::SystemNow();
  auto elapsed =
      std::chrono::duration<double, std::milli>(core::EventLoop::Clock::now() - clockAnchor_);
  // TDateTime counts days, so milliseconds are divided by 86,400,000: 1500 ms after SetClock adds
  // about 0.0000174.
  return clockStart_ + elapsed.count() / 86400000.0;
}

void TApplication::SetClock(core::TDateTime start) {
  clockFixed_ = true;
  clockStart_ = start;
  clockAnchor_ = core::EventLoop::Clock::now();
}

TForm* TApplication::FindForm(const std::string& name) const {
  for (auto& f : forms_)
    if (f->Name() == name) return f.get();
  return nullptr;
}

std::vector<TForm*> TApplication::Forms() const {
  std::vector<TForm*> out;
  for (auto& f : forms_) out.push_back(f.get());
  return out;
}

void TApplication::DestroyForms() {
  while (!forms_.empty()) forms_.pop_back();
  mainForm_ = nullptr;
}

void TApplication::ShowException(const std::exception& e) {
  modals_->ShowException(e.what());
}

// An exception not derived from std::exception is shown as "Unknown exception".
void TApplication::HandleException(std::exception_ptr e) {
  try {
    std::rethrow_exception(e);
  } catch (const std::exception& ex) {
    ShowException(ex);
  } catch (...) {
    modals_->ShowException("Unknown exception");
  }
}

}  // namespace dorv::ui
