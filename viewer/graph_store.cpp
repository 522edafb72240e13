#include "viewer/graph_store.h"

#include <algorithm>
#include <cstring>

#include "base/civil_time.h"
#include "core/exceptions.h"
#include "link/recording_reader.h"

namespace dorv::viewer {

namespace {

constexpr std::int64_t kDayMs = 86400000;

// Characters pos..pos+len-1 (1-based) of s, clipped to s.
std::string_view Copy(std::string_view s, size_t pos, size_t len) {
  if (pos < 1 || pos > s.size()) return {};
  return s.substr(pos - 1, len);
}

}  // namespace

SampleStore::SampleStore()
    : Label(kSampleCapacity),
      Time(kSampleCapacity),
      X(kSampleCapacity),
      Y(kSampleCapacity),
      Z(kSampleCapacity),
      Temp(kSampleCapacity),
      Extra(kSampleCapacity),
      TempExact(kSampleCapacity) {}

namespace {

template <class Lines>
void Parse(const Lines& lines, int lineCount, SampleStore& store, ParseProgress& progress) {
  store.Time.Clear();
  store.X.Clear();
  store.Y.Clear();
  store.Z.Clear();
  progress = ParseProgress{};

  // The last three lines are never parsed; nothing beyond the store or the
  // lines actually present is read.
  const int limit = std::min({lineCount - 3, kSampleCapacity, static_cast<int>(lines.size())});
  // The lines are read one at a time, each straight into the entries, as
  // the one reader of data lines reads a whole recording: the head's counts
  // per G and start year, and a marked line's year restored from the data
  // line before it (the lines before the first stored one included).
  const link::DocumentHead head =
      limit > 0 ? link::ReadDocumentHead(lines[0]) : link::DocumentHead{};
  const int countsPerG = head.countsPerG.value_or(0);
  long long yearBefore = head.startYear ? head.startYear : 2000;
  for (int i = head.present ? 1 : 0; i < std::min(limit, kFirstSample); ++i) {
    const link::DataLine d = link::ReadDataLine(lines[i], yearBefore, countsPerG);
    if (d.fault == link::DataLineFault::kNone) yearBefore = d.year;
  }
  std::int64_t dayOffset = 0;
  int day = 0;
  for (int i = kFirstSample; i < limit; ++i) {
    progress.end = i;  // a line that is no data leaves the lines before i stored
    const std::string_view line = lines[i];
    const link::DataLine d = link::ReadDataLine(line, yearBefore, countsPerG);
    if (d.fault != link::DataLineFault::kNone)
      throw core::EConvertError(link::DataLineFaultMessage(line));
    yearBefore = d.year;
    const link::Sample& s = d.sample;
    // The texts are the line's own: the month, day and time as written.
    const std::string_view p = line.size() > 5 ? line.substr(5) : std::string_view();

    int previousDay = day;
    day = base::CivilFromMillis(s.time).day;
    if (i == kFirstSample) {
      progress.firstTime.assign(Copy(p, 1, 14));
      progress.haveFirst = true;
      previousDay = day;
    }
    if (previousDay != day) dayOffset += kDayMs;

    SampleLabelText& label = store.Label[i];
    const std::string_view labelText = Copy(p, 1, 18);
    std::memset(label.text, 0, sizeof label.text);
    std::memcpy(label.text, labelText.data(), labelText.size());

    const std::int64_t t = base::MillisOfDay(s.time) + dayOffset;
    store.Time[i] = t;
    if (i > kFirstSample && t < store.Time[i - 1]) ++progress.backwardSteps;

    store.X[i] = s.x;
    store.Y[i] = s.y;
    store.Z[i] = s.z;
    store.Temp[i] = s.temperatureTenths / 10;
    store.Extra[i] = s.extra;
    store.TempExact[i] = s.hasTemperature ? s.TemperatureExactC() : store.Temp[i];

    progress.lastTime.assign(Copy(p, 1, 14));
    progress.end = i + 1;
  }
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
