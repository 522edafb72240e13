// dorv history: the downloads and bursts the programs kept on their own in
// the user's data folder (files/kept_downloads.h), the newest first, with
// the files to open: the export (CSV and JSON) and the document the
// window's history opens as the file load does.
#include <iostream>
#include <nlohmann/json.hpp>

#include "dialogs/history_window.h"
#include "files/kept_downloads.h"
#include "platform/user_dirs.h"
#include "tools/dorv_cli.h"

namespace dorv::cli {

namespace {

const char* OriginName(link::RecordingOrigin origin) {
  return origin == link::RecordingOrigin::kBurst ? "burst" : "download";
}

}  // namespace

int History(const Invocation& inv) {
  const std::string folder = platform::UserDataDir();
  if (folder.empty()) return Failure("no data folder: neither XDG_DATA_HOME nor HOME is set");
  const std::vector<files::KeptDownload> entries = files::ListKeptDownloads(folder, inv.serial);
  if (inv.json) {
    auto list = nlohmann::ordered_json::array();
    for (const files::KeptDownload& e : entries)
      list.push_back({{"kept_at", e.keptAt},
                      {"origin", OriginName(e.origin)},
                      {"serial", e.logger.usbSerial},
                      {"model", e.logger.model},
                      {"unit", e.logger.unitNumber},
                      {"record_interval", e.logger.interval},
                      {"records", e.records},
                      {"first_time", e.firstTime},
                      {"last_time", e.lastTime},
                      {"csv", e.csv},
                      {"json", e.json},
                      {"document", e.document}});
    std::cout << list.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) << "\n";
    return 0;
  }
  // One line per entry: the window's history line, then the export's path.
  for (const files::KeptDownload& e : entries)
    std::cout << dialogs::HistoryLine(e) << "\t" << e.csv << "\n";
  if (entries.empty())
    std::cerr << "dorv: nothing kept in " << folder
              << (inv.serial.empty() ? "" : " for " + inv.serial) << "\n";
  return 0;
}

}  // namespace dorv::cli
