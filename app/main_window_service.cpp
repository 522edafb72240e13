// Service and test commands of the lower area.
#include "app/main_window.h"
#include "serial/serial_port.h"
#include "ui/application.h"

namespace dorv::app {

void TForm1::Button1Click() {
  // The PC clock, then "te"; twelve seconds after the tick that armed it the
  // tick sends a wake-up.
  SerialPort1->SetOpen(true);
  SerialPort1->SetOpen(true);
  Send("s" + NowText);
  PendingCmd1.Set("te");
  // With the interval at 0 the tick is stopped, so its port search, which closes the port, waits
  // until the timer is started again.
  Timer1->SetInterval(0);
  // Twelve seconds in NowStamp's unit of a day: 12/86400, about 0.000139; the tick itself compares
  // the steady-clock WakeDue.
  WakeAt = NowStamp + 12.0 / 86400.0;
  WakeDue = NowTick + std::chrono::seconds(12);
  // The tick sends "m" once NowTick reaches WakeDue, clears this flag and returns before its
  // search.
  WakePending = 1;
}

void TForm1::Button37Click() {
  if (!ReadyOrSay()) return;
  Memo1->Clear();
  SerialPort1->SetOpen(true);
  Send(std::string("\x03\x06\x03\x06\x03", 5));
}

void TForm1::Button38Click() {
  if (LoggerAwake != 1) {
    EnterConnectedState();  // by hand, nothing sent
  } else if (Ready()) {
    SerialPort1->SetOpen(true);
    Send("n");
  }
}

void TForm1::Button8Click() {
  Memo1->Clear();
  MonitorRequestOpen = 0;
  // Marks the logger ready by itself, with no ReadyOrSay guard; the 2000 ms interval sets the tick
  // going again after the status request.
  SetLoggerReady(1);
  SerialPort1->SetOpen(true);
  Send("p");
  Timer1->SetInterval(2000);
}

void TForm1::Button15Click() {
  Memo1->Clear();
  SerialPort1->SetOpen(true);
  Send("m");
}

void TForm1::Button46Click() {
  SerialPort1->SetOpen(true);
  Send("m");
}

void TForm1::Button45Click() {
  SerialPort1->SetOpen(true);
  Send("e");
  Send("p");
  Button45->Hide();
  Button46->Show();
  SerialPort1->SetOpen(false);
}

void TForm1::Button41Click() {
  if (!ReadyOrSay()) return;
  Memo1->Clear();
  SerialPort1->SetOpen(true);
  Send("Z");
}

void TForm1::Button43Click() {
  if (!ReadyOrSay()) return;
  Memo1->Clear();
  SerialPort1->SetOpen(true);
  Send("Vp");
}

void TForm1::Button44Click() {
  Memo1->Clear();
  SerialPort1->SetOpen(true);
  Send("vp");
}

void TForm1::Button16Click() {
  // Busy is only the port being open, so a clock request is refused while the port is open.
  if (!ReadyOrSay() || Busy()) return;
  SerialPort1->SetOpen(true);
  Send("t");
}

void TForm1::Button26Click() {
  SerialPort1->SetOpen(true);
  Send("N01");
  // The tick sends this queue one character per tick while not monitoring, so "p" goes out at a
  // later tick, after "N01".
  TickSendQueue.Set("p");
  TickSendPos = 0;
}

void TForm1::Button5Click() {
  SerialPort1->SetOpen(true);
  Send("#");
}

void TForm1::Button42Click() {
  // Closes ports 0 to 3 in turn, leaving the port number at 3.
  for (unsigned short n = 0; n <= 3; ++n) {
    SerialPort1->SetComNumber(n);
    SerialPort1->SetOpen(false);
  }
}

void TForm1::Label20Click() {
  if (Label20->Caption() == "↓") {
    SetHeight(BaseHeight + 160);
    Label20->SetCaption("↑");
  } else {
    SetHeight(BaseHeight);
    Label20->SetCaption("↓");
  }
}

}  // namespace dorv::app
