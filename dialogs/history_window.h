#pragma once
// The history window (TForm9): every download and burst the program has kept
// in the user's data folder (files/kept_downloads.h), the newest first; one
// opens into the main window's document as the file load does, or is
// removed.
#include <string>
#include <vector>

#include "files/kept_downloads.h"
#include "forms/Form9_controls.h"
#include "ui/controls.h"
#include "ui/form.h"

namespace dorv::dialogs {

// What the history window does through the main window, which gives itself
// as this at start-up.
class HistoryOwner {
 public:
  virtual ~HistoryOwner() = default;
  // Opens a kept download into the document as the file load does; why it
  // cannot now (the document is in use), else "". Throws core::Exception
  // when the file cannot be read (the document stays as it was).
  virtual std::string OpenKeptDownload(const files::KeptDownload& entry) = 0;
};

// One line of the list: when it was kept, the logger, what it is, how many
// records, and the time they cover.
std::string HistoryLine(const files::KeptDownload& entry);

class TForm9 : public ui::TForm, public designs::Form9Controls<TForm9> {
 public:
  TForm9();
  ~TForm9() override;

  void FormShow();       // lists the kept downloads anew
  void ListBox1Click();  // shows the chosen entry's export file
  void Button1Click();   // open (also a double click on the list)
  void Button2Click();   // remove
  void Button3Click();   // close

  void SetOwner(HistoryOwner* owner) { owner_ = owner; }
  // The entries listed, in the list's order.
  const std::vector<files::KeptDownload>& Entries() const { return entries_; }

 private:
  void List();
  // The chosen entry, or null (and a word to the user) when none is chosen.
  const files::KeptDownload* Chosen();
  HistoryOwner* owner_ = nullptr;
  std::vector<files::KeptDownload> entries_;
};

extern TForm9* Form9;

}  // namespace dorv::dialogs
