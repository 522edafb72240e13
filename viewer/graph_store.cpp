#include "viewer/graph_store.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <type_traits>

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

SampleLabels::Text SampleLabels::operator[](size_t entry) const {
  const std::uint32_t line = line_[entry];
  if (line == 0 || line > lines_.size()) return {};
  // Characters 6 to 23 of the line (after "YYYY/"), as the label was copied.
  const std::string_view l = lines_[line - 1];
  std::string_view text = l.size() > 5 ? l.substr(5, 18) : std::string_view();
  return {text.substr(0, text.find('\0'))};
}

void SampleLabels::Reset(core::LineStore lines) {
  lines_ = std::move(lines);
  line_.Clear();
}

void SampleTemperatures::Set(size_t entry, double value) {
  if (!exact_.size()) {
    const double tenths = std::round(value * 10);
    if (std::signbit(value) && value == 0) {
      tenths_[entry] = kNegativeZero;
      return;
    }
    // Kept as tenths only when they give back the very same double.
    if (tenths > INT16_MIN && tenths <= INT16_MAX) {
      const auto t = static_cast<std::int16_t>(tenths);
      if (std::bit_cast<std::uint64_t>(t / 10.0) == std::bit_cast<std::uint64_t>(value)) {
        tenths_[entry] = t;
        return;
      }
    }
    ui::ZeroedArray<double> exact(size_);
    for (size_t i = 0; i < size_; ++i)
      if (tenths_[i] != 0) exact[i] = tenths_[i] == kNegativeZero ? -0.0 : tenths_[i] / 10.0;
    exact_ = std::move(exact);
    tenths_ = ui::ZeroedArray<std::int16_t>();
  }
  exact_[entry] = value;
}

SampleStore::SampleStore()
    : Label(kSampleCapacity),
      Time(kSampleCapacity),
      X(kSampleCapacity),
      Y(kSampleCapacity),
      Z(kSampleCapacity),
      Temp(kSampleCapacity),
      Extra(kSampleCapacity),
      TempExact(kSampleCapacity),
      Year(kSampleCapacity) {}

namespace {

template <class Lines>
void Parse(const Lines& lines, int lineCount, SampleStore& store, ParseProgress& progress) {
  if constexpr (std::is_same_v<Lines, core::LineStore>)
    store.Label.Reset(lines);
  else
    store.Label.Reset(core::LineStore(lines));
  store.Time.Clear();
  store.X.Clear();
  store.Y.Clear();
  store.Z.Clear();
  progress = ParseProgress{};

  store.FirstYear = store.LastYear = 0;
  std::uint64_t digest = 14695981039346656037ull;  // FNV-1a over the lines stored

  // The lines are read one at a time, each straight into the entries, as
  // the one reader of data lines reads a whole recording: the head's counts
  // per G and start year, and a marked line's year restored from the data
  // line before it.
  const int limit = std::clamp(lineCount, 0, static_cast<int>(lines.size()));
  const link::DocumentHead head =
      limit > 0 ? link::ReadDocumentHead(lines[0]) : link::DocumentHead{};
  const int countsPerG = head.countsPerG.value_or(0);
  long long yearBefore = head.startYear ? head.startYear : 2000;
  std::int64_t dayOffset = 0;
  int day = 0;
  int entry = kFirstSample;
  for (int i = head.present ? 1 : 0; i < limit; ++i) {
    const std::string_view line = lines[i];
    const link::DataLine d = link::ReadDataLine(line, yearBefore, countsPerG);
    // Lines not laid out as data (headers, markers) are passed over.
    if (d.fault == link::DataLineFault::kLayout) continue;
    if (entry >= kSampleCapacity) {
      // Beyond the store: only counted.
      if (d.fault == link::DataLineFault::kNone) ++progress.leftOut;
      continue;
    }
    // A line that is no data leaves the samples before it stored.
    if (d.fault != link::DataLineFault::kNone)
      throw core::EConvertError(link::DataLineFaultMessage(line));
    yearBefore = d.year;
    const link::Sample& s = d.sample;
    // The texts are the line's own: the month, day and time as written.
    const std::string_view p = line.size() > 5 ? line.substr(5) : std::string_view();

    int previousDay = day;
    day = base::CivilFromMillis(s.time).day;
    if (entry == kFirstSample) {
      progress.firstTime.assign(Copy(p, 1, 14));
      progress.haveFirst = true;
      previousDay = day;
      store.FirstYear = store.LastYear = static_cast<short>(d.year);
    }
    if (previousDay != day) dayOffset += kDayMs;

    const auto e = static_cast<size_t>(entry);
    store.Label.Set(e, static_cast<size_t>(i));

    const std::int64_t t = base::MillisOfDay(s.time) + dayOffset;
    store.Time.Set(e, t);
    if (entry > kFirstSample && t < store.Time[entry - 1]) ++progress.backwardSteps;

    store.X.Set(e, s.x);
    store.Y.Set(e, s.y);
    store.Z.Set(e, s.z);
    const int wholeDegrees = s.temperatureTenths / 10;
    store.Temp.Set(e, wholeDegrees);
    store.Extra.Set(e, s.extra);
    store.TempExact.Set(e, s.hasTemperature ? s.TemperatureExactC() : wholeDegrees);
    const short year = static_cast<short>(d.year);
    store.Year[entry] = year;
    store.FirstYear = std::min(store.FirstYear, year);
    store.LastYear = std::max(store.LastYear, year);
    for (const char c : line) digest = (digest ^ static_cast<unsigned char>(c)) * 1099511628211ull;
    digest = (digest ^ '\n') * 1099511628211ull;
    store.Digest = digest;

    progress.lastTime.assign(Copy(p, 1, 14));
    progress.end = ++entry;
  }
  store.Digest = digest;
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
