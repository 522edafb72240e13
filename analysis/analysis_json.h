#pragma once
// An analysis as JSON, for `dorv analyze --json`: times in ISO 8601 with the
// PC's UTC offset, as the export writes them; figures in G, °C, seconds and
// metres; figures a recording lacks as null. The burst keys ("psd",
// "free_falls") appear for bursts only; the verdict's "pass" is null when no
// limits were given.
#include <nlohmann/json.hpp>

#include "analysis/analysis.h"
#include "files/export_csv.h"  // UtcOffsetFn

namespace dorv::analysis {

nlohmann::ordered_json AnalysisJson(const Analysis& analysis, const files::UtcOffsetFn& offset);

}  // namespace dorv::analysis
