/*
 * Turns an Analysis into ordered JSON, so keys keep the order in which they are inserted here.
 * Every time goes through files::IsoTime with the caller's offset function, and every double goes
 * through Tidy. Optional figures become null, the burst keys are added only for bursts, and the
 * verdict's reasons use the same offset as the times.
 */
#include "analysis/analysis_json.h"

#include <charconv>
#include <cmath>

#include "analysis/number_text.h"
#include "base/civil_time.h"
#include "files/export_csv.h"

namespace dorv::analysis {

namespace {

using nlohmann::ordered_json;

// Seven significant digits: beyond what a logger of 8-bit counts and tenths
// of a degree measures, and free of the last binary digit's noise
// (24.999999999999996).
double Tidy(double v) {
  // NaN and infinities are returned as they are, without the text round trip.
  if (!std::isfinite(v)) return v;
  const std::string text = SignificantText(v, 7);
  double out = v;
  // If parsing fails, out keeps v. Example: 0.1 + 0.2, which is 0.30000000000000004, becomes the
  // text "0.3" and parses back to 0.3.
  std::from_chars(text.data(), text.data() + text.size(), out);
  return out;
}

// An absent figure is written as null rather than 0, so a reader can tell a missing figure from a
// zero one.
ordered_json Figure(const std::optional<double>& v) {
  return v ? ordered_json(Tidy(*v)) : ordered_json(nullptr);
}

ordered_json SpectrumJson(const Spectrum& s) {
  ordered_json f = ordered_json::array(), p = ordered_json::array();
  for (double v : s.frequencyHz) f.push_back(Tidy(v));
  for (double v : s.g2PerHz) p.push_back(Tidy(v));
  return {{"frequency_hz", std::move(f)}, {"g2_per_hz", std::move(p)}, {"grms", Tidy(s.grms)}};
}

}  // namespace

ordered_json AnalysisJson(const Analysis& a, const files::UtcOffsetFn& offset) {
  // First and last times are optional because an empty recording has neither; those keys are then
  // null.
  const auto time = [&](const std::optional<link::LoggerMillis>& t) {
    return t ? ordered_json(files::IsoTime(*t, offset)) : ordered_json(nullptr);
  };
  ordered_json j;
  j["records"] = a.records;
  j["first_time"] = time(a.firstTime);
  j["last_time"] = time(a.lastTime);
  j["counts_per_g"] = a.countsPerG;

  ordered_json events = ordered_json::array();
  for (const ShockEvent& e : a.shock.events)
    events.push_back({{"start", files::IsoTime(e.start, offset)},
                      {"end", files::IsoTime(e.end, offset)},
                      {"records", e.records},
                      {"peak_g", Tidy(e.peakG)},
                      {"peak_time", files::IsoTime(e.peakTime, offset)},
                      {"x_g", Tidy(e.xG)},
                      {"y_g", Tidy(e.yG)},
                      {"z_g", Tidy(e.zG)}});
  ordered_json histogram = ordered_json::array();
  for (const HistogramBin& b : a.shock.histogram)
    histogram.push_back({{"from_g", b.fromG}, {"to_g", b.toG}, {"count", b.count}});
  // The threshold and gap that produced the events are echoed next to them, so the event list can
  // be read in context.
  j["shock"] = {{"threshold_g", Tidy(a.shock.thresholdG)},
                {"gap_s", Tidy(a.shock.gapS)},
                {"peak_g", Figure(a.shock.peakG)},
                {"events", std::move(events)},
                {"histogram", std::move(histogram)}};

  const TemperatureFigures& t = a.temperature;
  ordered_json excursions = ordered_json::array();
  for (const Excursion& e : t.excursions)
    excursions.push_back({{"start", files::IsoTime(e.start, offset)},
                          {"end", files::IsoTime(e.end, offset)},
                          {"duration_s", Tidy(e.durationS)},
                          {"extreme_c", Tidy(e.extremeC)},
                          {"kind", KindName(e.kind)}});
  j["temperature"] = {{"min_c", Figure(t.minC)},
                      {"max_c", Figure(t.maxC)},
                      {"mean_c", Figure(t.meanC)},
                      {"mkt_c", Figure(t.mktC)},
                      {"activation_energy_kj_mol", Tidy(t.activationEnergyKjMol)},
                      {"excursions", std::move(excursions)}};

  // For a recording that is not a burst, both burst keys are left out entirely rather than set to
  // null.
  if (a.burst) {
    // null when the burst is shorter than one spectrum segment.
    j["psd"] = a.psd ? ordered_json{{"x", SpectrumJson(a.psd->x)},
                                    {"y", SpectrumJson(a.psd->y)},
                                    {"z", SpectrumJson(a.psd->z)}}
                     : ordered_json(nullptr);
    ordered_json falls = ordered_json::array();
    for (const FreeFall& f : a.freeFalls)
      falls.push_back({{"start", files::IsoTime(f.start, offset)},
                       {"duration_s", Tidy(f.durationS)},
                       {"height_m", Tidy(f.heightM)}});
    j["free_falls"] = std::move(falls);
  }

  ordered_json reasons = ordered_json::array();
  // Each failure is rendered by ReasonText with the same offset, so times quoted in the reasons
  // match the other keys.
  for (const LimitFailure& f : a.verdict.failures) reasons.push_back(ReasonText(f, offset));
  // Without limits nothing was judged: "pass" is null, not true.
  j["verdict"] = {{"pass", a.verdict.judged ? ordered_json(a.verdict.pass) : ordered_json(nullptr)},
                  {"reasons", std::move(reasons)}};
  return j;
}

}  // namespace dorv::analysis
