#pragma once
// One row per recording for `dorv analyze --summary FILE.csv`: UTF-8,
// comma-separated, a field with a comma, a quote or a line end quoted.
#include <string>

#include "analysis/analysis.h"
#include "files/export_csv.h"  // UtcOffsetFn

namespace dorv::analysis {

// "file,serial,first_time,last_time,records,peak_g,events,min_c,max_c,mkt_c,verdict"
std::string SummaryCsvHeader();
// A figure the recording lacks is an empty field; so is the verdict when no
// limits were given ("pass" or "fail" otherwise).
std::string SummaryCsvRow(const Analysis& analysis, const files::UtcOffsetFn& offset);

}  // namespace dorv::analysis
