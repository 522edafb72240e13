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
      Extra(kSampleCapacity) {}

const link::Sample* SampleStore::SampleAt(int line) const {
  const auto it = std::lower_bound(Data.sampleLines.begin(), Data.sampleLines.end(), line);
  if (it == Data.sampleLines.end() || *it != line) return nullptr;
  return &Data.samples[static_cast<size_t>(it - Data.sampleLines.begin())];
}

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
  // The lines before the first stored one are read too: the head's year
  // restores that of a marked record.
  store.Data = link::ReadRecording(lines, 0, static_cast<size_t>(std::max(limit, 0)));
  const auto& sampleLines = store.Data.sampleLines;
  size_t k = static_cast<size_t>(
      std::lower_bound(sampleLines.begin(), sampleLines.end(), kFirstSample) - sampleLines.begin());
  std::int64_t dayOffset = 0;
  int day = 0;
  // The graph takes a burst's times as its lines write them (seconds from
  // the start's minute); the recording carries them from the start's second.
  const link::LoggerMillis shift = store.Data.burstStart ? *store.Data.burstStart % 60000 : 0;
  for (int i = kFirstSample; i < limit; ++i, ++k) {
    progress.end = i;  // a line that is no data leaves the lines before i stored
    const std::string_view line = lines[i];
    if (k >= sampleLines.size() || sampleLines[k] != i)
      throw core::EConvertError(link::DataLineFaultMessage(line));
    const link::Sample& s = store.Data.samples[k];
    // The texts are the line's own: the month, day and time as written.
    const std::string_view p = line.size() > 5 ? line.substr(5) : std::string_view();

    int previousDay = day;
    const link::LoggerMillis written = s.time - shift;
    day = base::CivilFromMillis(written).day;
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

    const std::int64_t t = base::MillisOfDay(written) + dayOffset;
    store.Time[i] = t;
    if (i > kFirstSample && t < store.Time[i - 1]) ++progress.backwardSteps;

    store.X[i] = s.x;
    store.Y[i] = s.y;
    store.Z[i] = s.z;
    store.Temp[i] = s.temperatureTenths / 10;
    store.Extra[i] = s.extra;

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
