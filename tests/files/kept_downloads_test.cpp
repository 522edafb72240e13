// The downloads kept on their own in the user's data folder: written whole
// or not at all, listed the newest first, one logger or all, and removed
// only when asked.
#include "files/kept_downloads.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <thread>

#include "common/process.h"
#include "core/exceptions.h"
#include "files/csv_file.h"
#include "link/recording_reader.h"
#include "platform/file_io.h"

namespace dorv::testing {
namespace {

long Jst(int, int, int, int, int, int) {
  return 9 * 3600;
}

const std::vector<std::string> kDocument{
    "Start Year=2024 @1G=10", "date time,x(G),y(G),z(G),temperature(C)",
    "2024/12/31 23:59:59.000,  1, -1, 10, 23.0", "2025/01/01 00:00:00.000,  2,  0, 10, 22.5"};

link::Recording Downloaded(const std::string& serial) {
  link::Recording r = link::ReadRecording(kDocument, 10);
  r.origin = link::RecordingOrigin::kDownload;
  r.logger.usbSerial = serial;
  r.logger.model = "10";
  r.logger.unitNumber = "03";
  r.logger.interval = "1sec";
  return r;
}

core::LineStore Lines() {
  core::LineStore lines;
  for (const std::string& l : kDocument) lines.PushBack(l);
  return lines;
}

TEST(KeptDownloads, KeptListedByLoggerAndRemoved) {
  TempDir dir;
  const std::string data = dir.path + "/data/dorv";
  const base::CivilTime t1{2025, 1, 2, 9, 30, 15, 0}, t2{2025, 1, 3, 8, 0, 0, 0};
  const auto a = files::KeepDownload(data, Lines(), Downloaded("DORVA001"), t1, Jst);
  const auto b = files::KeepDownload(data, Lines(), Downloaded("DORVB002"), t2, Jst);
  // Two within one second keep apart.
  const auto a2 = files::KeepDownload(data, Lines(), Downloaded("DORVA001"), t1, Jst);
  EXPECT_EQ(a.json, data + "/DORVA001/20250102-093015.json");
  EXPECT_EQ(a2.json, data + "/DORVA001/20250102-093015-2.json");
  EXPECT_EQ(a.keptAt, "2025-01-02T09:30:15+09:00");
  EXPECT_EQ(a.records, 2);
  // The document is kept as 保存 writes it: it loads back line for line.
  EXPECT_EQ(files::LoadLines(a.document), kDocument);
  EXPECT_EQ(files::ReadKeptDownload(a.json).logger.usbSerial, "DORVA001");

  auto all = files::ListKeptDownloads(data);
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(all[0].json, b.json);  // the newest first
  EXPECT_EQ(all[0].logger.model, "10");
  EXPECT_EQ(all[0].logger.interval, "1sec");
  EXPECT_EQ(files::ListKeptDownloads(data, "DORVA001").size(), 2u);
  EXPECT_TRUE(files::ListKeptDownloads(data, "DORVX999").empty());

  // A stray file and a JSON of another kind are not listed.
  files::SaveLines(data + "/DORVA001/notes.json", {"{\"a\": 1}"});
  files::SaveLines(data + "/stray.txt", {"x"});
  EXPECT_EQ(files::ListKeptDownloads(data).size(), 3u);

  files::RemoveKeptDownload(b);
  EXPECT_EQ(files::ListKeptDownloads(data).size(), 2u);
  struct stat st {};
  EXPECT_NE(stat((data + "/DORVB002").c_str(), &st), 0);  // its empty folder too
  EXPECT_EQ(stat(a.csv.c_str(), &st), 0);
}

TEST(KeptDownloads, KeepsAtOnceInOneFolderNeverWriteOverEachOther) {
  TempDir dir;
  const std::string data = dir.path + "/data/dorv";
  const base::CivilTime t{2025, 1, 2, 9, 30, 15, 0};
  // Another process's keep of this second has written its document, not
  // yet its JSON: its name is taken all the same, and its file stays.
  const std::string other = data + "/DORVA001/20250102-093015-legacy.csv";
  ASSERT_EQ(platform::MakeFolders(data + "/DORVA001"), "");
  files::SaveLines(other, {"another keep"});
  const auto a = files::KeepDownload(data, Lines(), Downloaded("DORVA001"), t, Jst);
  EXPECT_EQ(a.json, data + "/DORVA001/20250102-093015-2.json");
  EXPECT_EQ(files::LoadLines(other), std::vector<std::string>{"another keep"});

  // Eight keeps at once, as the processes of download --all make them for
  // loggers whose converters share a serial number: eight entries, whole.
  std::vector<std::thread> keeps;
  for (int i = 0; i < 8; ++i)
    keeps.emplace_back([&] { files::KeepDownload(data, Lines(), Downloaded("DORVB002"), t, Jst); });
  for (auto& k : keeps) k.join();
  const auto kept = files::ListKeptDownloads(data, "DORVB002");
  ASSERT_EQ(kept.size(), 8u);
  for (const auto& e : kept) EXPECT_EQ(files::LoadLines(e.document), kDocument) << e.json;
}

TEST(KeptDownloads, AFolderThatCannotBeMadeKeepsNothingAndSaysWhere) {
  TempDir dir;
  const std::string blocked = dir.path + "/file";
  files::SaveLines(blocked, {"x"});
  try {
    files::KeepDownload(blocked + "/dorv", Lines(), Downloaded("DORVA001"),
                        {2025, 1, 2, 9, 30, 15, 0}, Jst);
    FAIL() << "kept";
  } catch (const core::Exception& e) {
    EXPECT_NE(std::string(e.what()).find(blocked), std::string::npos) << e.what();
  }
  EXPECT_THROW(files::KeepDownload("", Lines(), Downloaded("A"), {2025, 1, 2, 0, 0, 0, 0}, Jst),
               core::Exception);
}

TEST(KeptDownloads, FolderNames) {
  link::RecordingLogger logger;
  logger.model = "10";
  logger.unitNumber = "03";
  EXPECT_EQ(files::KeptFolderName(logger), "logger-10-03");
  logger.usbSerial = "DORV/../x";
  EXPECT_EQ(files::KeptFolderName(logger), "DORV____x");
}

}  // namespace
}  // namespace dorv::testing
