#include "viewer/statistics_window.h"

#include "core/text.h"
#include "viewer/graph_paint.h"
#include "viewer/graph_window.h"

namespace dorv::viewer {

TForm4* Form4 = nullptr;

TForm4::TForm4() : TForm("Form4") {
  BindControls();
  WireEvents();
}

TForm4::~TForm4() {
  if (Form4 == this) Form4 = nullptr;
}

void TForm4::Timer1Timer() {
  // Runs also while hidden, so the window shows current values when it
  // appears again.
  if (!graph_) return;
  const TForm2& g = *graph_;
  const int d = g.Divisor();
  Label1->SetCaption(g.RangeStartText);
  Label2->SetCaption(g.RangeEndText);
  Label3->SetCaption(StatValueText("●最大値", g.StatMax, d));
  Label4->SetCaption(StatValueText("●最小値", g.StatMin, d));
  Label7->SetCaption(StatValueText("●平均値", g.StatMean, d));
  Label5->SetCaption(core::Format("●データ数  : %d個", g.StatCount));
}

}  // namespace dorv::viewer
