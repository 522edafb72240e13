// The generic renderer: every form's controls become widgets, the user's
// actions on them reach the model's handlers, and the model's changes reach
// the widgets.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QSlider>
#include <QSpinBox>
#include <QTimer>
#include <map>

#include "core/exceptions.h"
#include "core/text.h"
#include "dialogs/port_chooser.h"
#include "qt_fixture.h"
#include "qtui/canvas_qt.h"
#include "qtui/frontend.h"
#include "ui/dialogs.h"

namespace dorv::qtui::testing {
namespace {

// Maps each control kind to the Qt class its widget must inherit. CheckRendered reads it with
// at(), so a control of a kind missing here throws std::out_of_range and fails the test instead of
// going unchecked. Label and Image share QLabel and are told apart only by whether a pixmap is
// set.
const std::map<ui::Kind, const char*> kWidgetClass = {
    {ui::Kind::Label, "QLabel"},
    {ui::Kind::Image, "QLabel"},
    {ui::Kind::Button, "QPushButton"},
    {ui::Kind::Edit, "QLineEdit"},
    {ui::Kind::ComboBox, "QComboBox"},
    {ui::Kind::CheckBox, "QCheckBox"},
    {ui::Kind::Memo, "QPlainTextEdit"},
    {ui::Kind::ListBox, "QListWidget"},
    {ui::Kind::ProgressBar, "QProgressBar"},
    {ui::Kind::TrackBar, "QSlider"},
    {ui::Kind::ScrollBar, "QScrollBar"},
    {ui::Kind::UpDown, "QSpinBox"},
};

// The text a widget shows, for the kinds that show one.
bool ShownText(QWidget* w, QString& out) {
  // QComboBox is tried before the generic classes, and QAbstractButton covers both push buttons
  // and check boxes. Each branch stores the text and returns true in one statement through the
  // comma operator.
  if (auto* x = qobject_cast<QComboBox*>(w)) return out = x->currentText(), true;
  if (auto* x = qobject_cast<QLineEdit*>(w)) return out = x->text(), true;
  if (auto* x = qobject_cast<QAbstractButton*>(w)) return out = x->text(), true;
  // A QLabel holding a pixmap is an Image control with no caption to compare, so it falls through
  // and returns false.
  if (auto* x = qobject_cast<QLabel*>(w); x && x->pixmap().isNull()) return out = x->text(), true;
  return false;
}

// Checks a form against its window. The window's title and client size must match the form. A
// fixed size (minimum equal to maximum) is expected exactly when the border style is not Sizeable.
// Then, for every component that is a TControl, it checks the widget's class, parent, position,
// size, visibility, enabled state, shown text and, for images, a picture.
void CheckRendered(ui::TForm& form, FormWindow& window) {
  SCOPED_TRACE(form.Name());
  EXPECT_EQ(window.windowTitle(), Q(form.Caption()));
  EXPECT_EQ(window.size(), QSize(form.ClientWidth(), form.ClientHeight()));
  EXPECT_EQ(window.minimumSize() == window.maximumSize(),
            form.BorderStyle() != ui::TBorderStyle::Sizeable);
  // Counts the controls actually checked, so a form whose components are all skipped by the cast
  // fails the final EXPECT_GT instead of passing empty.
  int controls = 0;
  for (auto& c : form.Components()) {
    auto* ctl = dynamic_cast<ui::TControl*>(c.get());
    if (!ctl) continue;
    ++controls;
    SCOPED_TRACE(ctl->Name());
    // ASSERT_NE in a void helper returns from the helper only. The remaining controls of this form
    // go unchecked, but the calling test still runs.
    QWidget* w = window.ControlWidget(ctl->Name());
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->inherits(kWidgetClass.at(ctl->GetKind()))) << w->metaObject()->className();
    EXPECT_EQ(w->parentWidget(), &window);
    EXPECT_EQ(w->pos(), QPoint(ctl->Left(), ctl->Top()));
    // An empty caption demands no width at all (any width is at least 0). Otherwise the label must
    // be at least as wide as Qt's size hint for its text.
    if (ctl->GetKind() == ui::Kind::Label) {
      // Labels size themselves to show their whole text.
      EXPECT_GE(w->width(), ctl->Caption().empty() ? 0 : w->sizeHint().width());
    } else {
      EXPECT_EQ(w->size(), QSize(ctl->Width(), ctl->Height()));
    }
    EXPECT_EQ(w->isHidden(), !ctl->Visible());
    EXPECT_EQ(w->isEnabled(), ctl->Enabled());
    QString text;
    if (ShownText(w, text)) {
      // Only kinds for which ShownText returns true are compared, so memos, lists and range
      // controls skip the caption check.
      EXPECT_EQ(U8(text), ctl->Caption());
    }
    if (ctl->GetKind() == ui::Kind::Image) {
      EXPECT_FALSE(qobject_cast<QLabel*>(w)->pixmap().isNull()) << "no picture";
    }
  }
  EXPECT_GT(controls, 0);
}

// Builds each form of the program by name. The window must start hidden and then follow the
// model's Show and Hide in both directions.
TEST(Render, EveryFormOfTheProgramBecomesAWindowWithItsControls) {
  ui::TApplication app;
  for (const char* name : {"Form1", "Form2", "Form3", "Form4", "Form5", "Form6"}) {
    ui::TForm form(name);
    FormWindow window(form);
    CheckRendered(form, window);
    EXPECT_FALSE(window.isVisible());
    form.Show();
    EXPECT_TRUE(window.isVisible());
    form.Hide();
    EXPECT_FALSE(window.isVisible());
  }
}

// The counts and values below (3 combo items, 2 list items, track position 20, scroll minimum 3)
// come from the test form's design. The later tests trace their expected numbers from these.
TEST(Render, EveryKindOfControlBecomesItsWidget) {
  TestWindow t;
  CheckRendered(t.form, t.window);
  // The control below the window's height is outside it, as designed.
  QWidget* hidden = t.Widget("Hidden1");
  // Even once shown, Hidden1's geometry lies outside the window's rectangle, because the renderer
  // keeps the designed position rather than pulling the control inside.
  t.Model<ui::TButton>("Hidden1")->Show();
  EXPECT_FALSE(t.window.rect().contains(hidden->geometry()));
  EXPECT_EQ(t.Widget<QComboBox>("ComboBox1")->count(), 3);
  EXPECT_EQ(t.Widget<QListWidget>("ListBox1")->count(), 2);
  EXPECT_EQ(t.Widget<QSlider>("TrackBar1")->value(), 20);
  EXPECT_EQ(t.Widget<QScrollBar>("ScrollBar1")->minimum(), 3);
}

// ---- The user's actions reach the handlers

TEST(UserActions, ButtonAndLabelClicksRunTheirHandlers) {
  // Records the handler calls in order, so one expected vector checks both which handlers ran and
  // how many times.
  TestWindow t;
  std::vector<std::string> events;
  auto* button = t.Model<ui::TButton>("Button1");
  auto* label = t.Model<ui::TLabel>("Label1");
  button->OnClick = [&] { events.push_back("Button1Click"); };
  label->OnClick = [&] { events.push_back("Label1Click"); };
  label->OnDblClick = [&] { events.push_back("Label1DblClick"); };

  QTest::mouseClick(t.Widget("Button1"), Qt::LeftButton);
  QWidget* lw = t.Widget("Label1");
  QTest::mouseClick(lw, Qt::LeftButton);
  // A double click as the window system delivers it (press, release, double
  // click, release): a click, then the double click, and no second click.
  QTest::mouseClick(lw, Qt::LeftButton);
  // Together with the click above, this is the press, release, double click, release sequence. The
  // expected list shows the double-click event adds Label1DblClick without a third Label1Click.
  QTest::mouseDClick(lw, Qt::LeftButton);
  QTest::mouseRelease(lw, Qt::LeftButton);
  EXPECT_EQ(events, (std::vector<std::string>{"Button1Click", "Label1Click", "Label1Click",
                                              "Label1DblClick"}));
  // A plain click after a double click is reported as a click again, so no double-click state
  // lingers.
  QTest::mouseClick(lw, Qt::LeftButton);
  EXPECT_EQ(events.back(), "Label1Click");

  events.clear();
  // Disabling the model disables the widget, and a disabled widget gets no click, so no handler
  // runs.
  button->SetEnabled(false);
  QTest::mouseClick(t.Widget("Button1"), Qt::LeftButton);
  EXPECT_TRUE(events.empty());
}

TEST(UserActions, CheckBoxClickTogglesThroughTheModel) {
  TestWindow t;
  auto* box = t.Model<ui::TCheckBox>("CheckBox1");
  std::vector<bool> seen;
  box->OnClick = [&] { seen.push_back(box->Checked()); };
  auto* w = t.Widget<QCheckBox>("CheckBox1");
  // Clicks 6 px from the left edge at mid-height, a point inside the check box. OnClick sees
  // Checked() already true, so the model is toggled before its handler runs.
  QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(6, w->height() / 2));
  EXPECT_EQ(seen, std::vector<bool>{true});
  EXPECT_TRUE(w->isChecked());
  // A handler that puts the box back wins over the click.
  box->OnClick = [&] { box->SetChecked(true); };
  QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(6, w->height() / 2));
  EXPECT_TRUE(box->Checked());
  EXPECT_TRUE(w->isChecked());
}

TEST(UserActions, TypingGoesThroughTheKeyHandlerAtTheCaret) {
  TestWindow t;
  auto* edit = t.Model<ui::TEdit>("Edit1");
  int changes = 0;
  edit->OnChange = [&] { ++changes; };
  // Digits only, as the dialogs' key handlers do.
  edit->OnKeyPress = [](char& key) {
    if (key != 8 && (key < '0' || key > '9')) key = 0;
  };
  auto* w = t.Widget<QLineEdit>("Edit1");
  w->setFocus();
  w->selectAll();
  // selectAll first means the typed keys replace the design text rather than adding to it.
  QTest::keyClicks(w, "a1b2");
  EXPECT_EQ(edit->Text(), "12");
  EXPECT_EQ(w->text(), "12");
  EXPECT_EQ(changes, 2);
  // With the caret at 1 between "1" and "2", typing 9 gives "192", and the caret moves just past
  // the inserted character, to 2.
  w->setCursorPosition(1);
  QTest::keyClicks(w, "9");
  EXPECT_EQ(edit->Text(), "192");
  EXPECT_EQ(w->cursorPosition(), 2);
  // Backspace removes the 9 before the caret, leaving "12" again.
  QTest::keyClick(w, Qt::Key_Backspace);
  EXPECT_EQ(edit->Text(), "12");
  // The delete key is an edit, not a typed key.
  w->setCursorPosition(0);
  // Delete at position 0 removes "1", giving "2".
  QTest::keyClick(w, Qt::Key_Delete);
  EXPECT_EQ(edit->Text(), "2");
  EXPECT_EQ(w->text(), "2");

  // Japanese text goes whole into a field without a key handler.
  auto* other = t.Widget<QLineEdit>("Edit2");
  other->setFocus();
  for (QString ch : {"日", "本"}) {
    // A key event with key code 0 that carries only text, as input of a composed character
    // arrives. Edit2 has no OnKeyPress, so each multi-byte character is inserted whole.
    QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, ch);
    QApplication::sendEvent(other, &press);
  }
  EXPECT_EQ(t.Model<ui::TEdit>("Edit2")->Text(), "日本");
}

TEST(UserActions, ComboBoxChoiceAndTypingRunTheChangeHandler) {
  TestWindow t;
  auto* combo = t.Model<ui::TComboBox>("ComboBox1");
  std::vector<std::string> seen;
  combo->OnChange = [&] { seen.push_back(combo->Text()); };
  auto* w = t.Widget<QComboBox>("ComboBox1");
  w->setFocus();
  // From the design's current item, Down moves one item on to index 2, "30min". This is a user
  // choice, so OnChange runs once.
  QTest::keyClick(w, Qt::Key_Down);  // the next item: the user's choice
  EXPECT_EQ(combo->Text(), "30min");
  EXPECT_EQ(combo->ItemIndex(), 2);
  EXPECT_EQ(seen, std::vector<std::string>{"30min"});
  // Typing into the box: a change for every key.
  w->lineEdit()->selectAll();
  // Two typed keys add two changes, so seen grows from 1 to 3.
  QTest::keyClicks(w->lineEdit(), "1m");
  EXPECT_EQ(combo->Text(), "1m");
  EXPECT_EQ(seen.size(), 3u);
  // A program setting the text runs no handler.
  combo->SetText("10min");
  EXPECT_EQ(w->currentText(), "10min");
  EXPECT_EQ(seen.size(), 3u);
}

TEST(UserActions, ListAndRangeControlsReportTheUsersChange) {
  TestWindow t;
  std::vector<std::string> events;
  auto* list = t.Model<ui::TListBox>("ListBox1");
  // OnClick reads ItemIndex at the time of the click, so the recorded index proves the selection
  // was updated before the handler ran.
  list->OnClick = [&] { events.push_back("ListBox1Click " + std::to_string(list->ItemIndex())); };
  auto* lw = t.Widget<QListWidget>("ListBox1");
  QRect item = lw->visualItemRect(lw->item(1));
  // The click goes to the viewport at the item's center, because list items are laid out in
  // viewport coordinates.
  QTest::mouseClick(lw->viewport(), Qt::LeftButton, {}, item.center());

  auto key = [](Qt::Key k) {
    return [k](QWidget* w) {
      w->setFocus();
      QTest::keyClick(w, k);
    };
  };
  // Clicks 3 px from the right end at mid-height, on the scroll bar's step arrow there. ScrollBar1
  // is expected to reach 4.
  auto arrowClick = [](QWidget* w) {
    QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(w->width() - 3, w->height() / 2));
  };
  struct Case {
    const char* name;
    std::function<void(QWidget*)> act;
    int expected;
  } cases[] = {{"TrackBar1", key(Qt::Key_Right), 21},
               {"ScrollBar1", arrowClick, 4},
               {"UpDown1", key(Qt::Key_Up), 1}};
  for (auto& c : cases) {
    auto* r = t.Model<ui::TRangeControl>(c.name);
    // Captures a copy of the name and the model pointer. Each handler records the position it
    // sees, so the expected list checks the model was updated before OnChange ran.
    r->OnChange = [&events, r, name = std::string(c.name)] {
      events.push_back(name + "Change " + std::to_string(r->Position()));
    };
    // TrackBar1 goes from 20 to 21 with Right, ScrollBar1 to 4 with the arrow click, and UpDown1
    // to 1 with Up, each one step.
    c.act(t.Widget(c.name));
    EXPECT_EQ(r->Position(), c.expected) << c.name;
  }
  EXPECT_EQ(events, (std::vector<std::string>{"ListBox1Click 1", "TrackBar1Change 21",
                                              "ScrollBar1Change 4", "UpDown1Change 1"}));
}

TEST(UserActions, MousePressOnTheSurfaceAndTheCloseButtonReachTheForm) {
  TestWindow t;
  std::vector<std::string> events;
  // The button is recorded as an int; the expected string shows a right click arriving as 1. The
  // coordinates arrive unchanged, 350 and 300, as clicked on the window.
  t.form.OnMouseDown = [&](ui::TMouseButton b, int x, int y) {
    events.push_back(core::Format("MouseDown %d %d %d", static_cast<int>(b), x, y));
  };
  t.form.OnClose = [&] { events.push_back("Close"); };
  QTest::mouseClick(&t.window, Qt::RightButton, {}, QPoint(350, 300));
  // Closing the window runs OnClose, then leaves both the form and the window invisible.
  t.window.close();
  EXPECT_EQ(events, (std::vector<std::string>{"MouseDown 1 350 300", "Close"}));
  EXPECT_FALSE(t.form.Visible());
  EXPECT_FALSE(t.window.isVisible());
}

TEST(UserActions, AnExceptionInAHandlerGoesToTheExceptionDisplay) {
  TestWindow t;
  // StrToInt throws on "abc". The renderer catches the exception and hands its message, exactly as
  // below, to the exception display instead of letting it escape the Qt event loop.
  t.Model<ui::TButton>("Button1")->OnClick = [] { core::StrToInt("abc"); };
  QTest::mouseClick(t.Widget("Button1"), Qt::LeftButton);
  EXPECT_EQ(t.modals->exceptions, std::vector<std::string>{"'abc' は整数ではありません"});
}

// ---- The model's changes reach the widgets

TEST(ModelChanges, ReachTheirWidgets) {
  // All cases share one window and run in order, so each starts from the state the earlier ones
  // left.
  TestWindow t;
  struct Case {
    const char* what;
    std::function<void(TestWindow&)> change;
    std::function<void(TestWindow&)> check;
  } cases[] = {
      {"label caption grows the label",
       [](TestWindow& t) { t.Model<ui::TLabel>("Label1")->SetCaption("D-ORV 接続しました 12:00"); },
       [](TestWindow& t) {
         auto* w = t.Widget<QLabel>("Label1");
         EXPECT_EQ(w->text(), "D-ORV 接続しました 12:00");
         EXPECT_GE(w->width(), w->sizeHint().width());
       }},
      {"button caption, enabled, visible",
       [](TestWindow& t) {
         auto* b = t.Model<ui::TButton>("Button1");
         b->SetCaption("接続");
         b->SetEnabled(false);
         b->Hide();
       },
       [](TestWindow& t) {
         auto* w = t.Widget<QPushButton>("Button1");
         EXPECT_EQ(w->text(), "接続");
         EXPECT_FALSE(w->isEnabled());
         EXPECT_TRUE(w->isHidden());
       }},
      {"geometry and font",
       [](TestWindow& t) {
         auto* e = t.Model<ui::TEdit>("Edit1");
         e->SetBounds(20, 250, 120, 24);
         ui::TFont f = e->Font();
         f.Bold = true;
         f.Color = ui::clRed;
         e->SetFont(f);
       },
       [](TestWindow& t) {
         auto* w = t.Widget("Edit1");
         EXPECT_EQ(w->geometry(), QRect(20, 250, 120, 24));
         EXPECT_TRUE(w->font().bold());
         EXPECT_EQ(w->palette().color(QPalette::Text), QColor(255, 0, 0));
       }},
      {"edit text", [](TestWindow& t) { t.Model<ui::TEdit>("Edit2")->SetText("COM7"); },
       [](TestWindow& t) { EXPECT_EQ(t.Widget<QLineEdit>("Edit2")->text(), "COM7"); }},
      {"combo items, then a text outside them, then an index",
       [](TestWindow& t) {
         auto* c = t.Model<ui::TComboBox>("ComboBox1");
         // Replaces the design's items. The text "R" set next is in neither list, and the combo
         // must still show it.
         c->SetItems({"1sec", "5sec"});
         c->SetText("R");
       },
       [](TestWindow& t) {
         auto* w = t.Widget<QComboBox>("ComboBox1");
         EXPECT_EQ(w->count(), 2);
         EXPECT_EQ(w->currentText(), "R");
         // Setting an index after a free text selects item 1 and replaces "R" with "5sec".
         t.Model<ui::TComboBox>("ComboBox1")->SetItemIndex(1);
         EXPECT_EQ(w->currentIndex(), 1);
         EXPECT_EQ(w->currentText(), "5sec");
       }},
      {"check box", [](TestWindow& t) { t.Model<ui::TCheckBox>("CheckBox1")->SetChecked(true); },
       [](TestWindow& t) { EXPECT_TRUE(t.Widget<QCheckBox>("CheckBox1")->isChecked()); }},
      {"list items and index",
       [](TestWindow& t) {
         auto* l = t.Model<ui::TListBox>("ListBox1");
         l->SetItems({"VCP0", "VCP1", "VCP2"});
         l->SetItemIndex(2);
       },
       [](TestWindow& t) {
         auto* w = t.Widget<QListWidget>("ListBox1");
         EXPECT_EQ(w->count(), 3);
         EXPECT_EQ(w->currentRow(), 2);
       }},
      {"ranges and positions",
       [](TestWindow& t) {
         auto* p = t.Model<ui::TProgressBar>("ProgressBar1");
         p->SetMax(72020);
         p->SetPosition(36000);
         t.Model<ui::TTrackBar>("TrackBar1")->SetPosition(37);
         // The checks read these arguments as position 500 and maximum 997.
         t.Model<ui::TScrollBar>("ScrollBar1")->SetParams(500, 3, 997);
       },
       [](TestWindow& t) {
         EXPECT_EQ(t.Widget<QProgressBar>("ProgressBar1")->maximum(), 72020);
         EXPECT_EQ(t.Widget<QProgressBar>("ProgressBar1")->value(), 36000);
         EXPECT_EQ(t.Widget<QSlider>("TrackBar1")->value(), 37);
         EXPECT_EQ(t.Widget<QScrollBar>("ScrollBar1")->maximum(), 997);
         EXPECT_EQ(t.Widget<QScrollBar>("ScrollBar1")->value(), 500);
       }},
      {"the form's caption and size",
       [](TestWindow& t) {
         t.form.SetCaption("D-ORV KRB Updater 1.00");
         t.form.SetHeight(t.form.Height() + 160);
       },
       [](TestWindow& t) {
         EXPECT_EQ(t.window.windowTitle(), "D-ORV KRB Updater 1.00");
         // The form's height includes its frame while the window's size is the client area. So the
         // window grows by 160 from 339 minus the frame height, and its position stays where it
         // was.
         EXPECT_EQ(t.window.height(), 339 + 160 - ui::TForm::FrameHeight(t.form.BorderStyle()));
         EXPECT_EQ(t.window.pos(), QPoint(40, 30));
       }},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    c.change(t);
    c.check(t);
  }
}

// A label grows with its text; one whose design fixes its width shows what
// fits with an ellipsis and the whole text as its tip.
TEST(ModelChanges, ALabelOfFixedWidthShortensALongText) {
  TestWindow t;
  auto* grows = t.Widget<QLabel>("Label1");
  // A text far wider than the design width of Label1. That label grows to hold it, so its width
  // must pass 40.
  const std::string line = "2016/01/02 09:05:30.870,  1, -2,  9, 23.0";
  t.Model<ui::TLabel>("Label1")->SetCaption(line);
  EXPECT_EQ(grows->text(), Q(line));
  EXPECT_GT(grows->width(), 40);

  // autoSize false fixes Label24 at 120 px wide, so long captions are elided rather than growing
  // the label.
  ui::TForm form("Fixed", ui::TForm::DesignText{R"({
    "name": "Fixed", "caption": "x", "left": 0, "top": 0, "width": 300, "height": 100,
    "borderStyle": "single", "font": {"name": "ＭＳ Ｐゴシック", "height": 12},
    "controls": [{"name": "Label24", "kind": "TLabel", "caption": "", "left": 8, "top": 8,
                  "width": 120, "height": 13, "autoSize": false}]})"});
  FormWindow window(form);
  auto* fixed = qobject_cast<QLabel*>(window.ControlWidget("Label24"));
  ASSERT_NE(fixed, nullptr);
  form.Find<ui::TLabel>("Label24")->SetCaption(line);
  EXPECT_EQ(fixed->width(), 120);
  // The shown text ends in U+2026, the horizontal ellipsis. Its drawn width stays within the 120
  // px, and the full caption moves to the tooltip.
  EXPECT_TRUE(fixed->text().endsWith(QChar(0x2026))) << fixed->text().toStdString();
  EXPECT_LE(fixed->fontMetrics().horizontalAdvance(fixed->text()), 120);
  EXPECT_EQ(fixed->toolTip(), Q(line));
  // A caption that fits is shown as is, and the tooltip is cleared so no stale full text remains.
  form.Find<ui::TLabel>("Label24")->SetCaption("short");
  EXPECT_EQ(fixed->text(), "short");
  EXPECT_EQ(fixed->toolTip(), "");
}

TEST(ModelChanges, AWindowFirstShownShowsWhatChangedWhileItWasHidden) {
  ui::TApplication app;
  // Widgets are created only when the window is first shown. The changes below are made on the
  // model while none exist and must all appear once it is shown.
  ui::TForm form("Later", ui::TForm::DesignText{kAllKinds});
  FormWindow window(form);
  // A window never shown has no widgets yet.
  EXPECT_TRUE(window.findChildren<QWidget*>().isEmpty());
  form.Find<ui::TButton>("Button1")->SetCaption("送信");
  form.Find<ui::TCheckBox>("CheckBox1")->SetChecked(true);
  form.Find<ui::TEdit>("Edit1")->SetText("42");
  form.Find<ui::TMemo>("Memo1")->SetLines({"a", "b"});
  form.Find<ui::TButton>("Hidden1")->Show();
  form.Show();
  // Lets pending updates run before the widgets are compared with the model.
  QApplication::processEvents();
  CheckRendered(form, window);
  EXPECT_TRUE(qobject_cast<QCheckBox*>(window.ControlWidget("CheckBox1"))->isChecked());
  EXPECT_EQ(qobject_cast<QPlainTextEdit*>(window.ControlWidget("Memo1"))->toPlainText(), "a\nb");
  EXPECT_TRUE(window.ControlWidget("Hidden1")->isVisibleTo(&window));
}

TEST(ModelChanges, DocumentLinesAreShownConvertedFromCp932) {
  TestWindow t;
  auto* memo = t.Model<ui::TMemo>("Memo1");
  auto* w = t.Widget<QPlainTextEdit>("Memo1");
  // The model stores cp932 bytes and the widget shows them decoded. The header line is given as
  // cp932, and the second line is plain ASCII, which reads the same either way.
  std::string header = core::Utf8ToCp932("開始日時 2026/12/10");
  memo->SetLines({header, "12/10 00:00:00.00,1,-2,10,25.3"});
  QApplication::processEvents();
  EXPECT_EQ(w->toPlainText(), "開始日時 2026/12/10\n12/10 00:00:00.00,1,-2,10,25.3");
  // Only the widget's copy is converted; reading the line back gives the original bytes.
  EXPECT_EQ(memo->Line(0), header);  // the model keeps its bytes
  // Lines added one by one are appended; a byte that is not cp932 shows as
  // a replacement character.
  memo->Add("\x81");
  memo->Add(core::Utf8ToCp932("終了"));
  QApplication::processEvents();
  EXPECT_EQ(w->toPlainText(), QString("開始日時 2026/12/10\n12/10 00:00:00.00,1,-2,10,25.3\n") +
                                  QChar(0xFFFD) + "\n終了");
  // Clearing the model empties the widget once events have been processed.
  memo->Clear();
  QApplication::processEvents();
  EXPECT_EQ(w->toPlainText(), "");
}

TEST(ModelChanges, PaintAndGrabGoThroughTheWindow) {
  TestWindow t;
  t.form.OnPaint = [](ui::TCanvas& c) {
    c.PenColor = ui::clRed;
    c.DrawLine(300, 250, 400, 250);
  };
  // Invalidate only schedules a repaint, so the test waits up to 2000 ms for the paint count to
  // rise instead of checking at once.
  int before = t.form.PaintCount();
  t.form.Invalidate();
  ASSERT_TRUE(QTest::qWaitFor([&] { return t.form.PaintCount() > before; }, 2000));
  // The form's image, as printing takes it, shows the paint and the controls.
  int w = 0, h = 0;
  std::vector<unsigned char> rgb;
  t.form.GrabClientImage(w, h, rgb);
  ASSERT_EQ(w, t.form.ClientWidth());
  ASSERT_EQ(h, t.form.ClientHeight());
  auto pixel = [&](int x, int y) {
    // The image is row-major with 3 bytes per pixel. For example, (350, 250) starts at byte (250*w
    // + 350)*3. The size_t cast is applied before the multiply so the index is not computed in
    // int.
    const unsigned char* p = &rgb[(static_cast<size_t>(y) * w + x) * 3];
    return QColor(p[0], p[1], p[2]);
  };
  // (350, 250) lies on the red line drawn from x 300 to 400 at y 250. 10 px above, the plain
  // button-face background must show.
  EXPECT_EQ(pixel(350, 250), QColor(255, 0, 0));
  EXPECT_EQ(pixel(350, 240), ToQColor(ui::clBtnFace));
}

TEST(ModalForm, IsAnApplicationModalWindowUntilTheUsersAnswer) {
  TestWindow t;
  ui::TForm chooser("Chooser", ui::TForm::DesignText{kAllKinds});
  int result = 0;
  chooser.Find<ui::TButton>("Button1")->OnClick = [&] { result = 1; };
  bool modal = false;
  // Polls every 10 ms for the modal window, acting as the user. It stops itself before clicking so
  // the click is made once.
  QTimer user;
  QObject::connect(&user, &QTimer::timeout, [&] {
    QWidget* w = QApplication::activeModalWidget();
    if (!w) return;
    user.stop();
    modal = w->objectName() == "Chooser" && w->windowModality() == Qt::ApplicationModal;
    // A click on the chooser's own button is its answer.
    QTest::mouseClick(w->findChild<QWidget*>("Button1"), Qt::LeftButton);
  });
  user.start(10);
  // RunModalForm keeps the chooser modal until the predicate turns true, which the click on
  // Button1 causes by setting result.
  RunModalForm(chooser, [&] { return result != 0; });
  EXPECT_EQ(result, 1);
  EXPECT_TRUE(modal);
  // After it returns, no modal widget is left active.
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

// Frontend::Prepare sets up the application so that ChoosePort opens its own window. Both the
// abort button and closing the window must give false and leave no modal widget active.
TEST(ModalForm, ThePortChooserIsAnsweredInItsWindow) {
  ui::TApplication app;
  Frontend frontend;
  frontend.Prepare(app);
  struct Case {
    const char* button;
    bool chosen;
  } cases[] = {{"AbortBtn", false}, {"close", false}};
  for (auto& c : cases) {
    SCOPED_TRACE(c.button);
    QString title;
    QTimer user;
    QObject::connect(&user, &QTimer::timeout, [&] {
      QWidget* w = QApplication::activeModalWidget();
      if (!w) return;
      user.stop();
      title = w->windowTitle();
      if (std::string(c.button) == "close")
        w->close();
      else
        QTest::mouseClick(w->findChild<QWidget*>(c.button), Qt::LeftButton);
    });
    user.start(10);
    uint16_t port = 0;
    EXPECT_EQ(dialogs::ChoosePort(port), c.chosen);
    EXPECT_EQ(title, "Select Port");
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
  }
}

TEST(ModelChanges, ClosingTheMainFormEndsQtsLoop) {
  // A subclass so that CreateForm can construct the main form from its type.
  struct MainForm : ui::TForm {
    MainForm() : TForm("Test", DesignText{kAllKinds}) {}
  };
  ui::TApplication app;
  MainForm* main = nullptr;
  app.CreateForm(main);
  main->Show();
  Renderer renderer(app, app.Forms());
  int ticks = 0;
  ui::TTimer* timer = main->Find<ui::TTimer>("Timer1");
  timer->SetInterval(20);
  timer->SetOnTimer([&] {
    // A handler closes the main form after a few ticks.
    if (++ticks == 3) main->Close();
  });
  // Exits the loop with code 2 after 5 s, so a close that fails to end the loop fails the exec
  // check instead of hanging the test.
  QTimer limit;  // not reached when the close ends the loop
  limit.setSingleShot(true);
  QObject::connect(&limit, &QTimer::timeout, [] { QCoreApplication::exit(2); });
  limit.start(5000);
  // The third 20 ms tick closes the main form, which must end Qt's loop with 0 and mark the
  // application terminated.
  EXPECT_EQ(QApplication::exec(), 0);
  EXPECT_EQ(ticks, 3);
  EXPECT_TRUE(app.Terminated());
  EXPECT_FALSE(renderer.Window("Test")->isVisible());
}

}  // namespace
}  // namespace dorv::qtui::testing
