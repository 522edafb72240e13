/*
 * Lists the graph window's Events, one row each with the time label of its sample, the peak in G
 * and the duration. Clicking a row moves the graph to that event's line through ShowLine. The
 * graph's button places the window beside itself, kept on the screen.
 */
#include "viewer/event_list_window.h"

#include <algorithm>

#include "analysis/number_text.h"
#include "core/text.h"
#include "ui/application.h"
#include "viewer/graph_window.h"

namespace dorv::viewer {

TForm8* Form8 = nullptr;

TForm8::TForm8() : TForm("Form8") {
  BindControls();
  WireEvents();
}

TForm8::~TForm8() {
  if (Form8 == this) Form8 = nullptr;
}

void TForm8::Refresh() {
  if (!graph_) return;
  const TForm2& g = *graph_;
  Label1->SetCaption("しきい値: " + analysis::NumberText(g.EventThresholdG) +
                     " G   イベント: " + std::to_string(g.Events.size()) + " 件");
  std::vector<std::string> rows;
  for (size_t k = 0; k < g.Events.size(); ++k) {
    const analysis::ShockEvent& e = g.Events[k];
    // An event line outside the stored samples gets an empty time column instead of reading the
    // store.
    const std::string when = g.EventLines[k] >= kFirstSample && g.EventLines[k] < g.SampleEnd
                                 ? core::Cp932ToUtf8(g.Samples.Label[g.EventLines[k]].View())
                                 : std::string();
    rows.push_back(core::Format("%-20s %8s %9s", when.c_str(),
                                analysis::FixedText(e.peakG, 2).c_str(),
                                analysis::FixedText((e.end - e.start) / 1000.0, 3).c_str()));
  }
  ListBox1->SetItems(std::move(rows));
}

void TForm8::ListBox1Click() {
  const int k = ListBox1->ItemIndex();
  // With no graph, or an index outside EventLines, the click does nothing.
  if (!graph_ || k < 0 || k >= static_cast<int>(graph_->EventLines.size())) return;
  graph_->ShowLine(graph_->EventLines[static_cast<size_t>(k)]);
}

void TForm2::Button7Click() {
  if (!events_) return;
  // Beside the graph window, kept on the screen.
  auto* app = ui::Application();
  const int screenW = app ? app->ScreenWidth() : 1024;
  const int screenH = app ? app->ScreenHeight() : 768;
  TForm8* const window = events_;
  int left =
      std::clamp(Left() + Width() - window->Width() / 2, 0, std::max(0, screenW - window->Width()));
  int top = std::clamp(Top() + 80, 0, std::max(0, screenH - window->Height()));
  window->SetBounds(left, top, window->Width(), window->Height());
  window->Refresh();
  window->Show();
}

void TForm2::ShowLine(int line) {
  const int before = ScrollBar1->Position();
  ScrollBar1->SetPosition(line);
  // When the position did not change, ScrollBar1Change is called directly so the graph still
  // redraws at the line.
  if (ScrollBar1->Position() == before) ScrollBar1Change();
}

}  // namespace dorv::viewer
