#pragma once
// The kept downloads: every download and burst, as soon as it is complete,
// goes into the user's data folder before anything can replace it, and stays
// there until the user removes it. One folder per logger (its USB serial
// number); in it, per download, three files named by the PC's time of the
// download, yyyymmdd-hhmmss:
//   .csv         the export (UTF-8, named columns; files/export_csv.h)
//   .json        the export's JSON: the logger, the figures, and when and how
//                the data came ("kept_at", "origin", "document")
//   -legacy.csv  the document as 保存 writes it (cp932), which the history
//                opens as the file load does
// The JSON is written last: a download whose JSON is there is kept whole.
#include <string>
#include <vector>

#include "base/civil_time.h"
#include "core/line_store.h"
#include "files/export_csv.h"
#include "link/recording.h"

namespace dorv::files {

struct KeptDownload {
  std::string json;      // the entry's JSON file
  std::string csv;       // the export beside it
  std::string document;  // the document as 保存 writes it
  std::string keptAt;    // "2025-01-02T09:30:15+09:00", the PC's time of keeping
  link::RecordingOrigin origin = link::RecordingOrigin::kDownload;
  link::RecordingLogger logger;  // as the JSON names it
  int records = 0;
  std::string firstTime, lastTime;  // ISO times of the first and last record
};

// The folder of a logger's downloads below the data folder: its USB serial
// number, else its model and unit number ("logger-10-03"); characters a file
// name cannot hold become "_".
std::string KeptFolderName(const link::RecordingLogger& logger);

// Keeps a download or burst: its document (the lines as 保存 writes them) and
// its recording, at the PC's local time `now`, below `dataDir` (made when
// missing). Throws core::Exception naming the file when it cannot be kept;
// what was written of it is removed again.
KeptDownload KeepDownload(const std::string& dataDir, const core::LineStore& document,
                          const link::Recording& recording, const base::CivilTime& now,
                          const UtcOffsetFn& offset = LocalUtcOffset);

// The entries kept below `dataDir`, the newest first; only those of the
// logger with USB serial number `serial` when one is given. A JSON that
// cannot be read, or whose files are gone, is left out.
std::vector<KeptDownload> ListKeptDownloads(const std::string& dataDir,
                                            const std::string& serial = "");

// Reads one entry's JSON (the paths of its files are beside it). Throws
// core::Exception when it is no kept download's JSON.
KeptDownload ReadKeptDownload(const std::string& jsonPath);

// Removes an entry's files, and its logger's folder when nothing is left in
// it. Throws core::Exception naming the file that could not be removed.
void RemoveKeptDownload(const KeptDownload& entry);

}  // namespace dorv::files
