// Downloading the recorded data into the document, saving and loading it as
// CSV, and handing it to the graph window.
#include <algorithm>
#include <cstdint>

#include "app/main_window.h"
#include "base/civil_time.h"
#include "core/text.h"
#include "files/csv_file.h"
#include "link/recording_reader.h"
#include "platform/shell.h"
#include "platform/user_dirs.h"
#include "serial/serial_port.h"
#include "ui/application.h"
#include "viewer/graph_window.h"

namespace dorv::app {

namespace {
const char* const kHeaderA = "date time,x(G),y(G),z(G),temperature(C)";
const char* const kHeaderB = "Date,Xaxis,Yaxis,Zaxis,Temp";
const char* const kIrregularLine = "//↓Irregular Record //";
}  // namespace

void TForm1::StartDownload(const char* command, bool withDivisor, const char* header2, int height,
                           bool setSource) {
  if (!ReadyOrSay()) return;
  // The records are dated from the logger's year: never from a year it did
  // not give (the display's value before any status answer came).
  if (!Session.Status().reported) {
    ui::Application()->Modals().ShowMessage(
        "データ取得できません: ロガーの状態 (記録の年) をまだ読めていません。"
        "しばらくしてからもう一度押してください");
    return;
  }
  Timer1->SetInterval(0);
  Memo1->Clear();
  Memo1->Hide();
  ProgressBar1->Show();
  DownloadStart = ui::Application()->Now();
  DownloadStartTick = core::EventLoop::Clock::now();
  std::string header1 = "Start Year=" + Label15->Caption();
  if (withDivisor) header1 += " @1G=" + std::to_string(ThresholdDivisor);
  Memo1->Add(core::Utf8ToCp932(header1));
  Memo1->Add(header2);
  LineBuf.Clear();
  LineLen = 0;
  SavedHeight = Height();
  if (height > 0) SetHeight(height);
  if (setSource) DataSourceName = ComboBox5->Text() + Label18->Caption();
  documentOrigin_ = link::RecordingOrigin::kDownload;
  // The logger the records come from, as it is now: whatever is connected
  // when the data is exported or reported later is another matter.
  DocumentLogger = link::RecordingLoggerOf(Session.Status());
  SerialPort1->SetOpen(true);
  FlushInput();
  Send(command);
  Downloading = 1;
  DataCount = 0;
  DroppedRecords = 0;
}

void TForm1::Button30Click() {
  StartDownload("D", true, kHeaderA, ProgressBar1->Top() + 45, true);
}
void TForm1::Button47Click() {
  StartDownload("C", true, kHeaderA, 160, true);
}
void TForm1::Button3Click() {
  StartDownload("G", false, kHeaderA, 160, false);
}
void TForm1::Button28Click() {
  StartDownload("G", false, kHeaderB, 0, false);
}

void TForm1::CompleteDownload() {
  Downloading = 0;
  // The year the logger reported; a caption that is not a number gives 0
  // rather than losing the download to a conversion error.
  DecodeYear = core::StrToIntDef(Label15->Caption(), 0);
  Decode = link::RecordDecodeState{};
  const std::string marker = core::Utf8ToCp932(kIrregularLine);
  int count = DataCount < kRecordCapacity ? DataCount : kRecordCapacity;
  Memo1->BeginUpdate();
  for (int i = 0; i < count; ++i) {
    // A line never received is an empty one.
    const size_t k = static_cast<size_t>(i);
    LineBuf.Set(k < RecordLines.size() ? std::string_view(RecordLines[k]) : std::string_view());
    // The received line is needed no more once decoded: the document holds
    // the record now.
    if (k < RecordLines.size()) std::string().swap(RecordLines[k]);
    bool irregular = link::DecodeRecord(LineBuf, DecodeYear, HasMillisDigit, Decode);
    if (irregular) Memo1->Add(marker);
    Memo1->Add(LineBuf.Str());
    // The count is the logger's and may be the largest int: reckoned wider.
    long long p = static_cast<long long>(DataCount) + 2 - i;
    if (p % 100 == 0)
      ProgressBar1->SetPosition(static_cast<int>(std::min<long long>(p, INT32_MAX)));
  }
  // The received lines are all decoded: their blocks go, and the document,
  // grown a line at a time, keeps no room beyond its lines.
  std::vector<std::string>().swap(RecordLines);
  Memo1->ShrinkToFit();
  Memo1->EndUpdate();
  RecordCount = count;
  // Kept before anything (a box, the next click) can replace it.
  KeepDocument();
  platform::ReleaseFreedMemory();  // the received lines' blocks, the keeping's
  auto& modals = ui::Application()->Modals();
  if (Decode.IrregularSeen == 1) modals.ShowMessage("時間不整合");
  if (DroppedRecords > 0)
    modals.ShowMessage(core::Format("データ数不具合: %d件を超える%d件は取り込めません",
                                    kRecordCapacity, DroppedRecords));
  ProgressBar1->Hide();
  DownloadElapsed =
      std::chrono::duration<double>(core::EventLoop::Clock::now() - DownloadStartTick).count() /
      86400.0;
  auto elapsed = core::DecodeDateTime(DownloadElapsed);
  Label33->SetCaption(
      core::Format("%drec %dsec", RecordCount, elapsed.minute * 60 + elapsed.second));
  SetHeight(SavedHeight);
  Memo1->Show();
  PrepareGraphWhenIdle();
}

void TForm1::Button6Click() {
  SaveDialog1->Options = ui::ofOverwritePrompt;
  SaveDialog1->FileName = "DORV" + Label18->Caption();
  SaveDialog1->Filter = "CSV files (*.csv)|*.CSV";
  if (!SaveDialog1->Execute()) return;
  files::SaveLines(files::CsvSaveName(SaveDialog1->FileName), Memo1->Lines());
}

void TForm1::Button27Click() {
  SaveDialog1->Options |= ui::ofOverwritePrompt;
  SaveDialog1->FileName = "Config-dorv" + Label18->Caption() + ".txt";
  // Its own filter, rather than whatever the last save used.
  SaveDialog1->Filter = "Text files (*.txt)|*.TXT|All files (*.*)|*.*";
  if (!SaveDialog1->Execute()) return;
  files::SaveLines(SaveDialog1->FileName, Memo1->Lines());
}

void TForm1::Button11Click() {
  OpenDialog1->Options = ui::ofFileMustExist;
  OpenDialog1->Filter = "text|*.csv";
  OpenDialog1->DefaultExt = "csv";
  bool accepted = OpenDialog1->Execute();
  DataSourceName = OpenDialog1->FileName;
  if (!accepted) return;
  // Read first: a failed load leaves the document as it was.
  Memo1->SetLines(files::LoadLines(OpenDialog1->FileName));
  documentOrigin_ = link::RecordingOrigin::kFile;
  // A saved document names no logger.
  DocumentLogger = {};
  PrepareGraphWhenIdle();
}

void TForm1::Button54Click() {
  if (history_) history_->Show();
}

bool TForm1::DocumentInUse() const {
  return Downloading == 1 || Monitoring == 1 || FastRowIndex > 0 || FirmwareUpdating == 1;
}

std::string TForm1::OpenKeptDownload(const files::KeptDownload& entry) {
  if (DocumentInUse())
    return "データの取得中や書き換え中は開けません: 終わってからもう一度開いてください";
  // As the file load: read first, so that a failed load leaves the document
  // as it was; the data's logger is the one its record names.
  Memo1->SetLines(files::LoadLines(entry.document));
  DataSourceName = entry.document;
  documentOrigin_ = link::RecordingOrigin::kFile;
  DocumentLogger = entry.logger;
  LabelKept->SetCaption("履歴から開きました: " + platform::ShownPath(entry.document));
  PrepareGraphWhenIdle();
  return "";
}

void TForm1::KeepDocument() {
  const core::DateTimeParts now = core::DecodeDateTime(ui::Application()->Now());
  const base::CivilTime at{now.year, now.month, now.day, now.hour, now.minute, now.second, 0};
  const link::Recording recording = DocumentRecording();
  // A download or burst that brought no record has nothing to keep.
  if (recording.samples.empty()) return;
  try {
    const files::KeptDownload kept =
        files::KeepDownload(platform::UserDataDir(), Memo1->Lines(), recording, at);
    LabelKept->SetCaption("自動保存: " + platform::ShownPath(kept.csv));
  } catch (const std::exception& e) {
    // The data is still in the window: the user can save it by hand.
    LabelKept->SetCaption(e.what());
    ui::Application()->Modals().ShowMessage(std::string(e.what()) +
                                            " (「保存」で保存してください)");
  }
}

link::Recording TForm1::DocumentRecording() const {
  link::Recording r = link::ReadRecording(Memo1->Lines(), ThresholdDivisor);
  r.origin = documentOrigin_;
  r.source = DataSourceName;
  r.logger = DocumentLogger;
  sampleCount_ = {Memo1->Replacements(), Memo1->Count(), static_cast<int>(r.samples.size())};
  return r;
}

int TForm1::DocumentSampleCount() const {
  // A document with lines replaced, removed or added since is another one;
  // the counts per G the reading takes do not change which lines are samples.
  if (sampleCount_.replacements != Memo1->Replacements() || sampleCount_.lines != Memo1->Count())
    DocumentRecording();
  return sampleCount_.samples;
}

void TForm1::PrepareGraphWhenIdle() {
  if (!viewer::Form2 || !viewer::Form2->HasWindow()) return;
  auto* loop = core::EventLoop::Current();
  if (!loop) return;
  loop->PostIdle([] {
    // The document is read as it is then: a later change is told by the
    // graph button, which reads it again.
    if (!Form1 || !viewer::Form2 || Form1->DocumentInUse()) return;
    viewer::Form2->PrepareGraph(std::min(Form1->Memo1->Count(), viewer::kHandOverLines),
                                Form1->GraphCountsPerG());
  });
}

int TForm1::GraphCountsPerG() const {
  if (Memo1->Count() == 0) return ThresholdDivisor;
  // The counts per G from the header's "@1G=" (a burst header has it too far
  // along and keeps the divisor); 0 is no divisor and is refused.
  const link::DocumentHead head = link::ReadDocumentHead(Memo1->Lines()[0]);
  if (head.countsPerG && head.countsPerGAt < 20 && *head.countsPerG > 0) return *head.countsPerG;
  return ThresholdDivisor;
}

void TForm1::Button12Click() {
  // A document that is no data (an empty or a binary file loaded) is said,
  // rather than the button doing nothing.
  if (Memo1->Count() == 0) {
    ui::Application()->Modals().ShowMessage("グラフにできるデータがありません: 文書が空です");
    return;
  }
  if (Memo1->Line(0).rfind("Start", 0) != 0) {
    ui::Application()->Modals().ShowMessage(
        "グラフにできるデータがありません: 1行目が \"Start\" で始まっていません");
    return;
  }
  ThresholdDivisor = GraphCountsPerG();
  // The whole document up to what the graph's store holds; the graph reads
  // the lines straight from the document and says when it had to leave
  // some out.
  RecordCount = std::min(Memo1->Count(), viewer::kHandOverLines);
  viewer::Form2->Close();
  viewer::Form2->SetBounds(viewer::Form2->Left(), viewer::Form2->Top(), viewer::kGraphWindowWidth,
                           viewer::kGraphWindowHeight);
  viewer::Form2->Show();
}

}  // namespace dorv::app
