#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ui/form.h"
#include "ui/front_end.h"
#include "win32ui/win32.h"

namespace dorv::win32ui {

// One control of a form as a native child window, kept in step with the
// model through the model's observers; the window's notifications enter the
// model through the same entry points as the script runner's.
class ControlView : public ui::ControlFollower {
 public:
  ~ControlView() override;
  HWND Handle() const { return hwnd_; }

  // Notifications from the parent form: WM_COMMAND (code), WM_NOTIFY,
  // WM_HSCROLL/WM_VSCROLL (request), WM_CTLCOLOR* (returns a brush or null
  // for the default).
  virtual void OnCommand(int) {}
  virtual LRESULT OnNotify(NMHDR*) { return 0; }
  virtual void OnScroll(int) {}
  virtual HBRUSH OnColor(HDC) { return nullptr; }

 protected:
  ControlView(ui::TControl& model, HWND hwnd);
  // What Update does for each kind; the base handles geometry, visibility,
  // enabled state, font and focus.
  void Sync(ui::Prop p) override;
  virtual RECT Bounds() const;

 private:
  HWND hwnd_;
};

// A native window for a control of any kind, child of parent. Null for
// components that are not controls.
std::unique_ptr<ControlView> MakeControlView(ui::TControl& control, HWND parent, int id);

// A form as a top-level window: caption, geometry (the client area is the
// outer size less the toolkit's frame), border style, visibility and paint
// follow the model; the close box, mouse and the user's moves and resizes
// go to the model.
class FormWindow : public ui::FormFollower {
 public:
  explicit FormWindow(ui::TForm& form);
  ~FormWindow() override;

  HWND Handle() const { return hwnd_; }
  // The native window of a control by name (null when there is none); asking
  // makes the controls of a window not yet shown.
  HWND ControlHandle(const std::string& name);
  // The client area as drawn now (RGB, 3 bytes a pixel, rows top down).
  void ClientImage(int& w, int& h, std::vector<unsigned char>& rgb);

 private:
  static LRESULT CALLBACK WndProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
  LRESULT Handle(UINT msg, WPARAM wp, LPARAM lp);
  void MakeControls();
  void Invalidate() override;
  void Grab(int& w, int& h, std::vector<unsigned char>& rgb) override { ClientImage(w, h, rgb); }
  void Sync(ui::Prop p) override;
  void ApplyGeometry();
  void TakeGeometryFromWindow();
  void Paint(HDC dc);
  ControlView* ViewOf(HWND child) const;

  ui::TForm& form_;
  HWND hwnd_ = nullptr;
  std::vector<std::unique_ptr<ControlView>> controls_;
  bool controlsMade_ = false;
  int applying_ = 0;
};

// Shows a form that has no window of its own yet (the port chooser) as a
// modal window, and runs the message loop until done() holds.
void RunModalForm(ui::TForm& form, const std::function<bool()>& done);

// Pumps the waiting messages of this thread (paints, above all).
void PumpMessages();

// Dispatches one message of a message loop, the keys that move between a
// form's controls (Tab, Shift+Tab) handled as in a dialog.
void DispatchFormMessage(MSG& msg);

}  // namespace dorv::win32ui
