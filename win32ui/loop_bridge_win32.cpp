/*
 * Drives the toolkit's event loop from a hidden message-only window. Wake posts a work message,
 * ArmTimer sets or kills a single window timer, and the window procedure turns either one into a
 * call to Process.
 */
#include "win32ui/loop_bridge_win32.h"

#include <algorithm>

namespace dorv::win32ui {

namespace {
constexpr UINT kWorkMessage = WM_APP + 1;
constexpr UINT_PTR kTimerId = 1;
const wchar_t kClassName[] = L"DorvLoopBridge";
}  // namespace

LoopBridge::LoopBridge(core::EventLoop& loop, std::function<void()> afterWork)
    : ui::LoopDriver(loop, std::move(afterWork)) {
  static bool registered = false;
  if (!registered) {
    WNDCLASSW wc{};
    wc.lpfnWndProc = WndProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = kClassName;
    RegisterClassW(&wc);
    registered = true;
  }
  // The user-data pointer is set only after creation, so messages sent during CreateWindowExW fall
  // through to DefWindowProcW.
  hwnd_ = CreateWindowExW(0, kClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                          GetModuleHandleW(nullptr), nullptr);
  SetWindowLongPtrW(hwnd_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  Attach();
}

LoopBridge::~LoopBridge() {
  Detach();
  KillTimer(hwnd_, kTimerId);
  DestroyWindow(hwnd_);
}

LRESULT CALLBACK LoopBridge::WndProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  auto* self = reinterpret_cast<LoopBridge*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (self && (msg == kWorkMessage || (msg == WM_TIMER && wp == kTimerId))) {
    self->Process();
    return 0;
  }
  return DefWindowProcW(hwnd, msg, wp, lp);
}

void LoopBridge::Wake() {
  PostMessageW(hwnd_, kWorkMessage, 0, 0);
}

void LoopBridge::ArmTimer(std::optional<std::chrono::milliseconds> left) {
  if (!left) {
    KillTimer(hwnd_, kTimerId);
    return;
  }
  // The window system's shortest timer is 10 ms; 0 would not fire.
  SetTimer(hwnd_, kTimerId,
           static_cast<UINT>(std::max<long long>(USER_TIMER_MINIMUM, left->count())), nullptr);
}

}  // namespace dorv::win32ui
