#pragma once
// The event list window (TForm8): the shock events of the graph window's
// data, one a line with the time of its peak, the peak in G and how long it
// lasted; choosing one moves the graph's cursor to its peak. Opened by the
// graph window's "イベント" button.
#include <string>

#include "forms/Form8_controls.h"
#include "ui/controls.h"
#include "ui/form.h"

namespace dorv::viewer {

class TForm2;

class TForm8 : public ui::TForm, public designs::Form8Controls<TForm8> {
 public:
  TForm8();
  ~TForm8() override;

  void ListBox1Click();
  // Fills the list from the graph window's events.
  void Refresh();
  void SetGraph(TForm2* graph) { graph_ = graph; }

 private:
  TForm2* graph_ = nullptr;
};

extern TForm8* Form8;

}  // namespace dorv::viewer
