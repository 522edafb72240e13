/*
 * Lets the core event loop run inside Qt's. Work reaches Process two ways: Wake writes to an
 * eventfd that a QSocketNotifier watches, and ArmTimer sets a single-shot precise timer for the
 * next deadline.
 */
#include "qtui/loop_bridge.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <QMetaObject>
#include <cstdint>

namespace dorv::qtui {

LoopBridge::LoopBridge(core::EventLoop& loop, std::function<void()> afterWork)
    : ui::LoopDriver(loop, std::move(afterWork)) {
  timer_.setSingleShot(true);
  timer_.setTimerType(Qt::PreciseTimer);
  QObject::connect(&timer_, &QTimer::timeout, &context_, [this] { Process(); });
  // Non-blocking, so the handler's read never stalls; without an eventfd, Wake falls back to
  // queued calls.
  wakeFd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (wakeFd_ >= 0) {
    notifier_ = std::make_unique<QSocketNotifier>(wakeFd_, QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, &context_, [this] {
      uint64_t count;
      // Reading resets the counter, so many wakes before one read become a single Process.
      [[maybe_unused]] ssize_t r = ::read(wakeFd_, &count, sizeof count);
      Process();
    });
  }
  Attach();
}

LoopBridge::~LoopBridge() {
  Detach();
  // The notifier goes before its descriptor is closed.
  notifier_.reset();
  if (wakeFd_ >= 0) ::close(wakeFd_);
}

void LoopBridge::Wake() {
  if (wakeFd_ >= 0) {
    uint64_t one = 1;
    // A failed write, such as a full counter, uses the queued call instead.
    if (::write(wakeFd_, &one, sizeof one) == sizeof one) return;
  }
  QMetaObject::invokeMethod(
      &context_, [this] { Process(); }, Qt::QueuedConnection);
}

void LoopBridge::ArmTimer(std::optional<std::chrono::milliseconds> left) {
  if (!left) {
    timer_.stop();
    return;
  }
  // A zero delay fires on the next pass of Qt's loop.
  timer_.start(static_cast<int>(left->count()));
}

}  // namespace dorv::qtui
