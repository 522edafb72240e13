/*
 * Judges one recording's figures against the limits and renders each failure as text. Judge checks
 * shock, the low and high temperature sides, the longest excursion and the MKT in that order,
 * appending a LimitFailure for each limit that fails; it passes only when none fail. ReasonText
 * chooses a sentence by the failure's key, stating the measured value and time or, when that value
 * is absent, that there was nothing to judge.
 */
#include "analysis/verdict.h"

#include "analysis/number_text.h"
#include "base/civil_time.h"
#include "files/export_csv.h"

namespace dorv::analysis {

Verdict Judge(const Limits& limits, const ShockFigures& shock,
              const TemperatureFigures& temperature, const std::vector<Excursion>& excursions) {
  Verdict v;
  v.judged = true;
  // The lambda returns a reference to the new element so the caller can fill the excursion fields
  // at once; it is valid only until the next push_back.
  const auto failed = [&](const char* key, double limit, std::optional<double> value,
                          std::optional<link::LoggerMillis> time) -> LimitFailure& {
    v.failures.push_back({key, limit, value, time, 0, 0, std::nullopt});
    return v.failures.back();
  };

  // A shock limit with no peak fails, because no records means nothing to judge.
  if (limits.maxShockG && (!shock.peakG || *shock.peakG > *limits.maxShockG))
    failed("max_shock_g", *limits.maxShockG, shock.peakG, shock.peakTime);

  // minC is present exactly when at least one record carries a temperature.
  const bool withTemperature = temperature.minC.has_value();
  const auto side = [&](const char* key, const std::optional<double>& limit, Excursion::Kind kind,
                        std::optional<double> extreme, link::LoggerMillis time) {
    if (!limit) return;
    if (!withTemperature) {
      failed(key, *limit, std::nullopt, std::nullopt);
      return;
    }
    // With max_excursion_s set, a side still fails when there is no temperature, because that
    // check comes first, but its excursions are left to the longest-excursion test.
    if (limits.maxExcursionS) return;  // judged by the longest excursion below
    int count = 0;
    double seconds = 0;
    for (const Excursion& e : excursions)
      if (e.kind == kind) {
        ++count;
        seconds += e.durationS;
      }
    // A side passes when no excursion lies on it. Otherwise the failure reports the recording-wide
    // extreme and the time it was first reached.
    if (count == 0) return;
    LimitFailure& f = failed(key, *limit, extreme, time);
    f.excursions = count;
    f.excursionsS = seconds;
  };
  side("min_temperature_c", limits.minTemperatureC, Excursion::Kind::kLow, temperature.minC,
       temperature.minTime);
  side("max_temperature_c", limits.maxTemperatureC, Excursion::Kind::kHigh, temperature.maxC,
       temperature.maxTime);

  if (limits.maxExcursionS) {
    if (!withTemperature) {
      failed("max_excursion_s", *limits.maxExcursionS, std::nullopt, std::nullopt);
    } else {
      const Excursion* longest = nullptr;
      for (const Excursion& e : excursions)
        if (!longest || e.durationS > longest->durationS) longest = &e;
      // An excursion exactly as long as the limit passes.
      if (longest && longest->durationS > *limits.maxExcursionS) {
        LimitFailure& f =
            failed("max_excursion_s", *limits.maxExcursionS, longest->durationS, longest->start);
        f.longest = *longest;
      }
    }
  }

  if (limits.maxMktC && (!temperature.mktC || *temperature.mktC > *limits.maxMktC))
    failed("max_mkt_c", *limits.maxMktC, temperature.mktC, std::nullopt);

  v.pass = v.failures.empty();
  return v;
}

std::string ReasonText(const LimitFailure& f, const files::UtcOffsetFn& offset) {
  // Begins every reason with the key and the limit value, e.g. "max_shock_g 4".
  const std::string limit = f.limit + " " + NumberText(f.limitValue);
  const auto at = [&] { return f.time ? " at " + files::IsoTime(*f.time, offset) : std::string(); };
  if (f.limit == "max_shock_g") {
    if (!f.value) return limit + " G: the recording has no records to judge";
    return "peak " + NumberText(*f.value) + " G" + at() + " is over " + limit + " G";
  }
  // Any limit other than shock that lacks a value means the recording has no temperature.
  if (!f.value)
    return limit + (f.limit == "max_excursion_s" ? " s" : " °C") +
           ": the recording has no temperature values to judge";
  const auto spent = [&] {
    return " (" + std::to_string(f.excursions) +
           (f.excursions == 1 ? " excursion, " : " excursions, ") + NumberText(f.excursionsS) +
           " s in all)";
  };
  if (f.limit == "min_temperature_c")
    return "lowest temperature " + NumberText(*f.value, 2) + " °C" + at() + " is below " + limit +
           " °C" + spent();
  if (f.limit == "max_temperature_c")
    return "highest temperature " + NumberText(*f.value, 2) + " °C" + at() + " is above " + limit +
           " °C" + spent();
  if (f.limit == "max_excursion_s" && f.longest) {
    const Excursion& e = *f.longest;
    return std::string("excursion ") + (e.kind == Excursion::Kind::kLow ? "below" : "above") +
           " the range from " + files::IsoTime(e.start, offset) + " lasting " +
           NumberText(e.durationS) + " s (to " + NumberText(e.extremeC, 2) +
           " °C) is longer than " + limit + " s";
  }
  if (f.limit == "max_mkt_c")
    return "mean kinetic temperature " + NumberText(*f.value, 2) + " °C is above " + limit + " °C";
  // Used for an unknown key, or for max_excursion_s without a stored longest excursion.
  return limit + ": exceeded";
}

}  // namespace dorv::analysis
