// The toolkit semantics the handlers rely on.
#include <gtest/gtest.h>
#include <stdlib.h>
#ifndef _WIN32
#include <unistd.h>
#endif

#include "core/datetime.h"
#include "core/exceptions.h"
#include "core/text.h"
#include "ui/application.h"
#include "ui/canvas.h"
#include "ui/controls.h"
#include "ui/headless_modals.h"

namespace dorv::ui {
namespace {

// Checks the toolkit behaviour that the program's handlers depend on: which program and user
// actions fire OnChange and OnClick, how OnKeyPress filters typed keys, which conversion and range
// errors arise with which messages, how the event loop treats a throwing task and repeated
// invalidations, how modal dialogs answer, and how timers stop and restart. Each fixture test
// builds an application and then a form from the design text below, finds its controls by name,
// and drives them either through User* calls that act as a person would or through Set* calls that
// act as the program would. Modal answers come from a queue in HeadlessModals, with the answer
// delay set to zero, and the texts it shows are recorded so the tests can read them back.
constexpr const char* kDesign = R"({
  "name": "T", "caption": "test", "width": 300, "height": 200,
  "controls": [
    {"name": "Combo", "kind": "TComboBox", "text": "b", "items": ["a", "b", "c"]},
    {"name": "Check", "kind": "TCheckBox", "caption": "c"},
    {"name": "Edit", "kind": "TEdit", "text": "05"},
    {"name": "Scroll", "kind": "TScrollBar", "min": 3, "max": 100, "position": 3},
    {"name": "Memo", "kind": "TMemo"},
    {"name": "Button", "kind": "TButton", "caption": "押す"},
    {"name": "Port", "kind": "TSerialPort", "ComNumber": 1}
  ]})";

// Members are built in declaration order, so the application exists before the form is built from
// the design, and it is destroyed after the form.
class ToolkitTest : public ::testing::Test {
 protected:
  TApplication app;
  TForm form{"T", TForm::DesignText{kDesign}};
  // The cast relies on the application's modals being the headless kind; the tests need its answer
  // queue, its delay setting and its record of shown messages.
  HeadlessModals& modals() { return static_cast<HeadlessModals&>(app.Modals()); }
  void SetUp() override { modals().SetAnswerDelay(std::chrono::milliseconds(0)); }
};

TEST_F(ToolkitTest, ChangeAndClickEventsFollowTheToolkitRules) {
  auto* combo = form.Find<TComboBox>("Combo");
  auto* check = form.Find<TCheckBox>("Check");
  int changes = 0, clicks = 0;
  combo->OnChange = [&] { ++changes; };
  check->OnClick = [&] { ++clicks; };

  // The design's text "b" matches the second item, so the form starts with index 1 selected.
  EXPECT_EQ(combo->ItemIndex(), 1);
  combo->SetText("c");  // a program setting the text fires nothing
  combo->SetItemIndex(0);
  EXPECT_EQ(changes, 0);
  EXPECT_EQ(combo->Text(), "a");
  combo->UserChoose("c");  // a user's choice does
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(combo->ItemIndex(), 2);
  // A choice that is not in the list still fires a change, bringing the count to 2, but leaves no
  // item selected.
  combo->UserChoose("zz");
  EXPECT_EQ(combo->ItemIndex(), -1);
  combo->UserType("ab");  // typing: one change at the end
  EXPECT_EQ(changes, 3);
  EXPECT_EQ(combo->Text(), "ab");

  check->SetChecked(true);  // a program setting Checked fires the click event
  check->SetChecked(true);  // unless nothing changes
  EXPECT_EQ(clicks, 1);
  // UserClick toggles the box from checked back to unchecked and fires the click event once more.
  check->UserClick();
  EXPECT_FALSE(check->Checked());
  EXPECT_EQ(clicks, 2);
}

TEST_F(ToolkitTest, KeyPressHandlerFiltersTypedKeys) {
  auto* edit = form.Find<TEdit>("Edit");
  // Setting the key to 0 drops it, so in "1a2" the 'a' never reaches the text.
  edit->OnKeyPress = [](char& k) {
    if (k < '0' || k > '9') k = 0;
  };
  edit->UserType("1a2");
  EXPECT_EQ(edit->Text(), "12");
  // A handler that puts the same text back keeps the selection.
  edit->OnKeyPress = [edit](char& k) {
    edit->SetText(core::Trim(edit->Text()));
    (void)k;
  };
  edit->UserType("7");
  EXPECT_EQ(edit->Text(), "7");
}

TEST_F(ToolkitTest, ConversionAndRangeErrorsCarryTheToolkitMessages) {
  struct Case {
    const char* text;
    bool ok;
    int value;
  } cases[] = {{"12", true, 12},   {" -7", true, -7},        {"+3", true, 3}, {"$1F", true, 31},
               {"0x10", true, 16}, {"1a", false, 0},         {"", false, 0},  {"12 ", false, 0},
               {"-", false, 0},    {"99999999999", false, 0}};
  // Leading space, a sign, and the $ and 0x hex prefixes are accepted; for example, "$1F" gives
  // 31. Trailing space, a lone sign, empty text, and a value beyond int are refused. The output
  // value is checked only for the accepted cases.
  for (auto& c : cases) {
    int v = -1;
    EXPECT_EQ(core::TryStrToInt(c.text, v), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(v, c.value) << c.text;
    }
  }
  // FAIL marks the test failed if StrToInt returns instead of throwing.
  try {
    core::StrToInt("1a");
    FAIL();
  } catch (const core::EConvertError& e) {
    EXPECT_STREQ(e.what(), "'1a' は整数ではありません");
  }
  auto* scroll = form.Find<TScrollBar>("Scroll");
  try {
    // The arguments are position, min and max, so here min 3 is above max 2.
    scroll->SetParams(2, 3, 2);  // max below min
    FAIL();
  } catch (const core::EInvalidOperation& e) {
    EXPECT_STREQ(e.what(), "スクロールバー プロパティが範囲を越えました");
  }
  int changes = 0;
  scroll->OnChange = [&] { ++changes; };
  // This gives two changes: the position moves from the design's 3 to 50 here, and then to 100
  // when 500 is clamped to the maximum.
  scroll->SetParams(50, 3, 100);
  scroll->SetPosition(500);  // clamped to the range
  EXPECT_EQ(scroll->Position(), 100);
  EXPECT_EQ(changes, 2);
}

TEST_F(ToolkitTest, ExceptionEscapingAHandlerIsShownAndTheLoopGoesOn) {
  bool after = false;
  // The first task throws, and the loop shows the exception's message through the modals. It still
  // runs the second task in the same ProcessReady call.
  app.Loop().Post([] { throw core::Exception("壊れた"); });
  app.Loop().Post([&] { after = true; });
  app.Loop().ProcessReady();
  EXPECT_TRUE(after);
  ASSERT_EQ(modals().Messages().size(), 1u);
  EXPECT_EQ(modals().Messages()[0], "壊れた");
}

TEST_F(ToolkitTest, InvalidatedShownFormPaintsAtTheNextTurn) {
  int paints = 0;
  form.OnPaint = [&](TCanvas& c) {
    ++paints;
    c.PenColor = clRed;
    c.MoveTo(1, 2);
    c.LineTo(3, 4);
  };
  form.Invalidate();  // hidden: nothing to paint
  app.Loop().ProcessReady();
  EXPECT_EQ(paints, 0);
  form.Show();
  form.Invalidate();
  form.Invalidate();  // coalesced
  EXPECT_EQ(paints, 0);
  app.Loop().ProcessReady();
  EXPECT_EQ(paints, 1);
  // MoveTo only moves the pen, so the one recorded operation is the LineTo, carrying the colour
  // that was set before it.
  ASSERT_EQ(form.LastPaint().Ops().size(), 1u);
  auto& op = form.LastPaint().Ops()[0];
  EXPECT_EQ(op.color, clRed);
  EXPECT_EQ(op.x0, 1);
  EXPECT_EQ(op.y1, 4);
}

TEST_F(ToolkitTest, DesignKeepsUnknownComponentsAndMemoKeepsBytes) {
  // The serial port has no control class here, so its design entry is kept and found by DesignOf,
  // but no component is made for it.
  const auto* port = form.DesignOf("Port");
  ASSERT_NE(port, nullptr);
  EXPECT_EQ(form.FindComponent("Port"), nullptr);
  EXPECT_EQ(form.Find<TButton>("Button")->Caption(), "押す");
  // Asking for a control under the wrong type throws rather than returning null.
  EXPECT_THROW(form.Find<TEdit>("Button"), std::logic_error);

  auto* memo = form.Find<TMemo>("Memo");
  memo->Add(core::Utf8ToCp932("//↓Irregular Record //"));
  // A lone 0x81 lead byte followed by a digit is no valid CP932 pair, and the memo stores it as
  // given.
  memo->Add(std::string("\x81") + "015/01/02");
  EXPECT_EQ(memo->Line(0),
            "//\x81\xAB"
            "Irregular Record //");
  std::string out;
  // GetProperty converts the stored bytes back to UTF-8; a byte that cannot be converted is
  // written as an escaped hex byte, as Lines[1] shows.
  ASSERT_TRUE(memo->GetProperty("Lines[0]", out));
  EXPECT_EQ(out, "//↓Irregular Record //");
  ASSERT_TRUE(memo->GetProperty("Lines[1]", out));
  EXPECT_EQ(out, "\\x81015/01/02");
  ASSERT_TRUE(memo->GetProperty("Lines.Count", out));
  EXPECT_EQ(out, "2");
}

TEST_F(ToolkitTest, ModalsAnswerFromTheQueueAndDefaultToOkOrCancel) {
  // Queued answers are used up in order, one per modal call; with the queue empty, each kind of
  // modal falls back to its own default.
  std::string value = "30";
  modals().QueueAnswer("12");
  EXPECT_TRUE(app.Modals().InputQuery("5msec", "秒数", value));
  EXPECT_EQ(value, "12");
  EXPECT_FALSE(app.Modals().InputQuery("5msec", "秒数", value));  // nothing queued: cancel
  app.Modals().ShowMessage("時間不整合");                         // nothing queued: OK
  EXPECT_TRUE(app.Modals().Confirm("書き換え"));                  // nothing queued: OK
  modals().QueueAnswer("cancel");
  EXPECT_FALSE(app.Modals().Confirm("書き換え"));
  modals().QueueAnswer("ok");
  EXPECT_TRUE(app.Modals().Confirm("書き換え"));
  FileDialogRequest req;
  modals().QueueAnswer("/tmp/x.csv");
  EXPECT_TRUE(app.Modals().FileDialog(req));
  EXPECT_EQ(req.fileName, "/tmp/x.csv");
  EXPECT_EQ(app.Modals().PrintDialog(), nullptr);
  // Each ShowMessage and Confirm text is recorded once per call, whatever the answer; the
  // InputQuery prompts and file dialogs add nothing.
  EXPECT_EQ(modals().Messages(),
            (std::vector<std::string>{"時間不整合", "書き換え", "書き換え", "書き換え"}));
}

#ifndef _WIN32  // the documents folder by XDG_DOCUMENTS_DIR
// A file dialog without a folder of its own starts in the user's documents
// folder, then where a file was chosen last; a cancelled one changes
// nothing, and one given a folder keeps it.
TEST_F(ToolkitTest, FileDialogsStartInTheDocumentsThenInTheLastFolder) {
  // mkdtemp replaces the XXXXXX in place, so documents then holds the path of the folder it
  // created.
  char documents[] = "/tmp/dorv-docs-XXXXXX";
  ASSERT_NE(mkdtemp(documents), nullptr);
  setenv("XDG_DOCUMENTS_DIR", documents, 1);
  auto ask = [&](const std::string& answer, std::string initialDir = "") {
    FileDialogRequest req;
    req.fileName = "DORV03.csv";
    req.initialDir = initialDir;
    modals().QueueAnswer(answer);
    app.Modals().FileDialog(req);
    return req.initialDir;
  };
  // ask returns the start folder that the dialog wrote back into initialDir. With no folder given
  // and nothing chosen yet, that is the documents folder, even for a cancel.
  EXPECT_EQ(ask("cancel"), documents);
  EXPECT_EQ(ask("/data/run1/a.csv"), documents);
  EXPECT_EQ(ask("cancel"), "/data/run1");
  // The given folder is kept as the start, but the chosen file still moves the remembered last
  // folder to /data/run2.
  EXPECT_EQ(ask("/data/run2/b.pdf", "/given"), "/given");
  EXPECT_EQ(ask("cancel"), "/data/run2");
  unsetenv("XDG_DOCUMENTS_DIR");
  rmdir(documents);
}
#endif

TEST(TTimer, IntervalZeroStopsItAndAHandlerMayRestartIt) {
  using namespace std::chrono_literals;
  TApplication app;
  TTimer timer("Timer1");
  int ticks = 0;
  timer.SetInterval(20);
  timer.SetOnTimer([&] { ++ticks; });
  // RunUntil stops when the predicate holds or after two seconds, whichever comes first.
  app.Loop().RunUntil([&] { return ticks >= 3; }, 2000ms);
  EXPECT_GE(ticks, 3);
  // An interval of 0 stops the timer, so 100 ms of loop time adds no tick.
  timer.SetInterval(0);
  int before = ticks;
  app.Loop().RunFor(100ms);
  EXPECT_EQ(ticks, before);
  // A handler that stops and restarts its own timer keeps it running.
  timer.SetOnTimer([&] {
    int i = timer.Interval();
    timer.SetInterval(0);
    ++ticks;
    timer.SetInterval(i);
  });
  timer.SetInterval(10);
  app.Loop().RunUntil([&] { return ticks >= before + 3; }, 2000ms);
  EXPECT_GE(ticks, before + 3);
}

}  // namespace
}  // namespace dorv::ui
