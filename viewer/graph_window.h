#pragma once
// The graph window (TForm2): the handed-over data as a time graph of the
// three axes, the temperature and the fifth value, with a time scale, a
// cursor line, a mouse-marked range that feeds the statistics window, and
// printing. Handlers here; the paint and the statistics in graph_paint.cpp.
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/shock.h"
#include "forms/Form2_controls.h"
#include "ui/controls.h"
#include "ui/dialogs.h"
#include "ui/form.h"
#include "viewer/graph_source.h"
#include "viewer/graph_store.h"

namespace dorv::viewer {

class TForm4;
class TForm7;
class TForm8;

// The graph window's size when the main window's graph button opens it.
inline constexpr int kGraphWindowWidth = 800;
inline constexpr int kGraphWindowHeight = 550;

class TForm2 : public ui::TForm, public designs::Form2Controls<TForm2> {
 public:
  TForm2();
  ~TForm2() override;
  void DoCreate() override { FormCreate(); }

  // What the graph shows comes from its source (the main window); the
  // statistics windows it shows, places and closes.
  void SetSource(const GraphSource* source) { source_ = source; }
  const GraphSource* Source() const { return source_; }
  void SetStatisticsWindows(TForm4* statistics, TForm7* allAxis) {
    statistics_ = statistics;
    allAxis_ = allAxis;
  }
  void SetEventList(TForm8* events) { events_ = events; }

  // ---- Handlers ----
  void FormCreate();
  void FormShow();
  void FormClose();
  void FormPaint(ui::TCanvas& canvas);
  void FormMouseDown(ui::TMouseButton button, int x, int y);
  void Button1Click();  // refill Memo1 from the main window's record lines
  void Button2Click();  // print
  void Button4Click();  // parse Memo1 into the store
  // Reads the source's document ahead of the graph button, as the button
  // would hand it over (its first lineCount lines, countsPerG counts per
  // G), into a store beside the window's own: run while the user has not
  // yet asked for the graph (after a download), so that the button then
  // shows it without reading the lines again. The button uses what was
  // read only when it hands over the same lines with the same counts per G
  // and logger; otherwise it reads them as always.
  void PrepareGraph(int lineCount, int countsPerG);
  void ScrollBar1Change();
  void ComboBox1Change();
  void ComboBox2Change();
  void CheckBox1Click();
  void CheckBox2Click();
  void CheckBox3Click();
  void Edit1DblClick();
  void Button5Click();  // all-axis statistics (all_axis_statistics_window.cpp)
  void Button6Click();  // PDF report (graph_report.cpp)
  // The report of the data and the view as they are, to the PDF at path.
  void WriteReport(const std::string& path);
  void Button7Click();  // the event list (event_list_window.cpp)
  // Moves the cursor to a line of the data, as a scroll there does.
  void ShowLine(int line);
  // Wheel and right-button drag (graph_navigation.cpp).
  void GraphMouseDown(ui::TMouseButton button, int x, int y);
  void GraphMouseMove(int x, int y);
  void GraphMouseUp(ui::TMouseButton button, int x, int y);
  void GraphMouseWheel(int delta, int x, int y);

  // ---- Sample store ----
  SampleStore Samples;
  int SampleEnd = kFirstSample;  // one past the last sample stored by the last parse

  // ---- Window state ----
  int PlotOriginX = 28;
  int PlotOriginY = 0;
  int CursorX = 0;
  int CursorY = 0;
  int TimeScaleMul = 1;
  int TimeScaleDiv = 1;
  int TimeScaleUnit = 300;
  int RangeWidth = 0;
  int RangeStartIndex = 0;
  int RangeEndIndex = 0;
  std::string RangeStartText;
  std::string RangeEndText;
  int StatAxis = 0;

  // ---- Navigation: a right-button drag and the wheel's unused part ----
  struct Drag {
    bool active = false;
    bool moved = false;
    int startX = 0, startY = 0;
    int startPosition = 0;
    // The marked range from before the press, back once the press turns
    // out to be a drag.
    int rangeWidth = 0;
    std::string rangeStartText;
    bool statisticsShown = false;
  } RightDrag;
  int WheelRest = 0;

  // ---- Shock events of the data (over the logger's threshold, else 2 G) ----
  // In the data's order, with the lines of their peaks; marked on the time
  // axis and listed by the event list window.
  std::vector<analysis::ShockEvent> Events;
  std::vector<int> EventLines;
  double EventThresholdG = analysis::kDefaultThresholdG;
  int EventCount = 0;

  // ---- Statistics of the marked range (shown by the statistics window) ----
  int StatMax = 0;
  int StatMin = 0;
  int StatMean = 0;
  int StatCount = 0;

  // The index of the sample drawn at the cursor: the scroll position, kept
  // inside the samples stored (kFirstSample when there are none).
  int CursorSample() const;
  // Counts of raw data per 1 G as the source holds it (0 without one).
  int Divisor() const;

  bool GetStateVariable(const std::string& name, std::string& out) const override;

 private:
  void ComputeStatistics();
  // New data: no marked range, no statistics, their windows hidden.
  void ForgetRange();
  // Whether the samples' dates run over more than one year: then every date
  // shown carries its year.
  bool SpansYears() const;
  // "MM/DD hh:mm:ss" (of an entry's sample), its year before it when the
  // dates carry their years.
  std::string TimeText(int entry, std::string_view monthOn) const;
  // Says (Label6, and once in a box) when the document held more data than
  // the graph takes.
  void LeftOutNote(int samplesLeftOut);
  bool yearsShown_ = false;
  // A read of the document made ahead of the button (PrepareGraph).
  struct Prepared {
    core::LineStore document;  // the source's document it read (shared)
    core::LineStore lines;     // the lines as handed over
    int count = 0;
    SampleStore samples;
    ParseProgress progress;
    std::exception_ptr error;  // the parse's error, raised when it is used
    int countsPerG = 0;        // the events were found with these
    double thresholdG = 0;
    std::vector<analysis::ShockEvent> events;
    std::vector<int> eventLines;
  };
  // The handed-over lines of the first count lines of document.
  static core::LineStore HandOver(const core::LineStore& document, size_t count);
  void FindEvents(const Prepared* prepared = nullptr);
  std::unique_ptr<Prepared> prepared_;
  const GraphSource* source_ = nullptr;
  TForm4* statistics_ = nullptr;
  TForm7* allAxis_ = nullptr;
  TForm8* events_ = nullptr;
  std::string LabelText(int index) const;
  std::map<std::string, std::function<std::string()>> stateVars_;
};

extern TForm2* Form2;

}  // namespace dorv::viewer
