#pragma once
// The graph window's per-sample store, filled from the recording that the
// one reader of data lines makes of the handed-over document lines.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/line_store.h"
#include "link/recording.h"
#include "ui/zeroed_array.h"

namespace dorv::viewer {

constexpr int kSampleCapacity = 72500;  // entries per series
constexpr int kFirstSample = 3;         // the first entry (the scroll bar's minimum)
// Document lines the graph button hands over at most: as many as the store
// has entries.
constexpr int kHandOverLines = kSampleCapacity;

// A document line as the graph button hands it over: at most 63 characters,
// and a time with four fraction characters (comma at index 24) given the
// three the graph reads. `buffer` holds the changed line when one is made.
std::string_view HandedOverLine(std::string_view line, std::string& buffer);

// The entries' time labels, "MM/DD hh:mm:ss.mmm": 18 characters of each
// entry's data line (cp932 bytes, up to a zero byte), read from the lines the
// parse read, which the labels keep (sharing their buffer) rather than a
// copy of the labels' text.
class SampleLabels {
 public:
  struct Text {
    std::string_view text;
    std::string_view View() const { return text; }
  };
  explicit SampleLabels(size_t entries) : line_(entries) {}
  Text operator[](size_t entry) const;
  // The lines the labels are read from; every entry without a label.
  void Reset(core::LineStore lines);
  void Set(size_t entry, size_t line) { line_[entry] = static_cast<std::uint32_t>(line + 1); }

 private:
  core::LineStore lines_;
  ui::ZeroedArray<std::uint32_t> line_;  // each entry's line, plus 1 (0: none)
};

// The temperatures as written (-4.25, -0.0), for the statistics: kept as
// tenths of a degree in 16 bits while each one is exactly its tenths over
// ten, as the logger's one decimal is ("-0.0" has a code of its own), and
// all as doubles once one is not.
class SampleTemperatures {
 public:
  explicit SampleTemperatures(size_t entries) : tenths_(entries), size_(entries) {}
  size_t size() const { return size_; }
  double operator[](size_t entry) const {
    if (exact_.size()) return exact_[entry];
    const std::int16_t t = tenths_[entry];
    return t == kNegativeZero ? -0.0 : t / 10.0;
  }
  void Set(size_t entry, double value);

 private:
  static constexpr std::int16_t kNegativeZero = INT16_MIN;
  ui::ZeroedArray<std::int16_t> tenths_;
  ui::ZeroedArray<double> exact_;  // empty until a value is not whole tenths
  size_t size_;
};

// One entry per sample, from entry kFirstSample on, in the order of the
// document's data lines (entries 0 to 2 are never filled). Times are
// milliseconds since midnight of the first sample's day plus a day for every
// change of the day of month; they are kept in 64 bits so that weeks of data
// neither wrap nor look like backward steps. The entries start as zeros, and
// only those written take memory; the lines' typed samples are not kept
// beside them.
struct SampleStore {
  SampleStore();
  SampleLabels Label;
  // Each is kept narrower while its values fit (see NarrowedArray).
  ui::NarrowedArray<std::int64_t, std::int32_t> Time;
  ui::NarrowedArray<int, std::int16_t> X, Y, Z, Temp,
      Extra;  // Temp: whole degrees, cut toward zero
  // The temperature as written, for the statistics; Temp's whole degrees
  // for a line whose temperature is not a number.
  SampleTemperatures TempExact;
  ui::ZeroedArray<short> Year;        // each sample's year
  short FirstYear = 0, LastYear = 0;  // the least and the greatest of them
  // What the entries hold: a digest of the lines stored (other data is told
  // from the same data again by it), and the data's name and logger as the
  // window that handed it over names them.
  std::uint64_t Digest = 0;
  std::string Source;
  link::RecordingLogger Logger;
};

// How far a parse got; filled as it goes, so that it is meaningful also when
// the parse stops at a line it cannot read.
struct ParseProgress {
  int end = kFirstSample;  // one past the last entry stored
  int backwardSteps = 0;   // samples earlier than the one before them
  bool haveFirst = false;  // firstTime holds the first sample's time
  std::string firstTime;   // "MM/DD hh:mm:ss" of the first sample (cp932)
  std::string lastTime;    // the same of the last sample stored
  int leftOut = 0;         // data lines beyond the store's entries
};

// Clears the times and axis values, then reads the first lineCount lines
// (of those there are) one at a time and stores every data line's sample, in
// their order, from entry kFirstSample on while the store has entries
// (`progress` counts the data lines left out). Lines without the data line's
// layout (the head, column headers, irregular-record markers, a burst's other
// lines) are passed over. A line laid out as a data line that does not read
// as one raises core::EConvertError with the toolkit's message for the first
// of its date and time parts that is not a number; the samples before it stay
// stored and `progress` says how far it got. Times are the time of day of
// each sample plus a day for every change of the day of month.
void ParseSamples(const std::vector<std::string>& lines, int lineCount, SampleStore& store,
                  ParseProgress& progress);
void ParseSamples(const core::LineStore& lines, int lineCount, SampleStore& store,
                  ParseProgress& progress);

}  // namespace dorv::viewer
