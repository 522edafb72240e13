// From the main window's document to the graph, the statistics and a printed
// page, by a user's script.
#include <cmath>
#include <fstream>
#include <sstream>

#include "graph_fixture.h"
#include "tools/script_runner.h"
#include "viewer/event_list_window.h"

namespace dorv::testing {
namespace {

TEST_F(GraphWindow, GraphButtonRangeStatisticsAndPrintByScript) {
  TempDir dir;
  const std::string pdf = dir.path + "/graph.pdf";
  app::Form1->Memo1->SetLines(Document(Series(1000, 0, 1000, [](int i) { return i % 10 - 3; })));
  app::Form1->DataSourceName = "1003";
  app::Form1->Show();
  Modals().SetAnswerDelay(std::chrono::milliseconds(0));

  std::ostringstream out, err;
  tools::ScriptRunner runner(app_, Modals(), out, err);
  ASSERT_EQ(runner.Run({"click Form1.Button12", "expect Form2.Visible == true",
                        "expect Form2.Width == 800", "expect Form2.Label5.Caption == 1003",
                        "choose Form2.ComboBox1 10秒", "choose Form2.ComboBox2 Y"}),
            0)
      << err.str();
  // The script language has no scroll command: the user's scroll, in-process.
  f2->ScrollBar1->SetPosition(500);
  ASSERT_EQ(
      runner.Run({"wait 50", "expect Form2.Caption == start= 410end=604", "mouse Form2 428 200",
                  "wait 600", "expect Form4.Visible == true", "print Form4.Label1.Caption",
                  "print Form4.Label3.Caption", "print Form4.Label5.Caption", "answer " + pdf,
                  "click Form2.Button2", "expect Form2.Button2.Visible == true", "messages"}),
      0)
      << err.str();
  EXPECT_EQ(out.str(),
            "Form4.Label1.Caption=開始:01/11 00:08:17.000\n"
            "Form4.Label3.Caption=●最大値  :   0.200g    (2)dgt\n"
            "Form4.Label5.Caption=●データ数  : 10個\n");
  std::ifstream in(pdf, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_NE(text.str().find("/Count 1 "), std::string::npos);

  // The cursor moved with a range marked: the range moves with it, and its
  // start names the sample its figures start at, not the one it was marked at.
  f2->ScrollBar1->SetPosition(600);
  std::ostringstream moved;
  tools::ScriptRunner after(app_, Modals(), moved, err);
  ASSERT_EQ(after.Run({"wait 600", "print Form4.Label1.Caption", "print Form2.Label4.Caption"}), 0)
      << err.str();
  EXPECT_EQ(moved.str(),
            "Form4.Label1.Caption=開始:01/11 00:09:57.000\n"
            "Form2.Label4.Caption=01/11 00:09:57.000\n");
}

}  // namespace
}  // namespace dorv::testing

namespace dorv::testing {
namespace {

// The event list: the graph's shock events one a line; choosing one moves
// the graph's cursor to its peak.
TEST_F(GraphWindow, EventListChoosingAnEventMovesTheCursorThere) {
  app::Form1->Memo1->SetLines(Document(Series(300, 0, 1000, [](int i) {
    return i == 40 ? 45 : i == 250 ? -30 : 0;
  })));
  app::Form1->Show();
  std::ostringstream out, err;
  tools::ScriptRunner runner(app_, Modals(), out, err);
  ASSERT_EQ(
      runner.Run({"click Form1.Button12", "click Form2.Button7", "expect Form8.Visible == true",
                  "expect Form2.EventCount == 2", "print Form8.Label1.Caption",
                  "select Form8.ListBox1 1", "expect Form2.ScrollBar1.Position == 253",
                  "select Form8.ListBox1 0", "expect Form2.ScrollBar1.Position == 43",
                  "expect Form2.Label4.Caption == "
                  "01/11 00:00:40.000"}),
      0)
      << err.str();
  EXPECT_EQ(out.str(), "Form8.Label1.Caption=しきい値: 2 G   イベント: 2 件\n");
  ASSERT_EQ(f2->Events.size(), 2u);
  EXPECT_EQ(f2->Events[0].peakG, std::sqrt(45 * 45 + 4 + 9) / 10.0);
  // A row that is not there is the script's error.
  EXPECT_NE(runner.Run({"select Form8.ListBox1 2"}), 0);
  // Closing the graph closes the list.
  Act([&] { f2->Close(); });
  EXPECT_FALSE(viewer::Form8->Visible());
}

}  // namespace
}  // namespace dorv::testing
