// Parsing the handed-over lines into the graph window's store.
#include <bit>
#include <cstdint>

#include "core/line_store.h"
#include "graph_fixture.h"
#include "viewer/graph_store.h"

namespace dorv::testing {
namespace {

constexpr long long kHour = 3600000, kDay = 86400000;

TEST(GraphParse, TimesDaysAndBackwardStepsAsATable) {
  const std::string marker = core::Utf8ToCp932("//↓Irregular Record //");
  struct Case {
    const char* name;
    std::vector<std::string> lines;
    std::vector<long long> times;  // of the lines stored, from index 3
    const char* backward;          // Label1
    const char* error;             // message shown, or null
  } cases[] = {
      {"midnight",
       {DataLine(1, 11, 23 * kHour + 3599500, 1, 2, 3), DataLine(1, 12, 250, 1, 2, 3)},
       {23 * kHour + 3599500, kDay + 250},
       "0",
       nullptr},
      {"several days and a month change add one day each",
       {DataLine(1, 11, 10 * kHour, 1, 2, 3), DataLine(1, 14, 10 * kHour, 1, 2, 3),
        DataLine(2, 1, 9 * kHour, 1, 2, 3)},
       {10 * kHour, kDay + 10 * kHour, 2 * kDay + 9 * kHour},
       "0",
       nullptr},
      {"a clock reset counts one backward step",
       {DataLine(1, 11, 5000, 1, 2, 3), DataLine(1, 11, 1000, 1, 2, 3),
        DataLine(1, 11, 2000, 1, 2, 3)},
       {5000, 1000, 2000},
       "1",
       nullptr},
      {"two samples of the same time are no backward step",
       {DataLine(1, 11, 1000, 1, 2, 3), DataLine(1, 11, 1000, 1, 2, 3),
        DataLine(1, 11, 2000, 1, 2, 3)},
       {1000, 1000, 2000},
       "0",
       nullptr},
      {"an irregular-record marker is passed over",
       {DataLine(1, 11, 1000, 1, 2, 3), marker, DataLine(1, 11, 3000, 1, 2, 3)},
       {1000, 3000},
       "0",
       nullptr},
      {"a line laid out as data that does not read as one stops the parse",
       {DataLine(1, 11, 1000, 1, 2, 3), "2023/01/11 00:00:0x.000,  1,  2,  3, 23.0",
        DataLine(1, 11, 3000, 1, 2, 3)},
       {1000},
       "count",
       "'0x' は整数ではありません"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GraphApp fresh;  // a new application per case
    fresh.Open(Document(c.lines));
    auto* g = fresh.f2;
    const auto& messages = fresh.Modals().Messages();
    if (c.error) {
      ASSERT_EQ(messages.size(), 1u);
      EXPECT_EQ(messages[0], c.error);
      EXPECT_EQ(g->Label3->Caption(), "e");  // not updated
      EXPECT_EQ(g->ScrollBar1->Max(), 100);  // not updated
    } else {
      EXPECT_TRUE(messages.empty()) << messages.front();
      // From the first sample to the last.
      EXPECT_EQ(g->ScrollBar1->Max(), 3 + static_cast<int>(c.times.size()) - 1);
    }
    ASSERT_EQ(g->SampleEnd, 3 + static_cast<int>(c.times.size()));
    for (size_t k = 0; k < c.times.size(); ++k) EXPECT_EQ(g->Samples.Time[3 + k], c.times[k]) << k;
    EXPECT_EQ(g->Label1->Caption(), c.backward);
    EXPECT_EQ(g->Label2->Caption(), c.lines[0].substr(5, 14));
  }
}

TEST(GraphParse, ValuesBeyondTheNarrowFormsKeepThoseBefore) {
  // The store keeps small values narrower; a value that does not fit (a
  // temperature of two decimals, a count beyond 16 bits, a time a month on)
  // must leave every sample before and after it exactly as read.
  auto bits = [](double v) { return std::bit_cast<std::uint64_t>(v); };
  const std::vector<std::string> narrow = {
      DataLine(1, 11, 1000, -5, 6, 127, " 24.8"), DataLine(1, 11, 2000, 1, 2, 3, " -0.0"),
      DataLine(1, 11, 3000, 1, 2, 3, " -4.3"), DataLine(1, 11, 4000, 1, 2, 3, "3276.7")};
  struct Case {
    const char* name;
    std::string wide;  // the line after the narrow ones
    std::vector<double> temps;
  } cases[] = {
      {"all narrow", DataLine(1, 11, 5000, 1, 2, 3, " 0.1"), {24.8, -0.0, -4.3, 3276.7, 0.1}},
      {"two decimals", DataLine(1, 11, 5000, 1, 2, 3, "-4.25"), {24.8, -0.0, -4.3, 3276.7, -4.25}},
      {"beyond 16 bits of tenths",
       DataLine(1, 11, 5000, 1, 2, 3, "3276.8"),
       {24.8, -0.0, -4.3, 3276.7, 3276.8}},
      {"counts beyond 16 bits",
       DataLine(1, 11, 5000, 40000, -40000, 3, " 0.1"),
       {24.8, -0.0, -4.3, 3276.7, 0.1}},
  };
  for (auto& c : cases) {
    auto lines = narrow;
    lines.push_back(c.wide);
    lines.push_back(DataLine(2, 13, 6000, -7, 8, 9, " 1.5"));
    viewer::SampleStore store;
    viewer::ParseProgress progress;
    auto doc = Document(lines);
    viewer::ParseSamples(doc, static_cast<int>(doc.size()), store, progress);
    ASSERT_EQ(progress.end, 9) << c.name;
    for (size_t k = 0; k < c.temps.size(); ++k)
      EXPECT_EQ(bits(store.TempExact[3 + k]), bits(c.temps[k])) << c.name << " " << k;
    EXPECT_EQ(bits(store.TempExact[8]), bits(1.5)) << c.name;
    EXPECT_EQ(store.Temp[6], 3276) << c.name;
    EXPECT_EQ(store.X[3], -5) << c.name;
    EXPECT_EQ(store.Z[3], 127) << c.name;
    EXPECT_EQ(store.X[8], -7) << c.name;
    EXPECT_EQ(store.Time[3], 1000) << c.name;
    EXPECT_EQ(store.Time[6], 4000) << c.name;
  }
  // A day a sample for 30 days: times beyond 32 bits of milliseconds.
  std::vector<std::string> days;
  for (int d = 1; d <= 30; ++d) days.push_back(DataLine(1, d, 1000, d, 2, 3));
  viewer::SampleStore store;
  viewer::ParseProgress progress;
  auto doc = Document(days);
  viewer::ParseSamples(doc, static_cast<int>(doc.size()), store, progress);
  ASSERT_EQ(progress.end, 33);
  for (int d = 1; d <= 30; ++d) EXPECT_EQ(store.Time[2 + d], (d - 1) * kDay + 1000) << d;
}

TEST(GraphParse, WholeDegreesOfTheRecordingsTemperature) {
  // The store keeps the whole degrees of each sample's temperature, cut
  // toward zero; a field that is no number (one the document never writes,
  // such as "+7" or a tenth that is a hexadecimal letter) gives 0.
  struct {
    const char* field;
    int value;
  } cases[] = {{"  1", 1}, {" -1", -1}, {"25.3", 25},           {"-0.5", 0}, {"-4.25", -4},
               {"+7", 0},  {"", 0},     {"12345678", 12345678}, {"abc", 0},  {"23.A", 0}};
  for (auto& c : cases) {
    viewer::SampleStore store;
    viewer::ParseProgress progress;
    auto doc = Document({DataLine(1, 11, 1000, 1, 2, 3, c.field)});
    viewer::ParseSamples(doc, static_cast<int>(doc.size()), store, progress);
    ASSERT_EQ(progress.end, 4) << c.field;
    EXPECT_EQ(store.Temp[3], c.value) << c.field;
  }

  // Four values leave the fifth 0; a fifth value is read; further ones ignored.
  viewer::SampleStore store;
  viewer::ParseProgress progress;
  auto doc = Document({DataLine(1, 11, 1000, -5, 6, 127, " 25.3"),
                       DataLine(1, 11, 2000, 1, 2, 3, " -0.5", "42,99")});
  viewer::ParseSamples(doc, static_cast<int>(doc.size()), store, progress);
  ASSERT_EQ(progress.end, 5);
  EXPECT_EQ(store.X[3], -5);
  EXPECT_EQ(store.Y[3], 6);
  EXPECT_EQ(store.Z[3], 127);
  EXPECT_EQ(store.Temp[3], 25);
  EXPECT_EQ(store.Extra[3], 0);
  EXPECT_EQ(store.Temp[4], 0);
  EXPECT_EQ(store.Extra[4], 42);
  EXPECT_EQ(store.Label[4].View(), "01/11 00:00:02.000");

  // The labels are read from the lines parsed, which they keep: lines
  // changed or gone afterwards leave them as they were; a later parse of
  // fewer lines leaves the entries beyond it without a label.
  core::LineStore lines(doc);
  viewer::ParseSamples(lines, static_cast<int>(lines.size()), store, progress);
  lines.Set(lines.size() - 1, DataLine(2, 12, 5000, 1, 2, 3, " 1.0"));
  lines.Clear();
  EXPECT_EQ(store.Label[3].View(), "01/11 00:00:01.000");
  EXPECT_EQ(store.Label[4].View(), "01/11 00:00:02.000");
  doc.pop_back();
  viewer::ParseSamples(doc, static_cast<int>(doc.size()), store, progress);
  EXPECT_EQ(store.Label[3].View(), "01/11 00:00:01.000");
  EXPECT_EQ(store.Label[4].View(), "");
}

TEST_F(GraphWindow, ADocumentWithoutDataIsTheScrollBarsRangeError) {
  std::vector<std::string> doc{"Start Year=2023 @1G=10", "header"};
  Open(doc);
  ASSERT_EQ(Modals().Messages().size(), 1u);
  EXPECT_EQ(Modals().Messages()[0], "スクロールバー プロパティが範囲を越えました");
  EXPECT_EQ(f2->Label1->Caption(), "count");

  // One data line is a graph of one sample.
  doc.push_back(DataLine(1, 11, 0, 1, 2, 3));
  Open(doc);
  EXPECT_EQ(Modals().Messages().size(), 1u);
  EXPECT_EQ(f2->SampleEnd, 4);
  EXPECT_EQ(f2->ScrollBar1->Max(), 3);
  EXPECT_EQ(f2->Label3->Caption(), "01/11 00:00:00");
  Paint();
  EXPECT_EQ(f2->Caption(), "start= 3end=4");
}

// The whole of a full logger's download: every record, the first and the
// last three too, and what the header and the cursor say of it.
TEST_F(GraphWindow, EveryRecordOfAFullDownloadIsStored) {
  std::vector<std::string> doc{"Start Year=2023 @1G=10", "header"};
  for (int k = 0; k < 72020; ++k) doc.push_back(DataLine(1, 11, k * 1000LL, k % 100, 0, 0));
  Open(doc);
  EXPECT_TRUE(Modals().Messages().empty());
  EXPECT_EQ(f2->SampleEnd, 3 + 72020);
  EXPECT_EQ(f2->Samples.X[3], 0);
  EXPECT_EQ(f2->Samples.X[3 + 72019], 72019 % 100);
  EXPECT_EQ(f2->Samples.Time[3 + 72019], 72019000);
  EXPECT_EQ(f2->ScrollBar1->Max(), 3 + 72019);
  EXPECT_EQ(f2->ScrollBar1->Position(), (3 + 3 + 72019) / 2);
  EXPECT_EQ(f2->Label2->Caption(), doc[2].substr(5, 14));
  EXPECT_EQ(f2->Label3->Caption(), doc.back().substr(5, 14));
  EXPECT_EQ(f2->Label4->Caption(), doc[2 + (72019 / 2)].substr(5, 18));
  EXPECT_EQ(f2->Label6->Caption(), "");  // nothing left out
}

// A document larger than the store: what fits is shown, and the window
// says so, in a box and above the graph.
TEST_F(GraphWindow, ADocumentLargerThanTheStoreIsSaidSo) {
  std::vector<std::string> doc{"Start Year=2023 @1G=10", "header"};
  for (int k = 0; k < 80000; ++k) doc.push_back(DataLine(1, 11, k * 1000LL, 1, 0, 0));
  app::Form1->Memo1->SetLines(doc);
  Act([] { app::Form1->Button12Click(); });
  EXPECT_EQ(app::Form1->RecordCount, viewer::kHandOverLines);
  EXPECT_EQ(f2->SampleEnd, viewer::kSampleCapacity);
  const std::string note = "※ 文書 80002 行のうち、グラフに入る 72497 件だけを表示しています";
  EXPECT_EQ(f2->Label6->Caption(), note);
  ASSERT_EQ(Modals().Messages().size(), 1u);
  EXPECT_EQ(Modals().Messages()[0], note + " (グラフに入るのは 72500 行まで)");
  EXPECT_EQ(f2->Label3->Caption(), doc[2 + 72496].substr(5, 14));
}

}  // namespace
}  // namespace dorv::testing

namespace dorv::testing {
namespace {

// Other data starts clean: no range, statistics or their windows of the
// data before. The same data again keeps them.
TEST_F(GraphWindow, NewDataStartsWithNoRange) {
  const auto doc = Document(Series(1000, 0, 1000, [](int i) { return i % 10; }));
  auto marked = [&] {
    Open(doc);
    Choose("10秒");
    f2->ScrollBar1->SetPosition(500);
    Paint();
    f2->UserMouseDown(ui::TMouseButton::mbLeft, 428, 200);
    Paint();
    ASSERT_EQ(f2->RangeWidth, 40);
    ASSERT_FALSE(f2->RangeStartText.empty());
  };
  marked();
  Open(doc);  // the same data: what was marked stays
  EXPECT_EQ(f2->RangeWidth, 40);

  Open(Document(Series(800, 5000, 1000, [](int i) { return i % 7; })));
  EXPECT_EQ(f2->RangeWidth, 0);
  EXPECT_EQ(f2->RangeStartIndex, 0);
  EXPECT_TRUE(f2->RangeStartText.empty());
  EXPECT_EQ(f2->StatCount, 0);
  EXPECT_FALSE(viewer::Form4->Visible());
}

// Data that runs into another year shows the year in the header's times and
// the cursor; data within one year does not.
TEST_F(GraphWindow, TheYearIsShownWhereTheDataSpansTwo) {
  std::vector<std::string> doc{"Start Year=2023 @1G=10", "date time,x(G),y(G),z(G),temperature(C)"};
  for (int k = 0; k < 4; ++k)
    doc.push_back(core::Format("2023/12/31 23:59:5%d.000,  1,  2,  3, 23.0", 6 + k));
  for (int k = 0; k < 4; ++k)
    doc.push_back(core::Format("2024/01/01 00:00:0%d.000,  1,  2,  3, 23.0", k));
  Open(doc);
  EXPECT_EQ(f2->Label2->Caption(), "2023/12/31 23:59:56");
  EXPECT_EQ(f2->Label3->Caption(), "2024/01/01 00:00:03");
  EXPECT_EQ(f2->Label4->Caption().substr(0, 5), "2023/");

  Open(Document(Series(10, 0, 1000, [](int) { return 0; })));
  EXPECT_EQ(f2->Label2->Caption(), "01/11 00:00:00");
}

}  // namespace
}  // namespace dorv::testing
