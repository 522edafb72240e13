// The logger's settings: each control writes one command; the displays are
// filled only by the reply parser from the status lines.
#include "app/main_window.h"
#include "core/text.h"
#include "dialogs/device_id_dialog.h"
#include "link/command_set.h"
#include "serial/serial_port.h"

namespace dorv::app {

namespace {

// Record-interval names and their letters after "j".
const std::pair<const char*, char> kIntervalLetters[] = {
    {"1min", 'A'},  {"2min", 'B'},  {"3min", 'C'},  {"4min", 'D'},  {"5min", 'E'},
    {"10min", 'J'}, {"15min", 'O'}, {"20min", 'T'}, {"30min", '^'}, {"1sec", 'a'},
    {"5sec", 'b'},  {"10sec", 'c'}, {"15sec", 'd'}, {"20sec", 'e'}, {"30sec", 'f'}};

// Sampling-period names and their codes after "i"; other texts give "0".
const std::pair<const char*, char> kSamplingCodes[] = {
    {"1mTRC", 'F'},      {"2mTRC", 'E'},       {"5mTRC", 'D'},  {"1msec", 'C'},  {"2msec", 'B'},
    {"5msec", 'A'},      {"10mTRC", '9'},      {"20mTRC", '8'}, {"10msec", '7'}, {"20msec", '6'},
    {"Real(32Hz)", '5'}, {"Trace(32Hz)", '4'}, {"16Hz", '3'},   {"8Hz", '2'}};

}  // namespace

void TForm1::ComboBox3Change() {
  if (!Ready() || Busy()) return;
  char code = '0';
  for (auto& [name, c] : kSamplingCodes)
    if (ComboBox3->Text() == name) code = c;
  SendWithStatus(std::string("i") + code);
}

void TForm1::ComboBox2Change() {
  if (!Ready() || Busy()) return;
  // A text that names no interval (typed by hand) sends nothing.
  for (auto& [name, letter] : kIntervalLetters)
    if (ComboBox2->Text() == name) {
      SendWithStatus(std::string("j") + letter);
      return;
    }
}

void TForm1::Button17Click() {
  // Walks through the nine minute intervals; from a seconds interval (index
  // above 8) it starts again at 1min instead of leaving the table.
  ++IntervalIndex;
  if (IntervalIndex >= 9 || IntervalIndex < 0) IntervalIndex = 0;
  SerialPort1->SetOpen(true);
  Send(std::string("j") + IntervalCodes[IntervalIndex]);
  IntervalText = IntervalTextFor(IntervalIndex);
  ComboBox2->SetText(IntervalText);
  // No status request follows: the interval sent is the one the logger has.
  Session.Update([&](link::LoggerStatus& st) { st.interval = IntervalText; });
}

void TForm1::ComboBox1Change() {
  if (!Ready()) return;
  SerialPort1->SetOpen(true);
  Send("d" + ComboBox1->Text().substr(0, 2));
  Memo1->Clear();
  PendingCmd1.Set("p");
  Timer1->SetInterval(0);
}

void TForm1::Button9Click() {
  SerialPort1->SetOpen(true);
  Send("d" + ComboBox1->Text().substr(0, 2));
}

void TForm1::CheckBox2Click() {
  if (!Ready()) return;
  int newState = CheckBox2State == 0 ? 1 : 0;
  CheckBox2->SetChecked(newState == 1);  // already there: no second click
  CheckBox2State = newState;
  SendWithStatus(newState == 1 ? "k1" : "k0");
}

void TForm1::ComboBox5Change() {
  if (Ready()) {
    // The model code itself is the command; the divisor follows from "@T".
    SendWithStatus(ComboBox5->Text());
    return;
  }
  switch (core::StrToInt(ComboBox5->Text())) {
    case 0:
      ThresholdDivisor = 1;
      break;
    case 2:
      ThresholdDivisor = 50;
      break;
    case 20:
      ThresholdDivisor = 5;
      break;
    case 50:
      ThresholdDivisor = 2;
      break;
    default:
      ThresholdDivisor = 10;
      break;
  }
  // With no logger, the box is the user's word for the model of the data:
  // the status says it, as the box does.
  Session.Update([&](link::LoggerStatus& st) { st.model = ComboBox5->Text(); });
}

void TForm1::Label19DblClick() {
  if (!Ready() || Busy()) return;
  SendWithStatus(Label19->Caption() == "BZ-ON" ? "z1" : "z0");
}

namespace {
// Option commands with their arguments: Memo1 cleared, a status request.
void OptionCommand(TForm1& f, const std::string& command) {
  f.Memo1->Clear();
  f.SendWithStatus(command);
}
}  // namespace

// The argument is formed before the port opens, so that a text that is not a
// number leaves no port open behind its conversion message.
void TForm1::Button18Click() {
  if (!ReadyOrSay()) return;
  OptionCommand(*this, "Ox" + link::FormatSignedArg(Edit1->Text()));
}
void TForm1::Button19Click() {
  if (!ReadyOrSay()) return;
  OptionCommand(*this, "Oy" + link::ToggleArg(Edit2->Text()));
}
void TForm1::Button20Click() {
  if (!ReadyOrSay()) return;
  OptionCommand(*this, "Oz" + link::ToggleArg(Edit6->Text()));
}
void TForm1::Button21Click() {
  if (!ReadyOrSay()) return;
  OptionCommand(*this, "OX" + link::ToggleArg(Edit7->Text()));
}
void TForm1::Button23Click() {
  if (!ReadyOrSay()) return;
  OptionCommand(*this, "OY" + link::FormatSignedArg(Edit8->Text()));
}
void TForm1::Button24Click() {
  if (!ReadyOrSay()) return;
  OptionCommand(*this, "OZ" + link::FormatSignedArg(Edit11->Text()));
}

// LCD and DR commands are fixed texts: Edit11 has no part in them.
void TForm1::FixedCommand(const char* command, bool status) {
  Memo1->Clear();
  if (status) {
    SendWithStatus(command);
  } else {
    SerialPort1->SetOpen(true);
    Send(command);
  }
}

void TForm1::Button25Click() {
  if (ReadyOrSay()) FixedCommand("q7", false);
}
void TForm1::Button31Click() {
  if (ReadyOrSay()) FixedCommand("q8", false);
}
void TForm1::Button32Click() {
  if (ReadyOrSay()) FixedCommand("q9", false);
}
void TForm1::Button33Click() {
  if (ReadyOrSay()) FixedCommand("q5", true);
}
void TForm1::Button34Click() {
  if (ReadyOrSay()) FixedCommand("q1", true);
}
void TForm1::Label36Click() {
  if (Ready()) FixedCommand("e", false);
}
void TForm1::Button35Click() {
  if (ReadyOrSay()) FixedCommand("b0", true);
}
void TForm1::Button36Click() {
  if (ReadyOrSay()) FixedCommand("b1", true);
}

void TForm1::Button48Click() {
  if (!ReadyOrSay()) return;
  OptionCommand(*this, "L" + link::FormatSignedArg(Edit14->Text()));
}

void TForm1::Button49Click() {
  Memo1->Clear();
  SerialPort1->SetOpen(true);
  Send("W");
  Timer1->SetInterval(3000);
}

void TForm1::Button50Click() {
  if (ReadyOrSay()) SendWithStatus("FX" + core::TrimRight(Edit15->Text()));
}
void TForm1::Button51Click() {
  if (ReadyOrSay()) SendWithStatus("FY" + core::TrimRight(Edit16->Text()));
}
void TForm1::Button52Click() {
  if (ReadyOrSay()) SendWithStatus("FZ" + core::TrimRight(Edit17->Text()));
}

void TForm1::Label17DblClick() {
  dialogs::Form3->Show();
}

}  // namespace dorv::app
