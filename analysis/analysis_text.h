#pragma once
// An analysis as text for the terminal, for `dorv analyze`: a few labelled
// lines per subject, times as in the JSON.
#include <string>

#include "analysis/analysis.h"
#include "files/export_csv.h"  // UtcOffsetFn

namespace dorv::analysis {

std::string AnalysisText(const Analysis& analysis, const files::UtcOffsetFn& offset);

}  // namespace dorv::analysis
