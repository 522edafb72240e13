#include "files/kept_downloads.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "core/exceptions.h"
#include "core/text.h"
#include "files/csv_file.h"
#include "link/logger_status.h"
#include "platform/file_io.h"
#include "platform/user_dirs.h"

namespace dorv::files {

namespace {

using nlohmann::ordered_json;

constexpr const char* kLegacySuffix = "-legacy.csv";
// Names tried for the downloads kept within one second.
constexpr int kMaxNamesASecond = 1000;

const char* OriginName(link::RecordingOrigin origin) {
  switch (origin) {
    case link::RecordingOrigin::kDownload:
      return "download";
    case link::RecordingOrigin::kBurst:
      return "burst";
    case link::RecordingOrigin::kFile:
      break;
  }
  return "file";
}

link::RecordingOrigin OriginOf(const std::string& name) {
  if (name == "download") return link::RecordingOrigin::kDownload;
  if (name == "burst") return link::RecordingOrigin::kBurst;
  return link::RecordingOrigin::kFile;
}

std::string Stamp(const base::CivilTime& t) {
  return core::Format("%04d%02d%02d-%02d%02d%02d", t.year, t.month, t.day, t.hour, t.minute,
                      t.second);
}

std::string Text(const ordered_json& j, const char* key) {
  const auto it = j.find(key);
  return it != j.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// What a folder of the data folder holds: the path without its last name.
std::string FolderOf(const std::string& path) {
  const size_t cut = path.size() - FileNameOf(path).size();
  return cut > 0 ? path.substr(0, cut - 1) : std::string();
}

}  // namespace

std::string KeptFolderName(const link::RecordingLogger& logger) {
  std::string name = logger.usbSerial;
  if (name.empty()) name = "logger-" + logger.model + "-" + logger.unitNumber;
  for (char& c : name) {
    const bool plain = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                       c == '-' || c == '_';
    if (!plain) c = '_';
  }
  return name;
}

KeptDownload KeepDownload(const std::string& dataDir, const core::LineStore& document,
                          const link::Recording& recording, const base::CivilTime& now,
                          const UtcOffsetFn& offset) {
  if (dataDir.empty())
    throw core::Exception("自動保存できません: ユーザーのデータフォルダーがわかりません");
  const std::string folder = platform::JoinPath(dataDir, KeptFolderName(recording.logger));
  if (std::string why = platform::MakeFolders(folder); !why.empty())
    throw core::Exception("自動保存できません: " + folder + ": " + why);
  KeptDownload entry;
  entry.keptAt =
      core::Format("%04d-%02d-%02dT%02d:%02d:%02d", now.year, now.month, now.day, now.hour,
                   now.minute, now.second) +
      FormatUtcOffset(offset(now.year, now.month, now.day, now.hour, now.minute, now.second));
  entry.origin = recording.origin;
  entry.logger = recording.logger;
  // The document, the export and the JSON that lists them, the JSON last:
  // an entry is listed only once it is whole.
  std::vector<platform::FileText> files(3);
  std::string failure;  // why the files could not be written
  try {
    ExportSummary summary;
    files[0].text = JoinLines(document);
    files[1].text = ExportCsvText(recording, offset, summary);
    entry.records = summary.records;
    entry.firstTime = summary.firstTime;
    entry.lastTime = summary.lastTime;
    // A name not taken yet: two downloads within one second get "-2", "-3".
    // The three files take their names together and replace nothing that
    // is there, decided as each takes its name, so that downloads kept at
    // once in one folder (two processes of download --all, loggers whose
    // converters share a serial number) never write over each other: the
    // one that finds its name taken meanwhile takes the next.
    std::vector<std::string> taken = platform::FolderEntries(folder);
    for (int k = 1;; ++k) {
      const std::string base = k == 1 ? Stamp(now) : Stamp(now) + "-" + std::to_string(k);
      const auto isTaken = [&base](const std::vector<std::string>& names) {
        for (const char* suffix : {".json", ".csv", kLegacySuffix})
          if (std::find(names.begin(), names.end(), base + suffix) != names.end()) return true;
        return false;
      };
      if (isTaken(taken)) continue;
      entry.json = platform::JoinPath(folder, base + ".json");
      entry.csv = platform::JoinPath(folder, base + ".csv");
      entry.document = platform::JoinPath(folder, base + kLegacySuffix);
      ordered_json j =
          ordered_json::parse(ExportJsonText(recording, summary, FileNameOf(entry.csv)));
      j["origin"] = OriginName(recording.origin);
      j["kept_at"] = entry.keptAt;
      j["document"] = FileNameOf(entry.document);
      files[0].path = entry.document;
      files[1].path = entry.csv;
      files[2] = {entry.json, JoinLines(SplitLines(j.dump(2)))};
      // Every file new, or none: nothing half-kept stays.
      const std::string why = platform::WriteFilesTogether(files, false);
      if (why.empty()) break;
      taken = platform::FolderEntries(folder);
      if (!isTaken(taken) || k >= kMaxNamesASecond) {
        failure = "保存できません: " + why;
        break;
      }
    }
  } catch (const std::exception& e) {
    failure = e.what();
  }
  if (!failure.empty()) throw core::Exception("自動保存できません: " + failure);
  return entry;
}

KeptDownload ReadKeptDownload(const std::string& jsonPath) {
  std::string text;
  for (const std::string& line : LoadLines(jsonPath)) text += line + "\n";
  const ordered_json j = ordered_json::parse(text, nullptr, false);
  if (!j.is_object() || !j.contains("kept_at") || !j.contains("logger") || !j["logger"].is_object())
    throw core::Exception("読み込めません: " + jsonPath + ": 自動保存の記録ではありません");
  KeptDownload entry;
  const std::string folder = FolderOf(jsonPath);
  entry.json = jsonPath;
  entry.csv = platform::JoinPath(folder, FileNameOf(Text(j, "csv")));
  entry.document = platform::JoinPath(folder, FileNameOf(Text(j, "document")));
  entry.keptAt = Text(j, "kept_at");
  entry.origin = OriginOf(Text(j, "origin"));
  const ordered_json& logger = j["logger"];
  entry.logger.model = Text(logger, "model");
  entry.logger.unitNumber = Text(logger, "unit_number");
  entry.logger.usbSerial = Text(logger, "usb_serial_number");
  entry.logger.interval = Text(logger, "record_interval");
  entry.logger.threshold = Text(logger, "threshold");
  if (const auto g = j.find("counts_per_g"); g != j.end() && g->is_number_integer())
    entry.logger.thresholdG = link::ThresholdInG(entry.logger.threshold, g->get<int>());
  if (const auto n = j.find("records"); n != j.end() && n->is_number_integer())
    entry.records = n->get<int>();
  entry.firstTime = Text(j, "first_time");
  entry.lastTime = Text(j, "last_time");
  return entry;
}

std::vector<KeptDownload> ListKeptDownloads(const std::string& dataDir, const std::string& serial) {
  std::vector<KeptDownload> entries;
  if (dataDir.empty()) return entries;
  for (const std::string& folderName : platform::FolderEntries(dataDir)) {
    const std::string folder = platform::JoinPath(dataDir, folderName);
    const std::vector<std::string> names = platform::FolderEntries(folder);
    for (const std::string& name : names) {
      if (name.size() < 6 || name.compare(name.size() - 5, 5, ".json") != 0) continue;
      try {
        KeptDownload entry = ReadKeptDownload(platform::JoinPath(folder, name));
        if (!serial.empty() && entry.logger.usbSerial != serial) continue;
        // An entry whose document is gone can no longer be opened.
        if (std::find(names.begin(), names.end(), FileNameOf(entry.document)) == names.end())
          continue;
        entries.push_back(std::move(entry));
      } catch (const std::exception&) {
        // Not one of ours, or unreadable: not listed.
      }
    }
  }
  // Newest first by the time of keeping, then by name (two within a second).
  std::sort(entries.begin(), entries.end(), [](const KeptDownload& a, const KeptDownload& b) {
    return std::tie(a.keptAt, a.json) > std::tie(b.keptAt, b.json);
  });
  return entries;
}

void RemoveKeptDownload(const KeptDownload& entry) {
  const std::string folder = FolderOf(entry.json);
  for (const std::string* path : {&entry.document, &entry.csv, &entry.json}) {
    const std::string why = platform::RemovePath(*path);
    // A file already gone is as good as removed.
    const std::vector<std::string> left = platform::FolderEntries(folder);
    if (!why.empty() && std::find(left.begin(), left.end(), FileNameOf(*path)) != left.end())
      throw core::Exception("削除できません: " + *path + ": " + why);
  }
  if (!folder.empty() && platform::FolderEntries(folder).empty()) platform::RemovePath(folder);
}

}  // namespace dorv::files
