/*
 * Form9 lists the kept downloads found in the user data folder, and opens or removes the chosen
 * one. List rebuilds entries_ and the list box together, so a list index is an index into
 * entries_. When there are no entries, a single placeholder line is shown with no entry behind it.
 * Opening goes through the owner; removing goes through files::RemoveKeptDownload and is followed
 * by a fresh List.
 */
#include "dialogs/history_window.h"

#include "core/text.h"
#include "platform/user_dirs.h"
#include "ui/application.h"

namespace dorv::dialogs {

TForm9* Form9 = nullptr;

namespace {

// "2025-01-02T09:30:15.490+09:00" as "2025/01/02 09:30" (`length` 16) or
// with its seconds (19).
std::string ShownTime(const std::string& iso, size_t length) {
  // Only the first `length` characters are kept and rewritten; with 19,
  // "2025-01-02T09:30:15.490+09:00" becomes "2025/01/02 09:30:15".
  std::string t = iso.substr(0, length);
  for (char& c : t) {
    if (c == '-') c = '/';
    if (c == 'T') c = ' ';
  }
  return t;
}

}  // namespace

std::string HistoryLine(const files::KeptDownload& e) {
  const std::string logger = e.logger.usbSerial.empty() ? "-" : e.logger.usbSerial;
  const char* what = e.origin == link::RecordingOrigin::kBurst ? "5ms " : "取得";
  std::string line =
      core::Format("%s  %-8s  %s/%s  %s %6d件", ShownTime(e.keptAt, 19).c_str(), logger.c_str(),
                   e.logger.model.c_str(), e.logger.unitNumber.c_str(), what, e.records);
  // The covered time range is shown only when the entry has a first time.
  if (!e.firstTime.empty())
    line += "  " + ShownTime(e.firstTime, 16) + " 〜 " + ShownTime(e.lastTime, 16);
  return line;
}

TForm9::TForm9() : TForm("Form9") {
  BindControls();
  WireEvents();
}

TForm9::~TForm9() {
  if (Form9 == this) Form9 = nullptr;
}

void TForm9::FormShow() {
  List();
}

void TForm9::List() {
  const std::string folder = platform::UserDataDir();
  Label1->SetCaption("保存先: " + platform::ShownPath(folder));
  entries_ = files::ListKeptDownloads(folder);
  std::vector<std::string> lines;
  for (const files::KeptDownload& e : entries_) lines.push_back(HistoryLine(e));
  if (lines.empty()) lines.push_back("(自動保存されたデータはまだありません)");
  ListBox1->SetItems(std::move(lines));
  // The newest is chosen at first.
  ListBox1->SetItemIndex(entries_.empty() ? -1 : 0);
  ListBox1Click();
}

void TForm9::ListBox1Click() {
  const int i = ListBox1->ItemIndex();
  // The index is checked against entries_, not the list box, because the placeholder line has no
  // entry.
  const bool chosen = i >= 0 && i < static_cast<int>(entries_.size());
  Label2->SetCaption(chosen ? "エクスポート: " + platform::ShownPath(entries_[i].csv) : "");
}

const files::KeptDownload* TForm9::Chosen() {
  const int i = ListBox1->ItemIndex();
  if (i >= 0 && i < static_cast<int>(entries_.size())) return &entries_[i];
  ui::Application()->Modals().ShowMessage("データを一覧から選んでください");
  return nullptr;
}

void TForm9::Button1Click() {
  const files::KeptDownload* entry = Chosen();
  if (!entry || !owner_) return;
  const std::string why = owner_->OpenKeptDownload(*entry);
  if (!why.empty()) {
    ui::Application()->Modals().ShowMessage(why);
    return;
  }
  Hide();
}

void TForm9::Button2Click() {
  const files::KeptDownload* entry = Chosen();
  if (!entry) return;
  // Cancel is the answer that keeps the files.
  if (!ui::Application()->Modals().Confirm("このデータのファイルを削除します。よろしいですか？\n" +
                                           HistoryLine(*entry)))
    return;
  // The file is removed before List(), because List replaces entries_ and entry points into it.
  files::RemoveKeptDownload(*entry);
  List();
}

void TForm9::Button3Click() {
  Hide();
}

}  // namespace dorv::dialogs
