#pragma once
#include <QObject>
#include <QSocketNotifier>
#include <QTimer>
#include <functional>
#include <memory>

#include "ui/front_end.h"

namespace dorv::qtui {

// Runs the toolkit's event loop on Qt's (ui::LoopDriver): work that arrives
// (from any thread) is processed at the next turn of Qt's loop, and a
// single-shot timer fires the toolkit's timers when the earliest one is due.
// Qt's nested loops (modal dialogs) keep processing it the same way.
class LoopBridge : public ui::LoopDriver {
 public:
  explicit LoopBridge(core::EventLoop& loop, std::function<void()> afterWork = {});
  ~LoopBridge() override;

 private:
  void Wake() override;
  void ArmTimer(std::optional<std::chrono::milliseconds> left) override;

  QObject context_;  // lives on the user-interface thread
  QTimer timer_;
  // Work that arrives is signalled through an eventfd watched by Qt's loop:
  // a write costs no allocation, unlike a posted call per arrival.
  int wakeFd_ = -1;
  std::unique_ptr<QSocketNotifier> notifier_;
};

}  // namespace dorv::qtui
