// The compact stores behind the document and the graph: a memo's lines in
// one buffer, and zero-started arrays.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/line_store.h"
#include "ui/controls.h"
#include "ui/zeroed_array.h"

namespace dorv::ui {
namespace {

using Lines = std::vector<std::string>;

TEST(LineStore, KeepsEveryLineAcrossAddsAndReplacements) {
  core::LineStore s;
  for (const char* l : {"alpha", "", "\x81\x40 cp932", "delta"}) s.PushBack(l);
  EXPECT_EQ(s.ToVector(), (Lines{"alpha", "", "\x81\x40 cp932", "delta"}));
  // A replacement longer, shorter and empty, first, middle and last: the
  // lines after it keep their text.
  struct Case {
    size_t index;
    const char* text;
    Lines expected;
  } cases[] = {
      {1, "a longer second line", {"alpha", "a longer second line", "\x81\x40 cp932", "delta"}},
      {0, "a", {"a", "a longer second line", "\x81\x40 cp932", "delta"}},
      {3, "", {"a", "a longer second line", "\x81\x40 cp932", ""}},
      {2, "c", {"a", "a longer second line", "c", ""}},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.index);
    s.Set(c.index, c.text);
    EXPECT_EQ(s.ToVector(), c.expected);
  }
  s.PushBack("e");
  EXPECT_EQ(s.size(), 5u);
  EXPECT_EQ(s[4], "e");
  EXPECT_THROW(s.at(5), std::out_of_range);
  EXPECT_THROW(s.Set(5, "x"), std::out_of_range);
  // Its room given back, and one shared left as it is: the lines stay.
  core::LineStore shared = s;
  shared.ShrinkToFit();
  EXPECT_TRUE(shared.SharesWith(s));
  s.PushBack("f");
  s.ShrinkToFit();
  EXPECT_EQ(s.ToVector(), (Lines{"a", "a longer second line", "c", "", "e", "f"}));
  s.Assign({"x", "y"});
  EXPECT_EQ(s.ToVector(), (Lines{"x", "y"}));
  s.Clear();
  EXPECT_TRUE(s.empty());
}

// A copy, and a store edited from another, share its buffer; whichever of
// them changes takes a copy of its own, and the other keeps its lines.
TEST(LineStore, CopiesAndEditedStoresKeepTheirLinesWhenEitherChanges) {
  using Edit = std::function<void(core::LineStore&)>;
  struct Case {
    const char* name;
    Edit change;
    Lines changed;  // the changed store's lines afterwards
  } cases[] = {
      {"push", [](core::LineStore& s) { s.PushBack("d"); }, {"a", "b", "c", "d"}},
      {"set", [](core::LineStore& s) { s.Set(1, "B"); }, {"a", "B", "c"}},
      {"clear", [](core::LineStore& s) { s.Clear(); }, {}},
      {"assign", [](core::LineStore& s) { s.Assign({"x"}); }, {"x"}},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The original changes, then the copy: the other one is untouched.
    for (bool changeOriginal : {true, false}) {
      core::LineStore original(Lines{"a", "b", "c"});
      core::LineStore copy = original;
      EXPECT_TRUE(copy.SharesWith(original));
      core::LineStore edited = core::LineStore::Edited(original, 2, {{1, "b'"}});
      EXPECT_TRUE(edited.SharesWith(original));
      EXPECT_EQ(edited.ToVector(), (Lines{"a", "b'"}));
      c.change(changeOriginal ? original : copy);
      EXPECT_EQ((changeOriginal ? original : copy).ToVector(), c.changed);
      EXPECT_EQ((changeOriginal ? copy : original).ToVector(), (Lines{"a", "b", "c"}));
      EXPECT_EQ(edited.ToVector(), (Lines{"a", "b'"}));
      // The edited store changed in turn: its lines, then the change.
      c.change(edited);
      Lines expected = {"a", "b'"};
      core::LineStore plain(expected);
      c.change(plain);
      EXPECT_EQ(edited.ToVector(), plain.ToVector());
      EXPECT_EQ(edited, plain);
    }
  }
  // Edits beyond the lines kept are left out; out of order they are refused.
  core::LineStore base(Lines{"a", "b", "c"});
  EXPECT_EQ(core::LineStore::Edited(base, 9, {{0, "A"}, {5, "F"}}).ToVector(),
            (Lines{"A", "b", "c"}));
  EXPECT_THROW(core::LineStore::Edited(base, 3, {{2, "C"}, {0, "A"}}), std::invalid_argument);
  EXPECT_TRUE(core::LineStore::Edited(core::LineStore(), 5, {}).empty());
}

TEST(LineStore, MemoKeepsItsLinesAndReportsThemAsBefore) {
  TMemo memo("Memo");
  memo.SetLines(Lines{"one", "two"});
  memo.Add("three");
  memo.SetLine(0, "first");
  EXPECT_EQ(memo.Count(), 3);
  EXPECT_EQ(memo.Line(0), "first");
  EXPECT_THROW(memo.Line(3), std::out_of_range);
  std::string out;
  ASSERT_TRUE(memo.GetProperty("Text", out));
  EXPECT_EQ(out, "first\r\ntwo\r\nthree\r\n");
  ASSERT_TRUE(memo.GetProperty("Lines[2]", out));
  EXPECT_EQ(out, "three");
  ASSERT_TRUE(memo.GetProperty("Lines[3]", out));
  EXPECT_EQ(out, "");
}

TEST(ZeroedArray, StartsAtZeroAndClearsWhatWasWritten) {
  ZeroedArray<std::array<char, 20>> rows(70000);
  ZeroedArray<long long> values(70000);
  for (size_t i = 0; i < values.size(); ++i) ASSERT_EQ(values[i], 0) << i;
  EXPECT_EQ(rows[69999], (std::array<char, 20>{}));
  // Writes at the ends and across a page edge, then cleared.
  for (size_t i : {size_t{0}, size_t{511}, size_t{512}, size_t{69999}}) values[i] = -1;
  rows[3][19] = 'x';
  values.Clear();
  rows.Clear();
  for (size_t i = 0; i < values.size(); ++i) ASSERT_EQ(values[i], 0) << i;
  EXPECT_EQ(rows[3], (std::array<char, 20>{}));
}

TEST(NarrowedArray, KeepsEveryValueAcrossTheWidening) {
  NarrowedArray<std::int64_t, std::int32_t> times(70000);
  NarrowedArray<int, std::int16_t> counts(70000);
  // The narrow type's limits stay narrow; one beyond them widens the array
  // with the values written before it.
  counts.Set(0, -32768);
  counts.Set(1, 32767);
  counts.Set(69999, -5);
  EXPECT_FALSE(counts.Widened());
  counts.Set(2, 32768);
  counts.Set(3, -32769);
  EXPECT_TRUE(counts.Widened());
  EXPECT_EQ(counts[0], -32768);
  EXPECT_EQ(counts[1], 32767);
  EXPECT_EQ(counts[2], 32768);
  EXPECT_EQ(counts[3], -32769);
  EXPECT_EQ(counts[4], 0);
  EXPECT_EQ(counts[69999], -5);
  times.Set(10, 86400000LL * 30);  // a month of milliseconds: 64 bits
  EXPECT_EQ(times[10], 86400000LL * 30);
  // Cleared: zeros, narrow again.
  counts.Clear();
  EXPECT_FALSE(counts.Widened());
  for (size_t i = 0; i < counts.size(); ++i) ASSERT_EQ(counts[i], 0) << i;
  counts.Set(5, 7);
  EXPECT_EQ(counts[5], 7);
}

}  // namespace
}  // namespace dorv::ui
