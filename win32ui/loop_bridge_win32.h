#pragma once
#include <functional>

#include "ui/front_end.h"
#include "win32ui/win32.h"

namespace dorv::win32ui {

// Runs the toolkit's event loop on the Windows message loop of the
// user-interface thread (ui::LoopDriver): work that arrives from any thread
// is announced by a message posted to a hidden message-only window, and a
// window timer fires the toolkit's timers when the earliest one is due.
// Modal loops (message boxes, file dialogs) dispatch the same messages, so
// the toolkit keeps running under them.
class LoopBridge : public ui::LoopDriver {
 public:
  explicit LoopBridge(core::EventLoop& loop, std::function<void()> afterWork = {});
  ~LoopBridge() override;

 private:
  static LRESULT CALLBACK WndProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
  void Wake() override;
  void ArmTimer(std::optional<std::chrono::milliseconds> left) override;

  HWND hwnd_ = nullptr;
};

}  // namespace dorv::win32ui
