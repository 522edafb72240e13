#include "viewer/graph_report.h"

#include <algorithm>
#include <filesystem>

#include "core/datetime.h"
#include "core/text.h"
#include "files/csv_file.h"
#include "link/recording_reader.h"
#include "ui/application.h"
#include "ui/pdf_document.h"
#include "ui/scaled_canvas.h"
#include "viewer/all_axis_statistics_window.h"
#include "viewer/graph_window.h"
#include "viewer/trip_report.h"

namespace dorv::viewer {

namespace {

constexpr const char* kFixedFont = "ＭＳ ゴシック";

}  // namespace

std::string ReportSaveName(const std::string& chosen) {
  return files::SaveNameWith(chosen, ".pdf");
}

void DrawGraphReport(TForm2& graph, ui::TPrinter& page, const link::RecordingLogger& id,
                     const std::string& source, const std::string& createdAt) {
  ui::TCanvas& c = page.Canvas();
  const int dpi = std::max(1, page.DotsPerInch());
  const int pageW = page.PageWidth();
  auto pt = [dpi](double points) { return static_cast<int>(points * dpi / 72.0); };
  int y = 0;
  c.BrushClear = true;
  c.PenWidth = 1;
  auto text = [&](const std::string& s, double points, bool bold = false,
                  const char* font = "ＭＳ Ｐゴシック") {
    c.Font.Name = font;
    c.Font.Height = pt(points);
    c.Font.Bold = bold;
    c.Font.Color = ui::clBlack;
    c.TextOut(0, y, s);
    y += pt(points * 1.5);
  };

  text("DORV グラフレポート", 16, true);
  // The data's file only when it came from one; a download's name is its
  // logger's model and unit, which the logger's line names as such.
  std::error_code ec;
  if (!source.empty() && std::filesystem::is_regular_file(source, ec))
    text("ファイル: " + source, 10);
  text("ロガー  機種: " + id.model + "   号機: " + id.unitNumber +
           "   USBシリアル番号: " + (id.usbSerial.empty() ? std::string("-") : id.usbSerial) +
           "   記録間隔: " + id.interval + "   しきい値: " + id.threshold +
           core::Format("   1G = %d カウント", graph.Divisor()),
       10);
  text("データ: " + graph.Label2->Caption() + " 〜 " + graph.Label3->Caption() + "   カーソル: " +
           graph.Label4->Caption() + "   時間軸: 1目盛 " + graph.ComboBox1->Text(),
       10);
  y += pt(4);

  // The graph as the window draws it now, scaled to the page's width.
  const int W = std::max(1, graph.Width()), H = std::max(1, graph.Height());
  const double scale = static_cast<double>(pageW) / W;
  const int graphTop = y, graphH = static_cast<int>(H * scale);
  {
    ui::TScaledCanvas graphCanvas(c, scale, 0, graphTop, W, H);
    graph.PaintOn(graphCanvas);
    // The cursor time, a label the window shows over its paint.
    graphCanvas.Font = graph.Font();
    graphCanvas.Font.Color = ui::clBlack;
    graphCanvas.BrushClear = true;
    graphCanvas.TextOut(graph.Label4->Left(), graph.Label4->Top(), graph.Label4->Caption());
  }
  c.PenColor = ui::clBlack;
  c.PenWidth = 1;
  c.MoveTo(0, graphTop);
  c.LineTo(pageW, graphTop);
  c.LineTo(pageW, graphTop + graphH);
  c.LineTo(0, graphTop + graphH);
  c.LineTo(0, graphTop);
  y = graphTop + graphH + pt(12);

  // The statistics of the marked range.
  text("全軸の統計 (マークした範囲)", 12, true);
  const RangeStatistics s = MarkedRangeStatistics(graph);
  if (s.x.count == 0) {
    text("範囲が指定されていません", 10);
  } else {
    text(graph.RangeStartText + "   " + graph.RangeEndText, 10);
    for (const std::string& row : StatisticsRows(s)) text(row, 9, false, kFixedFont);
    text(PeakMagnitudeText(s), 10);
  }
  y += pt(8);
  text("作成: " + createdAt, 8);
}

void TForm2::Button6Click() {
  // Said before the file is chosen, so that nobody picks a name for nothing.
  ui::RequirePdfDocumentWriter();
  auto& modals = ui::Application()->Modals();
  ui::FileDialogRequest req;
  req.save = true;
  req.title = "レポートの保存";
  req.filter = "PDF files (*.pdf)|*.PDF";
  req.defaultExt = "pdf";
  req.options = ui::ofOverwritePrompt;
  // The data's own logger and name, kept with it when the graph took it.
  const link::RecordingLogger& id = Samples.Logger;
  req.fileName = "DORV" + id.unitNumber + "-report";
  if (!modals.FileDialog(req)) return;
  WriteReport(ReportSaveName(req.fileName));
}

void TForm2::WriteReport(const std::string& path) {
  const link::RecordingLogger& id = Samples.Logger;
  // The trip report of the whole data follows the page of the view.
  link::Recording recording;
  if (source_) {
    recording = link::ReadRecording(source_->GraphDocument(), source_->CountsPerG(),
                                    static_cast<size_t>(std::max(0, source_->GraphLineCount())));
    recording.logger = id;
    recording.source = Samples.Source;
    std::error_code ec;
    recording.origin = std::filesystem::is_regular_file(Samples.Source, ec)
                           ? link::RecordingOrigin::kFile
                           : link::RecordingOrigin::kDownload;
  }
  const analysis::Analysis trip = analysis::Analyze(recording);
  std::unique_ptr<ui::TPrinter> doc = ui::OpenPdfDocument(path);
  doc->BeginDoc();
  DrawGraphReport(*this, *doc, id, Samples.Source, core::FormatYmdHms(ui::Application()->Now()));
  doc->NewPage();
  DrawTripReport(*doc, recording, trip, files::LocalUtcOffset);
  doc->EndDoc();
}

}  // namespace dorv::viewer
