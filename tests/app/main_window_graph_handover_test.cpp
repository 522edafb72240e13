// The graph button: what the document hands to the graph window.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "common/forms_fixture.h"
#include "core/exceptions.h"
#include "core/text.h"
#include "viewer/graph_window.h"

namespace dorv::testing {
namespace {

class Handover : public FormsFixture {
 protected:
  void Document(std::vector<std::string> lines) { F().Memo1->SetLines(std::move(lines)); }
  // The graph button as a click: what the graph window raises about the
  // data (too few lines, a line it cannot read) goes to the exception display.
  void GraphButton() {
    try {
      F().Button12Click();
    } catch (const core::Exception&) {
    }
  }
};

TEST_F(Handover, DivisorFromTheHeader) {
  struct Case {
    const char* first;
    int before, after;
    bool shown;
  } cases[] = {
      {"Start Year=2015 @1G=5", 10, 5, true},
      {"Start Year=2015 @1G=50", 10, 50, true},
      {"Start Year=2015", 7, 7, true},
      {"Start Time=2015/03/04 05:06:07 @1G=2", 10, 10, true},  // "@" too far along
      {"Start Year=2015 @1G=0", 10, 10, true},                 // no divisor of 0
      {"date time,x(G),y(G),z(G),temperature(C)", 10, 10, false},
  };
  for (auto& c : cases) {
    viewer::Form2->Hide();
    F().ThresholdDivisor = c.before;
    Document({c.first, "date time,x(G),y(G),z(G),temperature(C)",
              "2015/01/02 03:04:05.000,  1,  2,  3, 25.0"});
    GraphButton();
    EXPECT_EQ(F().ThresholdDivisor, c.after) << c.first;
    EXPECT_EQ(viewer::Form2->Visible(), c.shown) << c.first;
  }
  EXPECT_EQ(viewer::Form2->Width(), 800);
  EXPECT_EQ(viewer::Form2->Height(), 550);
}

TEST_F(Handover, TheWholeDocumentWithLinesCut) {
  std::vector<std::string> doc = {"Start Year=2015 @1G=10", "header"};
  doc.push_back("2015/01/02 03:04:05.1234,1,2,3,25.0");
  doc.push_back(std::string(100, 'x'));
  while (doc.size() < 25000) doc.push_back("2015/01/02 03:04:05.000,  1,  2,  3, 25.0");
  Document(doc);
  GraphButton();
  // Every line, up to what the graph's store holds.
  EXPECT_EQ(F().RecordCount, 25000);
  const auto& handed = viewer::Form2->Memo1->Lines();
  ASSERT_EQ(handed.size(), 25000u);
  EXPECT_EQ(handed[2], "2015/01/02 03:04:05.124,1,2,3,25.0");
  EXPECT_EQ(handed[3].size(), 63u);
  EXPECT_EQ(handed[0], "Start Year=2015 @1G=10");
  EXPECT_EQ(handed[24999], doc[24999]);
  // The graph's lines share the document's buffer; a change to the document
  // afterwards leaves the lines handed over as they were.
  EXPECT_TRUE(handed.SharesWith(F().Memo1->Lines()));
  F().Memo1->SetLine(24999, "changed");
  F().Memo1->Add("added");
  EXPECT_EQ(handed[24999], doc[24999]);
  EXPECT_EQ(handed.size(), 25000u);

  doc.resize(80000, doc.back());
  Document(doc);
  GraphButton();
  EXPECT_EQ(F().RecordCount, 72500);
  EXPECT_EQ(viewer::Form2->Memo1->Lines().size(), 72500u);
}

// What the graph shows, to compare a graph read ahead with one read at the
// click.
struct GraphState {
  int end = 0;
  std::uint64_t digest = 0;
  std::vector<std::int64_t> times;
  std::vector<int> x, temp;
  std::vector<std::string> labels;
  std::vector<int> eventLines;
  std::string first, last, backward, leftOut;
  bool operator==(const GraphState&) const = default;
};

GraphState Shown() {
  const viewer::TForm2& g = *viewer::Form2;
  GraphState s;
  s.end = g.SampleEnd;
  s.digest = g.Samples.Digest;
  for (int i = viewer::kFirstSample; i < g.SampleEnd; ++i) {
    s.times.push_back(g.Samples.Time[i]);
    s.x.push_back(g.Samples.X[i]);
    s.temp.push_back(g.Samples.Temp[i]);
    s.labels.emplace_back(g.Samples.Label[i].View());
  }
  s.eventLines = g.EventLines;
  s.first = g.Label2->Caption();
  s.last = g.Label3->Caption();
  s.backward = g.Label1->Caption();
  s.leftOut = g.Label6->Caption();
  return s;
}

// The graph read ahead (after a download) shows what the click's own read
// shows; a document or divisor changed since is read again at the click.
TEST_F(Handover, AReadAheadShowsWhatTheClickWouldRead) {
  std::vector<std::string> doc = {"Start Year=2015 @1G=10",
                                  "date time,x(G),y(G),z(G),temperature(C)"};
  for (int i = 0; i < 300; ++i)
    doc.push_back(core::Format("2015/01/02 03:%02d:%02d.%03d,%3d,  2,  3, 25.0", i / 60, i % 60, i,
                               i % 50 == 7 ? 40 : 1));
  struct Case {
    const char* name;
    std::function<void()> afterReading;  // what happens between the read and the click
  } cases[] = {
      {"as read", [] {}},
      {"a line changed",
       [&] { F().Memo1->SetLine(5, "2015/01/02 03:00:03.000, 99,  2,  3, 1.0"); }},
      {"a line added", [&] { F().Memo1->Add("2015/01/02 04:00:00.000,  1,  2,  3, 25.0"); }},
      {"another divisor", [&] { F().Memo1->SetLine(0, "Start Year=2015 @1G=20"); }},
      {"another logger", [&] { F().DocumentLogger.thresholdG = 5.0; }},
      {"a line that is no data",
       [&] { F().Memo1->SetLine(9, "2015/01/02 0x:00:09.000,  1,  2,  3, 25.0"); }},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The click's own read of the document as changed.
    Document(doc);
    F().DocumentLogger = {};
    c.afterReading();
    viewer::Form2->Hide();
    GraphButton();
    const GraphState expected = Shown();
    ASSERT_GT(expected.end, viewer::kFirstSample);

    // The same with a read ahead of the change.
    Document(doc);
    F().DocumentLogger = {};
    viewer::Form2->Hide();
    viewer::Form2->PrepareGraph(F().Memo1->Count(), F().GraphCountsPerG());
    c.afterReading();
    GraphButton();
    EXPECT_EQ(Shown(), expected);
  }
}

}  // namespace
}  // namespace dorv::testing
