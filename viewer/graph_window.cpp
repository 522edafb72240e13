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

void TForm2::Button1Click() {
  // The handed-over lines, straight from the source's document: the memo
  // shares the document's buffer and keeps only the lines the hand-over
  // changes (the column header, a time with four fraction characters, an
  // over-long line) beside it, rather than a copy of the whole document.
  core::LineStore lines;
  if (source_) {
    const core::LineStore& document = source_->GraphDocument();
    const size_t count =
        std::min(static_cast<size_t>(std::max(source_->GraphLineCount(), 0)), document.size());
    std::string buffer;
    std::vector<std::pair<size_t, std::string>> changed;
    for (size_t i = 0; i < count; ++i) {
      const std::string_view line = HandedOverLine(document[i], buffer);
      if (line.size() != document[i].size()) changed.emplace_back(i, line);
    }
    lines = core::LineStore::Edited(document, count, changed);
  }
  Memo1->SetLines(std::move(lines));
}

void TForm2::FindEvents() {
  Events.clear();
  EventLines.clear();
  // The threshold of the logger the data came from, as the graph took it.
  link::Recording withLogger;
  withLogger.logger = Samples.Logger;
  EventThresholdG = analysis::ThresholdFor(withLogger, std::nullopt);
  // The stored lines as samples, the k-th from line kFirstSample + k.
  // Without a divisor there is no vector sum, and no event.
  const int countsPerG = Divisor();
  std::vector<link::Sample> samples;
  if (countsPerG >= 1) samples.reserve(static_cast<size_t>(std::max(0, SampleEnd - kFirstSample)));
  for (int line = kFirstSample; countsPerG >= 1 && line < SampleEnd; ++line) {
    link::Sample s;
    s.time = Samples.Time[line];
    s.x = Samples.X[line];
    s.y = Samples.Y[line];
    s.z = Samples.Z[line];
    s.countsPerG = countsPerG;
    samples.push_back(s);
  }
  try {
    const analysis::ShockFigures f =
        analysis::Shocks(samples, EventThresholdG, analysis::kDefaultGapS);
    for (const analysis::ShockEvent& e : f.events) {
      Events.push_back(e);
      EventLines.push_back(kFirstSample + static_cast<int>(e.peakIndex));
    }
  } catch (const analysis::AnalysisError&) {
    // Records no vector sum can be made of have no events to mark.
  }
  EventCount = static_cast<int>(EventLines.size());
  if (events_ && events_->Visible()) events_->Refresh();
}

void TForm2::Button4Click() {
  const int recordCount = source_ ? source_->GraphLineCount() : 0;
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
    ParseSamples(Memo1->Lines(), recordCount, Samples, progress);
  } catch (...) {
    shown();
    FindEvents();
    throw;
  }
  shown();
  FindEvents();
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
