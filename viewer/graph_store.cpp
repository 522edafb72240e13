#include "viewer/graph_store.h"

#include <algorithm>
#include <cstring>

#include "base/civil_time.h"
#include "core/exceptions.h"
#include "link/recording_reader.h"

namespace dorv::viewer {

namespace {

constexpr std::int64_t kDayMs = 86400000;
constexpr size_t kHandOverWidth = 63;  // characters of a handed-over line

// Characters pos..pos+len-1 (1-based) of s, clipped to s.
std::string_view Copy(std::string_view s, size_t pos, size_t len) {
  if (pos < 1 || pos > s.size()) return {};
  return s.substr(pos - 1, len);
}

}  // namespace

std::string_view HandedOverLine(std::string_view line, std::string& buffer) {
  line = line.substr(0, kHandOverWidth);
  if (line.size() <= 24 || line[24] != ',') return line;
  buffer.assign(line);
  buffer.erase(22, 1);
  return buffer;
}

SampleStore::SampleStore()
    : Label(kSampleCapacity),
      Time(kSampleCapacity),
      X(kSampleCapacity),
      Y(kSampleCapacity),
      Z(kSampleCapacity),
      Temp(kSampleCapacity),
      Extra(kSampleCapacity) {}

const link::Sample* SampleStore::SampleAt(int entry) const {
  const long k = static_cast<long>(entry) - kFirstSample;
  if (k < 0 || k >= static_cast<long>(Data.samples.size())) return nullptr;
  return &Data.samples[static_cast<size_t>(k)];
}

namespace {

template <class Lines>
void Parse(const Lines& lines, int lineCount, SampleStore& store, ParseProgress& progress) {
  store.Time.Clear();
  store.X.Clear();
  store.Y.Clear();
  store.Z.Clear();
  progress = ParseProgress{};

  const int limit = std::clamp(lineCount, 0, static_cast<int>(lines.size()));
  store.Data = link::ReadRecording(lines, 0, static_cast<size_t>(limit));
  const auto& samples = store.Data.samples;
  const auto& sampleLines = store.Data.sampleLines;
  const size_t room = static_cast<size_t>(kSampleCapacity - kFirstSample);
  const size_t stored = std::min(samples.size(), room);
  progress.leftOut = static_cast<int>(samples.size() - stored);

  // A line that is no data line: passed over when it is not laid out as
  // one; else the parse stops there, with only the samples before it kept.
  auto passOver = [&](std::string_view other, size_t samplesBefore) {
    if (link::ReadDataLine(other, 2000, 1).fault == link::DataLineFault::kLayout) return;
    store.Data.samples.resize(samplesBefore);
    store.Data.sampleLines.resize(samplesBefore);
    throw core::EConvertError(link::DataLineFaultMessage(other));
  };
  std::int64_t dayOffset = 0;
  int day = 0;
  int line = 0;  // the next document line not yet looked at
  for (size_t k = 0; k < stored; ++k) {
    const int entry = kFirstSample + static_cast<int>(k);
    progress.end = entry;  // a line that is no data leaves the entries before stored
    // The lines between two samples are the document's other lines; one
    // laid out as a data line that does not read as one stops the parse.
    for (; line < sampleLines[k]; ++line) passOver(lines[static_cast<size_t>(line)], k);
    const std::string_view text = lines[static_cast<size_t>(line++)];
    const link::Sample& s = samples[k];
    // The texts are the line's own: the month, day and time as written.
    const std::string_view p = text.size() > 5 ? text.substr(5) : std::string_view();

    int previousDay = day;
    day = base::CivilFromMillis(s.time).day;
    if (k == 0) {
      progress.firstTime.assign(Copy(p, 1, 14));
      progress.haveFirst = true;
      previousDay = day;
    }
    if (previousDay != day) dayOffset += kDayMs;

    SampleLabelText& label = store.Label[entry];
    const std::string_view labelText = Copy(p, 1, 18);
    std::memset(label.text, 0, sizeof label.text);
    std::memcpy(label.text, labelText.data(), labelText.size());

    const std::int64_t t = base::MillisOfDay(s.time) + dayOffset;
    store.Time[entry] = t;
    if (k > 0 && t < store.Time[entry - 1]) ++progress.backwardSteps;

    store.X[entry] = s.x;
    store.Y[entry] = s.y;
    store.Z[entry] = s.z;
    store.Temp[entry] = s.temperatureTenths / 10;
    store.Extra[entry] = s.extra;

    progress.lastTime.assign(Copy(p, 1, 14));
    progress.end = entry + 1;
  }
  // Only what the store holds stays: the samples left out of it are counted.
  if (stored < samples.size()) {
    store.Data.samples.resize(stored);
    store.Data.sampleLines.resize(stored);
  }
  // The lines after the last sample stored.
  if (progress.leftOut == 0)
    for (; line < limit; ++line) passOver(lines[static_cast<size_t>(line)], stored);
}

}  // namespace

void ParseSamples(const std::vector<std::string>& lines, int lineCount, SampleStore& store,
                  ParseProgress& progress) {
  Parse(lines, lineCount, store, progress);
}

void ParseSamples(const core::LineStore& lines, int lineCount, SampleStore& store,
                  ParseProgress& progress) {
  Parse(lines, lineCount, store, progress);
}

}  // namespace dorv::viewer
