#pragma once
// The graph window's report: a page of the graph of the current view drawn
// as vectors, the all-axis statistics of the marked range, the logger's
// identity and settings and the data's name; then the trip report of the
// whole data (viewer/trip_report.h).
#include <string>

#include "link/recording.h"
#include "ui/modal.h"

namespace dorv::viewer {

class TForm2;

// Draws the report on a page that BeginDoc has opened: the logger of the
// data, the data's name (`source`), and at its foot the time `createdAt`.
void DrawGraphReport(TForm2& graph, ui::TPrinter& page, const link::RecordingLogger& id,
                     const std::string& source, const std::string& createdAt);

// The name the report is saved under: ".pdf" appended when the chosen file
// name itself has no extension.
std::string ReportSaveName(const std::string& chosen);

}  // namespace dorv::viewer
