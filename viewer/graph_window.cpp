#include "viewer/graph_window.h"

#include <algorithm>
#include <memory>

#include "analysis/analysis_error.h"
#include "analysis/shock.h"
#include "base/civil_time.h"
#include "core/exceptions.h"
#include "core/text.h"
#include "link/logger_status.h"
#include "platform/shell.h"
#include "ui/application.h"
#include "viewer/all_axis_statistics_window.h"
#include "viewer/event_list_window.h"
#include "viewer/statistics_window.h"

namespace dorv::viewer {

TForm2* Form2 = nullptr;

namespace {

// ComboBox1's time scales: N / 40 is the time unit (Edit8), with the factors
// of the horizontal offset.
struct TimeScale {
  const char* text;
  int n;
  int mul;
  int div;
};
constexpr TimeScale kTimeScales[] = {
    {"0.01秒", 100, 100, 10},  {"0.1秒", 1000, 100, 10},  {"0.2秒", 2000, 100, 10},
    {"0.5秒", 5000, 100, 10},  {"秒", 10000, 100, 10},    {"10秒", 1000, 1, 10},
    {"30秒", 3000, 1, 10},     {"分", 6000, 1, 10},       {"10分", 60000, 1, 10},
    {"30分", 180000, 1, 10},   {"時間", 360000, 1, 10},   {"2時間", 720000, 1, 10},
    {"3時間", 1080000, 1, 10}, {"6時間", 2160000, 1, 10}, {"12時間", 4320000, 1, 10},
    {"日", 8640000, 1, 10},
};

// The shock events of the stored samples (entries kFirstSample to end - 1),
// with the entries of their peaks. Without counts per G there is no vector
// sum, and no event.
void FindShockEvents(const SampleStore& store, int end, int countsPerG, double thresholdG,
                     std::vector<analysis::ShockEvent>& events, std::vector<int>& eventLines) {
  events.clear();
  eventLines.clear();
  if (countsPerG < 1) return;
  // The stored entries as samples, the k-th from entry kFirstSample + k.
  std::vector<link::Sample> samples;
  samples.reserve(static_cast<size_t>(std::max(0, end - kFirstSample)));
  for (int line = kFirstSample; line < end; ++line) {
    link::Sample s;
    s.time = store.Time[line];
    s.x = store.X[line];
    s.y = store.Y[line];
    s.z = store.Z[line];
    s.countsPerG = countsPerG;
    samples.push_back(s);
  }
  try {
    const analysis::ShockFigures f = analysis::Shocks(samples, thresholdG, analysis::kDefaultGapS);
    for (const analysis::ShockEvent& e : f.events) {
      events.push_back(e);
      eventLines.push_back(kFirstSample + static_cast<int>(e.peakIndex));
    }
  } catch (const analysis::AnalysisError&) {
    // Records no vector sum can be made of have no events to mark.
  }
}

}  // namespace

TForm2::TForm2() : TForm("Form2") {
  BindControls();
  WireEvents();
  auto num = [](const int& v) { return [&v] { return std::to_string(v); }; };
  auto text = [](const std::string& v) { return [&v] { return v; }; };
  // The state variables a script may read, by their names.
#define STATE(kind, name) {#name, kind(name)}
  stateVars_ = {
      STATE(num, SampleEnd),       STATE(num, PlotOriginX),   STATE(num, PlotOriginY),
      STATE(num, CursorX),         STATE(num, CursorY),       STATE(num, TimeScaleMul),
      STATE(num, TimeScaleDiv),    STATE(num, TimeScaleUnit), STATE(num, RangeWidth),
      STATE(num, RangeStartIndex), STATE(num, RangeEndIndex), STATE(text, RangeStartText),
      STATE(text, RangeEndText),   STATE(num, StatAxis),      STATE(num, StatMax),
      STATE(num, StatMin),         STATE(num, StatMean),      STATE(num, StatCount),
      STATE(num, EventCount),
  };
#undef STATE
}

TForm2::~TForm2() {
  if (Form2 == this) Form2 = nullptr;
}

bool TForm2::GetStateVariable(const std::string& name, std::string& out) const {
  auto it = stateVars_.find(name);
  if (it == stateVars_.end()) return false;
  out = it->second();
  return true;
}

int TForm2::CursorSample() const {
  return std::clamp(ScrollBar1->Position(), kFirstSample, std::max(kFirstSample, SampleEnd - 1));
}

int TForm2::Divisor() const {
  return source_ ? source_->CountsPerG() : 0;
}

std::string TForm2::LabelText(int index) const {
  if (index < kFirstSample || index >= SampleEnd) return {};
  return TimeText(index, Samples.Label[index].View());
}

void TForm2::FormCreate() {
  Button1Click();
  PlotOriginX = 28;
  PlotOriginY = Height() / 2;
  SetFontColor(ui::clBlack);
  CheckBox1->SetChecked(true);
  CheckBox2->SetChecked(true);
  CheckBox3->SetChecked(true);
}

void TForm2::FormShow() {
  PlotOriginX = 28;
  PlotOriginY = Height() / 2;
  try {
    Button1Click();
    Button4Click();
  } catch (...) {
    Invalidate();  // the window is shown: draw what there is
    platform::ReleaseFreedMemory();
    throw;
  }
  // The parse's and the events' passing blocks back to the system.
  platform::ReleaseFreedMemory();
}

void TForm2::FormClose() {
  if (statistics_) statistics_->Close();
  if (allAxis_) allAxis_->Close();
  if (events_) events_->Close();
}

core::LineStore TForm2::HandOver(const core::LineStore& document, size_t count) {
  // The memo shares the document's buffer and keeps only the lines the
  // hand-over changes (the column header, a time with four fraction
  // characters, an over-long line) beside it, rather than a copy of the
  // whole document.
  count = std::min(count, document.size());
  std::string buffer;
  std::vector<std::pair<size_t, std::string>> changed;
  for (size_t i = 0; i < count; ++i) {
    const std::string_view line = HandedOverLine(document[i], buffer);
    if (line.size() != document[i].size()) changed.emplace_back(i, line);
  }
  return core::LineStore::Edited(document, count, changed);
}

void TForm2::Button1Click() {
  // The handed-over lines, straight from the source's document.
  core::LineStore lines;
  if (source_) {
    const core::LineStore& document = source_->GraphDocument();
    const size_t count = static_cast<size_t>(std::max(source_->GraphLineCount(), 0));
    // Those read ahead, when they are of this document as it is now.
    if (prepared_ && prepared_->document == document &&
        static_cast<size_t>(prepared_->count) == std::min(count, document.size()))
      lines = prepared_->lines;
    else
      lines = HandOver(document, count);
  }
  Memo1->SetLines(std::move(lines));
}

void TForm2::PrepareGraph(int lineCount, int countsPerG) {
  prepared_.reset();  // the memory of an earlier one first
  if (!source_) return;
  auto p = std::make_unique<Prepared>();
  p->document = source_->GraphDocument();
  p->lines = HandOver(p->document, static_cast<size_t>(std::max(lineCount, 0)));
  p->count = static_cast<int>(p->lines.size());
  try {
    ParseSamples(p->lines, p->count, p->samples, p->progress);
  } catch (...) {
    p->error = std::current_exception();
  }
  link::Recording withLogger;
  withLogger.logger = source_->DataLogger();
  p->countsPerG = countsPerG;
  p->thresholdG = analysis::ThresholdFor(withLogger, std::nullopt);
  FindShockEvents(p->samples, p->progress.end, p->countsPerG, p->thresholdG, p->events,
                  p->eventLines);
  prepared_ = std::move(p);
  platform::ReleaseFreedMemory();
}

void TForm2::FindEvents(const Prepared* prepared) {
  Events.clear();
  EventLines.clear();
  // The threshold of the logger the data came from, as the graph took it.
  link::Recording withLogger;
  withLogger.logger = Samples.Logger;
  EventThresholdG = analysis::ThresholdFor(withLogger, std::nullopt);
  const int countsPerG = Divisor();
  if (prepared && prepared->countsPerG == countsPerG && prepared->thresholdG == EventThresholdG) {
    Events = prepared->events;
    EventLines = prepared->eventLines;
  } else {
    FindShockEvents(Samples, SampleEnd, countsPerG, EventThresholdG, Events, EventLines);
  }
  EventCount = static_cast<int>(EventLines.size());
  if (events_ && events_->Visible()) events_->Refresh();
}

void TForm2::Button4Click() {
  const int recordCount = source_ ? source_->GraphLineCount() : 0;
  // A read made ahead serves when it read these very lines.
  std::unique_ptr<Prepared> prepared = std::move(prepared_);
  if (prepared && !(prepared->count == std::min(recordCount, Memo1->Count()) &&
                    prepared->lines == Memo1->Lines()))
    prepared.reset();
  // New data starts with no range, cursor or statistics of the data before.
  // Other data is told by its lines, its name and its logger.
  const std::uint64_t previousDigest = Samples.Digest;
  const int previousEnd = SampleEnd;
  const std::string previousSource = Samples.Source;
  const link::RecordingLogger previousLogger = Samples.Logger;
  ParseProgress progress;
  auto shown = [&] {
    SampleEnd = progress.end;
    Samples.Source = source_ ? source_->DataName() : std::string();
    Samples.Logger = source_ ? source_->DataLogger() : link::RecordingLogger{};
    if (Samples.Digest != previousDigest || SampleEnd != previousEnd ||
        Samples.Source != previousSource || !(Samples.Logger == previousLogger))
      ForgetRange();
    yearsShown_ = SpansYears();
    if (progress.haveFirst) Label2->SetCaption(TimeText(kFirstSample, progress.firstTime));
  };
  try {
    if (prepared) {
      std::swap(Samples, prepared->samples);
      progress = prepared->progress;
      if (prepared->error) std::rethrow_exception(prepared->error);
    } else {
      ParseSamples(Memo1->Lines(), recordCount, Samples, progress);
    }
  } catch (...) {
    shown();
    FindEvents(prepared.get());
    throw;
  }
  shown();
  FindEvents(prepared.get());
  Label3->SetCaption(TimeText(SampleEnd - 1, progress.lastTime));
  LeftOutNote(progress.leftOut);

  // Raises the toolkit's range error when there is no sample: the scroll
  // bar runs from the first sample to the last.
  const int before = ScrollBar1->Position();
  ScrollBar1->SetMax(SampleEnd - 1);
  ScrollBar1->SetPosition((kFirstSample + SampleEnd - 1) / 2);
  // New data at the same position: the cursor time must follow all the same.
  if (ScrollBar1->Position() == before) ScrollBar1Change();

  Label1->SetCaption(std::to_string(progress.backwardSteps));
}

void TForm2::ForgetRange() {
  RangeWidth = 0;
  RangeStartIndex = RangeEndIndex = 0;
  RangeStartText.clear();
  RangeEndText.clear();
  StatMax = StatMin = StatMean = StatCount = 0;
  if (statistics_) statistics_->Hide();
  if (allAxis_) allAxis_->Hide();
}

bool TForm2::SpansYears() const {
  return SampleEnd > kFirstSample && Samples.FirstYear != Samples.LastYear;
}

std::string TForm2::TimeText(int entry, std::string_view monthOn) const {
  std::string text = core::Cp932ToUtf8(monthOn);
  if (yearsShown_ && entry >= kFirstSample && entry < SampleEnd && !text.empty())
    text = core::Format("%04d/", Samples.Year[entry]) + text;
  return text;
}

void TForm2::LeftOutNote(int samplesLeftOut) {
  // A document larger than the store: the graph says how much of it it shows.
  const int documentLines = source_ ? static_cast<int>(source_->GraphDocument().size()) : 0;
  const int linesLeftOut = std::max(0, documentLines - (source_ ? source_->GraphLineCount() : 0));
  if (samplesLeftOut == 0 && linesLeftOut == 0) {
    Label6->SetCaption("");
    return;
  }
  const std::string note =
      core::Format("※ 文書 %d 行のうち、グラフに入る %d 件だけを表示しています", documentLines,
                   SampleEnd - kFirstSample);
  Label6->SetCaption(note);
  ui::Application()->Modals().ShowMessage(
      note + core::Format(" (グラフに入るのは %d 行まで)", kHandOverLines));
}

void TForm2::ScrollBar1Change() {
  Invalidate();
  Label4->SetCaption(LabelText(CursorSample()));
}

void TForm2::ComboBox1Change() {
  const std::string& choice = ComboBox1->Text();
  for (const TimeScale& scale : kTimeScales) {
    if (choice == scale.text) {
      Edit8->SetText(std::to_string(scale.n / 40));
      TimeScaleMul = scale.mul;
      TimeScaleDiv = scale.div;
      break;
    }
  }
  const int unit = core::StrToInt(Edit8->Text());
  // The unit divides every offset: anything below 1 is refused.
  if (unit < 1)
    throw core::EConvertError(
        core::Format("'%s' は 1 以上の整数ではありません", Edit8->Text().c_str()));
  TimeScaleUnit = unit;
  Invalidate();
}

void TForm2::ComboBox2Change() {
  const std::string& axis = ComboBox2->Text();
  if (axis == "X") StatAxis = 0;
  if (axis == "Y") StatAxis = 1;
  if (axis == "Z") StatAxis = 2;
  Invalidate();
}

void TForm2::CheckBox1Click() {
  Invalidate();
}

void TForm2::CheckBox2Click() {
  Invalidate();
}

void TForm2::CheckBox3Click() {
  Invalidate();
}

void TForm2::Edit1DblClick() {
  Edit1->SetText("VOID");
  Invalidate();  // the statistics drop the override at the next paint
}

void TForm2::FormMouseDown(ui::TMouseButton, int x, int) {
  RangeWidth = x - CursorX;
  if (RangeWidth <= 0) {
    RangeWidth = 0;
    if (statistics_) statistics_->Hide();
  } else if (statistics_) {
    // Beside the graph window, never over the buttons and boxes along its
    // top (全軸統計, レポート, the time scale, 印刷): above it when there is
    // room (a gap for the window frames), else to its right or left, else
    // over the lower right of the plot. Always on the screen, so that its
    // texts can be read.
    auto* app = ui::Application();
    const int screenW = app ? app->ScreenWidth() : 1024;
    const int screenH = app ? app->ScreenHeight() : 768;
    const int w = statistics_->Width(), h = statistics_->Height();
    constexpr int kFrameGap = 40;
    int top = Top() - h - kFrameGap, left = Left() + Width() / 3;
    if (top < 0) {
      top = Top();
      if (Left() + Width() + kFrameGap / 4 + w <= screenW)
        left = Left() + Width() + kFrameGap / 4;
      else if (Left() - kFrameGap / 4 - w >= 0)
        left = Left() - kFrameGap / 4 - w;
      else
        top = Top() + Height() - h - 10, left = Left() + Width() - w - 10;
    }
    top = std::clamp(top, 0, std::max(0, screenH - h));
    left = std::clamp(left, 0, std::max(0, screenW - w));
    statistics_->SetBounds(left, top, statistics_->Width(), statistics_->Height());
    statistics_->Show();
  }
  RangeStartText = "開始:" + Label4->Caption();
  Invalidate();
}

void TForm2::Button2Click() {
  std::unique_ptr<ui::TPrinter> printer = PrintDialog1->Execute();
  if (!printer) return;
  // The button is left out of the printed image and comes back afterwards,
  // also when the printer fails.
  Button2->Hide();
  struct ShowAgain {
    ui::TButton* button;
    ~ShowAgain() { button->Show(); }
  } showAgain{Button2};

  int w = 0, h = 0;
  std::vector<unsigned char> rgb;
  GrabClientImage(w, h, rgb);
  // The window is designed at 96 pixels per inch.
  const int dpi = printer->DotsPerInch();
  printer->BeginDoc();
  printer->DrawImage(0, 0, w * dpi / 96, h * dpi / 96, w, h, rgb);
  printer->EndDoc();
}

}  // namespace dorv::viewer
