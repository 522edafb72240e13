#pragma once
// The trip report of one recording: the verdict, the logger and the
// recording, the shock events largest first, the histogram of the vector
// sum, the temperature with its MKT and excursions, the whole recording's
// graph with its events marked, and for a burst the power spectrum on
// log-log axes. `dorv report` and the graph window's report draw it from the
// same Analysis that `dorv analyze --json` prints. Its texts are ASCII so
// that every PDF writer prints them alike.
#include <string>

#include "analysis/analysis.h"
#include "files/export_csv.h"
#include "link/recording.h"
#include "ui/modal.h"

namespace dorv::viewer {

// Draws the report's pages (one or two) on a printer that BeginDoc has
// opened.
void DrawTripReport(ui::TPrinter& printer, const link::Recording& recording,
                    const analysis::Analysis& analysis, const files::UtcOffsetFn& offset);

// Writes the report into a PDF file at `path` with the base-font PDF writer.
// Throws core::Exception when the file cannot be written.
void WriteTripReport(const std::string& path, const link::Recording& recording,
                     const analysis::Analysis& analysis, const files::UtcOffsetFn& offset);

}  // namespace dorv::viewer
