// The commands that change the logger: set, start, stop and reserve. Each
// works the window's own control for the change, waits for the exchange to
// end, reads the status back and prints it.
#include <ctime>
#include <iostream>
#include <map>

#include "core/text.h"
#include "dialogs/device_id_dialog.h"
#include "dialogs/reservation_dialog.h"
#include "dialogs/wait_option_dialog.h"
#include "tools/dorv_cli.h"
#include "tools/dorv_values.h"

namespace dorv::cli {

namespace {

// What the logger reports of a setting (as the window shows it), and how a
// user changes it in the window.
struct SettingControl {
  std::function<std::string(const link::LoggerStatus&)> shown;
  std::function<void(app::TForm1&, const std::string&)> change;
};

std::string OnOff(bool on) {
  return on ? "on" : "off";
}

// A combo box: choose the entry.
SettingControl Choice(std::string link::LoggerStatus::*item, ui::TComboBox* app::TForm1::*box) {
  return {[item](const link::LoggerStatus& s) { return s.*item; },
          [box](app::TForm1& f, const std::string& v) { (f.*box)->UserChoose(v); }};
}

// A number the status shows, set through an option edit box and its
// button: type the value, click.
SettingControl Typed(link::ShownNumber link::LoggerStatus::*item, ui::TEdit* app::TForm1::*edit,
                     ui::TButton* app::TForm1::*button) {
  return {[item](const link::LoggerStatus& s) { return Trimmed((s.*item).text); },
          [edit, button](app::TForm1& f, const std::string& v) {
            (f.*edit)->UserType(v);
            (f.*button)->UserClick();
          }};
}

// A switch: its button switches to the other state.
SettingControl Toggle(bool link::LoggerStatus::*item, ui::TButton* app::TForm1::*button) {
  return {[item](const link::LoggerStatus& s) { return OnOff(s.*item); },
          [button](app::TForm1& f, const std::string&) { (f.*button)->UserClick(); }};
}

// A two-digit dialog (device ID, wait option): type into its edit, OK.
template <class Dialog>
void DialogSetting(Dialog* dialog, const std::string& v) {
  dialog->Edit1->UserType(v);
  dialog->Button1->UserClick();
}

const std::map<std::string, SettingControl>& Controls() {
  using F = app::TForm1;
  using S = link::LoggerStatus;
  static const std::map<std::string, SettingControl> controls = {
      {"interval", Choice(&S::interval, &F::ComboBox2)},
      {"sampling", Choice(&S::sampling, &F::ComboBox3)},
      {"threshold",
       {[](const S& s) { return s.threshold.text; },
        [](F& f, const std::string& v) { f.ComboBox1->UserChoose(v); }}},
      {"model", Choice(&S::model, &F::ComboBox5)},
      {"detection",
       {[](const S& s) { return OnOff(s.detection); },
        [](F& f, const std::string&) { f.CheckBox2->UserClick(); }}},
      // The buzzer label shows its state; a double click switches it.
      {"buzzer",
       {[](const S& s) { return OnOff(s.buzzer); },
        [](F& f, const std::string&) { f.Label19->UserDblClick(); }}},
      {"unit",
       {[](const S& s) { return Trimmed(s.unit.text); },
        [](F& f, const std::string& v) {
          f.Label17->UserDblClick();
          DialogSetting(dialogs::Form3, v);
        }}},
      {"wait",
       {[](const S& s) { return Trimmed(s.wait.text); },
        [](F& f, const std::string& v) {
          f.Label30->UserClick();
          DialogSetting(dialogs::Form6, v);
        }}},
      {"hazard", Typed(&S::hazard, &F::Edit1, &F::Button18)},
      {"gravity", Toggle(&S::gravity, &F::Button19)},
      {"endless", Toggle(&S::endless, &F::Button20)},
      {"100hz", Toggle(&S::hundredHz, &F::Button21)},
      {"display", Typed(&S::display, &F::Edit8, &F::Button23)},
      {"df", Typed(&S::df, &F::Edit11, &F::Button24)},
      {"low-temp", Typed(&S::lowTemperature, &F::Edit14, &F::Button48)},
  };
  return controls;
}

// Whether the shown value is the one asked for (numbers as numbers: the
// window shows " 03" or "-03" where the command line says 3 or -3).
bool Holds(const SettingInfo& s, const std::string& shown, const std::string& wanted) {
  if (s.kind == ValueKind::Signed || s.kind == ValueKind::TwoDigit) {
    int a = 0, b = 0;
    return core::TryStrToInt(Trimmed(shown), a) && core::TryStrToInt(wanted, b) && a == b;
  }
  return shown == wanted;
}

void PassOnMessages(const SerialDeviceInfo& port, const std::string& what) {
  for (auto& m : TakeMessages())
    std::cerr << "dorv: " << port.portName << ": " << what << m << "\n";
}

// The logger's answer to a time request (its clock, and a reservation it
// waits for), asked for as the window's 予約日時 label does.
std::string LoggerClock(app::TForm1& f) {
  f.Label26->UserDblClick();
  if (!ExchangeCompleted(f)) return {};
  return f.Session.Status().clock;
}

// After a recording command: the status and the clock read back, printed;
// status 1 when the logger's mode is not the one expected. `reserved` is the
// reservation just made: reading the status back puts the PC's time into
// the window's reservation box, which is not what the logger waits for.
int ReportRecording(const SerialDeviceInfo& port, app::TForm1& f, bool json, bool sleeping,
                    const std::string& what, const std::string& reserved = "") {
  if (!ExchangeCompleted(f) || !ReadStatusAgain(f))
    return Failure(port.portName + ": the logger did not answer after " + what);
  Fields fields = StatusFields(port, f.Session.Status());
  if (!reserved.empty())
    for (Field& field : fields)
      if (field.name == "reserved_start") field = {field.name, reserved, reserved};
  const std::string clock = LoggerClock(f);
  fields.push_back({"clock", clock, clock});
  PassOnMessages(port, "");
  PrintFields(fields, json);
  const std::string& mode = f.Session.Status().mode;
  if ((mode == "Sleep") != sleeping)
    return Failure(port.portName + ": " + what + " not taken: the logger's mode is " + mode);
  return 0;
}

}  // namespace

int Set(const Invocation& inv) {
  const std::string& name = inv.words[0];
  const SettingInfo* setting = FindSetting(name);
  if (!setting) {
    std::string names;
    for (auto& s : Settings()) names += " " + s.name;
    return Usage("set: no setting " + name + "; settings:" + names);
  }
  std::string wanted, error;
  if (!NormaliseSetting(*setting, inv.words[1], wanted, error)) return Usage("set: " + error);
  const SettingControl& control = Controls().at(name);
  return OnChosenLogger(inv.port, [&](const SerialDeviceInfo& port, app::TForm1& f) {
    const link::LoggerStatus& status = f.Session.Status();
    if (!Holds(*setting, control.shown(status), wanted)) {
      control.change(f, wanted);
      if (!ExchangeCompleted(f))
        return Failure(port.portName + ": the logger did not answer the change of " + name);
    }
    // The status request after the change normally shows it. A logger that
    // reports detection on gets "k1" again as the window reads its status,
    // and the window ends that exchange before the status request it queues
    // behind it is answered; the status is then read anew before anything
    // is concluded.
    if (!Holds(*setting, control.shown(status), wanted) && !ReadStatusAgain(f))
      return Failure(port.portName + ": the logger did not answer after the change of " + name);
    PassOnMessages(port, "");
    const std::string shown = control.shown(status);
    PrintFields(StatusFields(port, status), inv.json);
    if (!Holds(*setting, shown, wanted))
      return Failure(port.portName + ": the logger holds " + name + " " + shown + ", not " +
                     wanted);
    return 0;
  });
}

int Recording(const Invocation& inv) {
  const bool start = inv.command == "start";
  return OnChosenLogger(inv.port, [&](const SerialDeviceInfo& port, app::TForm1& f) {
    // The recording mode box: start now sends the PC clock first.
    f.ComboBox4->UserChoose(start ? "今すぐ開始" : "Sleep");
    return ReportRecording(port, f, inv.json, !start, inv.command);
  });
}

int Reserve(const Invocation& inv) {
  std::string wanted, error;
  if (!ParseReservation(inv.words[0], std::time(nullptr), wanted, error))
    return Usage("reserve: " + error);
  return OnChosenLogger(inv.port, [&](const SerialDeviceInfo& port, app::TForm1& f) {
    // The time goes in through the reservation dialog, opened from its
    // label, with its checks; then the recording mode box starts with it.
    f.Label25->UserDblClick();
    dialogs::TForm5& dialog = *dialogs::Form5;
    dialog.ComboBox1->UserChoose(wanted.substr(0, 2));
    dialog.ComboBox2->UserChoose(wanted.substr(3, 2));
    dialog.ComboBox3->UserChoose(wanted.substr(6, 2));
    dialog.ComboBox4->UserChoose(wanted.substr(9, 2));
    dialog.Button1->UserClick();
    PassOnMessages(port, "予約時間: ");
    if (f.Session.Status().reservation != wanted || f.ReserveState != 1)
      return Failure(port.portName + ": the reservation dialog did not take " + wanted);
    f.ComboBox4->UserChoose("予約開始");
    return ReportRecording(port, f, inv.json, false, "reserve", wanted);
  });
}

}  // namespace dorv::cli
