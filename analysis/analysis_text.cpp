/*
 * Renders an Analysis as terminal lines, one section after another: source and logger, record span
 * and clock, shock summary with an event table and histogram, temperature figures and excursions,
 * the burst's spectra and free falls, then the verdict. Each line is appended through the line
 * lambda with a newline. Times are formatted by files::IsoTime with the caller's offset, so they
 * match the JSON.
 */
#include "analysis/analysis_text.h"

#include <algorithm>

#include "analysis/number_text.h"
#include "base/civil_time.h"
#include "files/export_csv.h"

namespace dorv::analysis {

namespace {

// Right-aligns by padding on the left. A text already as wide or wider is returned unchanged, so a
// long value pushes the later columns right.
std::string Padded(std::string s, size_t width) {
  if (s.size() < width) s.insert(0, width - s.size(), ' ');
  return s;
}
// Left-aligns. The event table uses it to pad headings to the width of a time text.
std::string Left(std::string s, size_t width) {
  if (s.size() < width) s.append(width - s.size(), ' ');
  return s;
}
std::string RangeText(const TemperatureRange& r) {
  // An open side stays empty: a range with only a high of 8 gives ":8".
  return (r.lowC ? NumberText(*r.lowC, 2) : "") + ":" + (r.highC ? NumberText(*r.highC, 2) : "");
}

}  // namespace

std::string AnalysisText(const Analysis& a, const files::UtcOffsetFn& offset) {
  std::string out;
  const auto line = [&](const std::string& s) { out += s + "\n"; };
  const auto time = [&](link::LoggerMillis t) { return files::IsoTime(t, offset); };

  if (!a.source.empty()) line("file: " + a.source);
  std::string logger;
  const auto add = [&](const char* name, const std::string& v) {
    // Empty settings are skipped, and a comma goes before every item but the first: only a serial
    // and a model give "serial S1, model M".
    if (!v.empty()) logger += std::string(logger.empty() ? "" : ", ") + name + " " + v;
  };
  add("serial", a.logger.usbSerial);
  add("unit", a.logger.unitNumber);
  add("model", a.logger.model);
  add("interval", a.logger.interval);
  if (a.logger.thresholdG) add("threshold", NumberText(*a.logger.thresholdG) + " G");
  if (!logger.empty()) line("logger: " + logger);
  std::string records = "records: " + std::to_string(a.records);
  // This dereferences lastTime whenever firstTime is set. Analyze sets both together from the
  // front and back of the same non-empty list.
  if (a.firstTime) records += ", " + time(*a.firstTime) + " to " + time(*a.lastTime);
  if (a.countsPerG > 0) records += ", " + std::to_string(a.countsPerG) + " counts per G";
  line(records);
  if (a.clockOffsetS) line("clock: " + ClockOffsetText(*a.clockOffsetS));

  const ShockFigures& s = a.shock;
  std::string shock = "shock: ";
  // peakTime is dereferenced whenever peakG is set. Shocks sets both from the same record.
  if (s.peakG) shock += "peak " + NumberText(*s.peakG) + " G at " + time(*s.peakTime) + "; ";
  shock += std::to_string(s.events.size()) + (s.events.size() == 1 ? " event" : " events") +
           " over " + NumberText(s.thresholdG) + " G (gap " + NumberText(s.gapS) + " s)";
  line(shock);
  if (!s.events.empty()) {
    // Headings are padded to the length of the first event's time text so that they sit over the
    // time columns.
    const size_t w = time(s.events.front().start).size();
    line("  " + Left("start", w) + "  " + Left("end", w) + "  records  peak G  " +
         Left("peak time", w) + "     x G     y G     z G");
    for (const ShockEvent& e : s.events)
      line("  " + time(e.start) + "  " + time(e.end) + "  " + Padded(std::to_string(e.records), 7) +
           "  " + Padded(NumberText(e.peakG), 6) + "  " + time(e.peakTime) + "  " +
           Padded(NumberText(e.xG), 6) + "  " + Padded(NumberText(e.yG), 6) + "  " +
           Padded(NumberText(e.zG), 6));
  }
  if (!s.histogram.empty()) {
    line("  histogram:");
    for (const HistogramBin& b : s.histogram)
      line("    " + Padded(FixedText(b.fromG, 1), 5) + " - " + Padded(FixedText(b.toG, 1), 5) +
           " G  " + Padded(std::to_string(b.count), 7));
  }

  const TemperatureFigures& t = a.temperature;
  // The else branch also dereferences maxC, meanC and mktC, so it relies on them being present
  // whenever minC is.
  if (!t.minC) {
    line("temperature: none recorded");
  } else {
    line("temperature: min " + NumberText(*t.minC, 2) + " °C at " + time(t.minTime) + ", max " +
         NumberText(*t.maxC, 2) + " °C at " + time(t.maxTime));
    line("  mean " + NumberText(*t.meanC, 2) + " °C, mean kinetic temperature " +
         NumberText(*t.mktC, 2) + " °C (ΔH " + NumberText(t.activationEnergyKjMol) + " kJ/mol)");
  }
  // Without a range this section is left out entirely. With a range, a count of 0 is printed, so
  // "none outside" and "not checked" read differently.
  if (t.range) {
    line("  excursions outside " + RangeText(*t.range) +
         " °C: " + std::to_string(t.excursions.size()));
    for (const Excursion& e : t.excursions)
      line(std::string("    ") + (e.kind == Excursion::Kind::kLow ? "low " : "high") + "  " +
           time(e.start) + " to " + time(e.end) + "  " + NumberText(e.durationS) + " s, " +
           (e.kind == Excursion::Kind::kLow ? "down to " : "up to ") + NumberText(e.extremeC, 2) +
           " °C");
  }

  if (a.burst) {
    if (!a.psd) {
      line("spectrum: the burst is shorter than one segment of 256 samples");
    } else {
      const std::pair<const char*, const Spectrum*> axes[] = {
          {"x", &a.psd->x}, {"y", &a.psd->y}, {"z", &a.psd->z}};
      for (const auto& [name, sp] : axes) {
        // The strongest bin above 0 Hz.
        const auto top = std::max_element(sp->g2PerHz.begin() + 1, sp->g2PerHz.end());
        std::string text =
            std::string("spectrum ") + name + ": Grms " + NumberText(sp->grms, 4) + " G";
        // An all-zero spectrum names no strongest frequency.
        if (*top > 0) {
          text += ", strongest at " +
                  NumberText(sp->frequencyHz[static_cast<size_t>(top - sp->g2PerHz.begin())], 2) +
                  " Hz (" + SignificantText(*top, 3) + " g²/Hz)";
        }
        line(text);
      }
    }
    line("free falls: " + std::to_string(a.freeFalls.size()));
    for (const FreeFall& f : a.freeFalls)
      line("  " + time(f.start) + "  " + NumberText(f.durationS) + " s, a drop of " +
           NumberText(f.heightM, 3) + " m");
  }

  // Unjudged is kept apart from passing: without limits, nothing is printed as PASS.
  if (!a.verdict.judged) {
    line("verdict: none (no limits given)");
  } else {
    line(std::string("verdict: ") + (a.verdict.pass ? "PASS" : "FAIL"));
    for (const LimitFailure& f : a.verdict.failures) line("  - " + ReasonText(f, offset));
  }
  return out;
}

}  // namespace dorv::analysis
