// "dorv download --format export" against the window's エクスポート of the
// same logger.
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "e2e/e2e.h"

namespace dorv::testing {
namespace {

TEST_F(E2E, DownloadFormatExportIsTheWindowsExport) {
  // Seed 42 fixes the 500 records, so the window and the command line each read the same data from
  // the one logger on COM7.
  auto logger = StartLogger(7, {"--records", "500", "--seed", "42"});
  // Both processes get the same runtime directory and the same zone, with its daylight saving
  // rules, so any local time either one writes is worked out alike.
  const std::vector<std::string> env{"DORV_RUNTIME_DIR=" + dir.path,
                                     "TZ=CET-1CEST,M3.5.0,M10.5.0/3"};
  const std::string window = dir.path + "/window.csv", cli = dir.path + "/cli.csv";
  // The script connects, clicks Button30 and waits until Downloading is 0. It then gives the file
  // name as the answer before the click on Button53, whose dialog takes that name.
  auto r = RunProcess({BinDir() + "/dorv-script", "-"},
                      std::string(kConnected) + "click Form1.Button30\n" +
                          "until Form1.Downloading == 0 60000\n"
                          "answer " +
                          window + "\nclick Form1.Button53\n",
                      env, 120000);
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  r = RunProcess(
      {BinDir() + "/dorv", "download", "--port", "COM7", "-o", cli, "--format", "export"}, "", env,
      120000);
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  // Standard output is one line: the port, a tab, the file written, a tab, then the count of
  // records.
  EXPECT_EQ(r.out, "COM7\t" + cli + "\t500 records\n");
  const std::string a = FileBytes(window), b = FileBytes(cli);
  // At least 40 bytes a record, so an export with far fewer than 500 records fails here before the
  // comparison.
  EXPECT_GT(a.size(), 500u * 40);
  // The files are compared with == rather than EXPECT_EQ, so a mismatch prints a short note
  // instead of both files.
  EXPECT_TRUE(a == b) << "the files differ";
  // Each CSV of the export has a JSON beside it named after the CSV's stem: window.json for
  // window.csv, cli.json for cli.csv.
  auto ja = nlohmann::json::parse(FileBytes(dir.path + "/window.json"));
  auto jb = nlohmann::json::parse(FileBytes(dir.path + "/cli.json"));
  // The JSON names its CSV by file name alone. That is the one field expected to differ, so it is
  // erased from both before they are compared.
  EXPECT_EQ(jb["csv"], "cli.csv");
  ja.erase("csv");
  jb.erase("csv");
  EXPECT_EQ(ja, jb);

  // Another format is a usage error.
  r = RunProcess({BinDir() + "/dorv", "download", "--format", "xlsx"}, "", env, 60000);
  // Status 2 is a usage error.
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_NE(r.err.find("--format takes legacy or export, not \"xlsx\""), std::string::npos)
      << r.err;
}

// Three loggers read at once: each export names its own logger, and each
// download is kept in the data folder, where history finds it.
TEST_F(E2E, EachExportNamesItsLoggerAndEveryDownloadIsKept) {
  const std::vector<std::string> serials{"DORVA001", "DORVB002", "DORVC003"};
  std::vector<std::unique_ptr<BackgroundProcess>> loggers;
  // Loggers on COM21 to COM23 hold 100, 200 and 300 records, so each history entry's count must
  // match its serial's index.
  for (int k = 0; k < 3; ++k)
    loggers.push_back(
        StartLogger(21 + k, {"--records", std::to_string(100 * (k + 1)), "--serial", serials[k]}));
  const std::string data = dir.path + "/data", out = dir.path + "/out";
  ASSERT_EQ(mkdir(out.c_str(), 0700), 0);
  // XDG_DATA_HOME puts the data folder, where each download is kept, inside the test directory.
  std::vector<std::string> env{"DORV_RUNTIME_DIR=" + dir.path, "XDG_DATA_HOME=" + data};
  auto r = RunProcess({BinDir() + "/dorv", "download", "--all", "-o", out, "--format", "export"},
                      "", env, 120000);
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  int exports = 0;
  for (auto& e : std::filesystem::directory_iterator(out)) {
    const std::string name = e.path().filename().string();
    if (e.path().extension() != ".json") continue;
    const auto j = nlohmann::json::parse(FileBytes(e.path().string()));
    // The first eight characters of the file name are the serial, since every serial here is eight
    // characters long.
    EXPECT_EQ(j["logger"]["usb_serial_number"], name.substr(0, 8)) << name;
    ++exports;
  }
  EXPECT_EQ(exports, 3);

  // Kept: one folder per logger, and history lists them, the newest first.
  r = RunProcess({BinDir() + "/dorv", "history", "--json"}, "", env, 60000);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const auto all = nlohmann::json::parse(r.out);
  ASSERT_EQ(all.size(), 3u) << r.out;
  for (const auto& e : all) {
    const std::string serial = e["serial"];
    // k is the serial's index in serials, or 3 when it is none of them, which the assertion below
    // stops on.
    const int k =
        static_cast<int>(std::find(serials.begin(), serials.end(), serial) - serials.begin());
    ASSERT_LT(k, 3) << serial;
    EXPECT_EQ(e["records"], 100 * (k + 1));
    EXPECT_EQ(e["origin"], "download");
    const std::string csv = e["csv"];
    EXPECT_EQ(csv.rfind(data + "/dorv/" + serial + "/", 0), 0u) << csv;
    EXPECT_GT(FileBytes(e["document"]).size(), 100u * 40);
    const auto kept = nlohmann::json::parse(FileBytes(e["json"]));
    EXPECT_EQ(kept["logger"]["usb_serial_number"], serial);
  }
  r = RunProcess({BinDir() + "/dorv", "history", "--serial", "DORVB002"}, "", env, 60000);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 1) << r.out;
  EXPECT_NE(r.out.find("DORVB002"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("200件"), std::string::npos) << r.out;

  // The window's history (履歴) lists the same three, newest first; 開く
  // loads the chosen one as the file load does, and 削除 removes its files
  // only when the user says yes. No logger is found by this window.
  const std::string quiet = dir.path + "/quiet";
  ASSERT_EQ(mkdir(quiet.c_str(), 0700), 0);
  // all[0] is the newest, since history lists it first; 開く must load its document, so the memo's
  // line count must equal the document's.
  const std::string document = all[0]["document"];
  const std::string newest = FileBytes(document);
  const auto documentLines = std::count(newest.begin(), newest.end(), '\n');
  // Row 0 is that newest entry. 削除 answered cancel keeps three entries; answered ok, it leaves
  // two.
  r = RunProcess({BinDir() + "/dorv-script", "-"},
                 "click Form1.Button54\n"
                 "expect Form9.Visible == true\n"
                 "expect Form9.ListBox1.Items.Count == 3\n"
                 "select Form9.ListBox1 0\n"
                 "click Form9.Button1\n"
                 "expect Form9.Visible == false\n"
                 "expect Form1.Memo1.Lines.Count == " +
                     std::to_string(documentLines) +
                     "\n"
                     "click Form1.Button54\n"
                     "select Form9.ListBox1 0\n"
                     "answer cancel\n"
                     "click Form9.Button2\n"
                     "expect Form9.ListBox1.Items.Count == 3\n"
                     "answer ok\n"
                     "click Form9.Button2\n"
                     "expect Form9.ListBox1.Items.Count == 2\n",
                 {"DORV_RUNTIME_DIR=" + quiet, "XDG_DATA_HOME=" + data}, 120000);
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  // The deleted entry's document and CSV are gone, while the next entry's document stays.
  EXPECT_FALSE(std::filesystem::exists(document));
  EXPECT_FALSE(std::filesystem::exists(std::string(all[0]["csv"])));
  EXPECT_TRUE(std::filesystem::exists(std::string(all[1]["document"])));
}

}  // namespace
}  // namespace dorv::testing
