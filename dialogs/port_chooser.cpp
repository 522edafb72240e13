/*
 * The port chooser offers the COM ports among 1 to 50 that serial::IsPortAvailable reports, and
 * ChoosePort returns the picked number to the serial code. ShowModal either hands the form to an
 * installed runner or runs the current event loop until a button or closing the window sets
 * modalResult_. g_showing points at the form being shown, so other code can answer it through
 * Showing().
 */
#include "dialogs/port_chooser.h"

#include <chrono>

#include "core/event_loop.h"
#include "core/text.h"
#include "serial/port_choice.h"
#include "ui/controls.h"

namespace dorv::dialogs {

namespace {
TComSelectForm* g_showing = nullptr;  // user-interface thread only
std::function<void(TComSelectForm&)>& ModalRunner() {
  static std::function<void(TComSelectForm&)> runner;
  return runner;
}
}  // namespace

TComSelectForm::TComSelectForm() : ui::TForm("ComSelectForm") {
  Find<ui::TButton>("OkBtn")->OnClick = [this] { modalResult_ = mrOk; };
  Find<ui::TButton>("AbortBtn")->OnClick = [this] { modalResult_ = mrAbort; };
  // The window's close button.
  OnClose = [this] {
    // Closing the window after OK or Abort keeps that result.
    if (modalResult_ == mrNone) modalResult_ = mrCancel;
  };
}

TComSelectForm::~TComSelectForm() {
  if (g_showing == this) g_showing = nullptr;
}

void TComSelectForm::FormCreate() {
  auto* box = Find<ui::TComboBox>("PortsComboBox");
  box->ClearItems();
  for (int n = 1; n <= 50; ++n)
    if (serial::IsPortAvailable(n)) box->AddItem(core::Format("COM%d", n));
  if (!box->Items().empty()) box->SetItemIndex(0);
}

std::string TComSelectForm::SelectedCom() const {
  auto* box = Find<ui::TComboBox>("PortsComboBox");
  int i = box->ItemIndex();
  if (i < 0 || i >= static_cast<int>(box->Items().size())) return "";
  return box->Items()[i];
}

int TComSelectForm::SelectedComNum() const {
  std::string s = SelectedCom();
  if (s.size() <= 3) return 0;
  // This is the number after "COM": "COM12" gives 12, and anything that does not parse gives 0.
  return core::StrToIntDef(s.substr(3), 0);
}

TComSelectForm* TComSelectForm::Showing() {
  return g_showing;
}

void TComSelectForm::SetModalRunner(std::function<void(TComSelectForm&)> runner) {
  ModalRunner() = std::move(runner);
}

int TComSelectForm::ShowModal() {
  modalResult_ = mrNone;
  TComSelectForm* outer = g_showing;
  g_showing = this;
  Show();
  if (ModalRunner()) {
    ModalRunner()(*this);
  } else if (core::EventLoop* loop = core::EventLoop::Current()) {
    // RunUntil is called again for as long as no result is set.
    while (modalResult_ == mrNone)
      loop->RunUntil([this] { return modalResult_ != mrNone; }, std::chrono::hours(1));
  }
  // If there is neither a runner nor an event loop, or the runner returned without a result, the
  // answer is Cancel.
  if (modalResult_ == mrNone) modalResult_ = mrCancel;
  Hide();
  // The outer chooser, if one was showing, becomes Showing() again.
  g_showing = outer;
  return modalResult_;
}

bool ChoosePort(uint16_t& n) {
  TComSelectForm form;
  form.FormCreate();
  if (form.ShowModal() != mrOk) return false;
  int num = form.SelectedComNum();
  if (num <= 0 || num > 0xFFFF) return false;  // OK with nothing to choose
  n = static_cast<uint16_t>(num);
  return true;
}

void InstallPortChooser() {
  serial::SetPortChooser([](uint16_t& n) { return ChoosePort(n); });
}

}  // namespace dorv::dialogs
