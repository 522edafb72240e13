// The port chooser (TComSelectForm): the ports it lists, and its answer
// deciding a serial port's open when the port has no number.
#include "dialogs/port_chooser.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "platform/port_namespace.h"
#include "serial/port_choice.h"
#include "serial/pty_fixture.h"
#include "serial/serial_errors.h"
#include "serial/serial_port.h"
#include "ui/application.h"
#include "ui/controls.h"

namespace dorv::dialogs {
namespace {

using serial::ENoPortSelected;
using serial::TSerialPort;
using serial::testing::PtyPeer;

// Loads a port design with number n and fixed line settings. A port configured with 0 has no
// number, so opening it goes through the chooser installed by the fixture.
void Configure(TSerialPort& port, int n) {
  port.LoadDesign(nlohmann::json{{"ComNumber", n},
                                 {"Baud", 115200},
                                 {"OutSize", 512},
                                 {"RTS", false},
                                 {"TraceHex", false},
                                 {"UseEventWord", false}});
}

class PortChooser : public ::testing::Test {
 protected:
  // Each test gets the chooser as the serial layer's prompt for a port without a number, and the
  // destructor withdraws it again.
  PortChooser() { InstallPortChooser(); }
  ~PortChooser() override { serial::SetPortChooser(nullptr); }
  ui::TApplication app;  // first in, last out: the ports close before it goes
};

TEST_F(PortChooser, ChooserListsExistingPortsAndItsAnswerDecidesTheOpen) {
  // COM3 and COM4 are pseudo-terminal peers. COM5 is registered only by name at a device that is
  // not there, so the list below leaves it out.
  PtyPeer free3(3), held4(4);
  platform::PortNamespace::Register(5, "/dev/does-not-exist-5");
  TSerialPort holder;
  Configure(holder, 4);
  // COM4 is held open by another port object, yet the chooser still lists it.
  holder.SetOpen(true);

  TSerialPort port;
  Configure(port, 0);
  std::vector<std::string> listed;
  // Each answer is posted to the UI loop and runs once SetOpen shows the modal chooser. The button
  // is captured by value because the closure runs after this call has returned.
  auto answer = [&](const char* button) {
    app.Loop().Post([&, button] {
      TComSelectForm* form = TComSelectForm::Showing();
      ASSERT_NE(form, nullptr);
      listed = form->Find<ui::TComboBox>("PortsComboBox")->Items();
      if (std::string(button) == "close")
        form->Close();
      else
        form->Find<ui::TButton>(button)->UserClick();
    });
  };
  answer("AbortBtn");
  EXPECT_THROW(port.SetOpen(true), ENoPortSelected);
  EXPECT_EQ(listed, (std::vector<std::string>{"COM3", "COM4"}));
  EXPECT_FALSE(port.Open());
  // Closing the window ends the open the same way as AbortBtn.
  answer("close");
  EXPECT_THROW(port.SetOpen(true), ENoPortSelected);

  // OK takes the entry the chooser preselects, here COM3, and the port opens on it.
  answer("OkBtn");
  port.SetOpen(true);
  EXPECT_TRUE(port.Open());
  EXPECT_EQ(port.ComNumber(), 3);
  port.SetOpen(false);

  TSerialPort quiet;
  Configure(quiet, 0);
  // With the prompt turned off, the open fails at once and no dialog appears.
  quiet.PromptForPort = false;
  EXPECT_THROW(quiet.SetOpen(true), ENoPortSelected);
  EXPECT_EQ(TComSelectForm::Showing(), nullptr);
  platform::PortNamespace::Unregister(5);
}

TEST_F(PortChooser, ChooserDesignAndEmptyList) {
  TComSelectForm form;
  EXPECT_EQ(form.Caption(), "Select Port");
  EXPECT_EQ(form.ClientWidth(), 220);
  EXPECT_EQ(form.ClientHeight(), 131);
  auto* ok = form.Find<ui::TButton>("OkBtn");
  EXPECT_EQ(ok->Caption(), "OK");
  EXPECT_EQ(ok->Left(), 8);
  EXPECT_EQ(ok->Top(), 95);
  EXPECT_EQ(form.Find<ui::TButton>("AbortBtn")->Left(), 124);
  EXPECT_EQ(form.Find<ui::TComboBox>("PortsComboBox")->Width(), 201);

  // With nothing registered, FormCreate fills an empty list and SelectedComNum stays 0.
  platform::PortNamespace::Clear();
  form.FormCreate();
  EXPECT_TRUE(form.Find<ui::TComboBox>("PortsComboBox")->Items().empty());
  EXPECT_EQ(form.SelectedComNum(), 0);

  // OK with nothing to choose ends the open with "no port selected".
  TSerialPort port;
  Configure(port, 0);
  app.Loop().Post([] { TComSelectForm::Showing()->Find<ui::TButton>("OkBtn")->UserClick(); });
  EXPECT_THROW(port.SetOpen(true), ENoPortSelected);
}

}  // namespace
}  // namespace dorv::dialogs
