// dorv analyze, report and info --clock end to end: recordings downloaded
// from the simulated logger are analysed as text, as JSON and as a summary,
// and drawn as a trip report whose text (pdftotext) says what the JSON says.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>

#include "analysis/number_text.h"
#include "e2e/e2e.h"

namespace dorv::testing {
namespace {

using nlohmann::json;

// Writes in binary mode so the "\r\n" line ends of a test file reach the disk as given; the
// temporary stream is closed at the end of the statement, so the file is complete before any later
// process reads it.
void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// Collects only the top-level keys into a set, so the comparisons below ignore key order and never
// look at nested values.
std::set<std::string> Keys(const json& j) {
  std::set<std::string> keys;
  for (auto& [k, v] : j.items()) keys.insert(k);
  return keys;
}

// Every dorv run in these tests gets TZ=JST-9, which is why the first record's time must end in
// "+09:00" further down.
class Analyze : public E2E {
 public:
  // Copies the fixture's environment and appends the zone; the fixture's own Env() is left
  // unchanged for the info --clock run.
  std::vector<std::string> TzEnv() const {
    auto env = Env();
    env.push_back("TZ=JST-9");
    return env;
  }
  // Puts the dorv binary in front of the arguments and runs it with empty standard input under the
  // zoned environment.
  ProcessResult Dorv(std::vector<std::string> args) {
    args.insert(args.begin(), BinDir() + "/dorv");
    return RunProcess(args, "", TzEnv(), 120000);
  }
  // "-" sends the text of the PDF to standard output. A failed conversion is recorded, but its
  // output is still returned, so the searches that follow fail with their own messages.
  std::string PdfText(const std::string& pdf) {
    auto r = RunProcess({"pdftotext", "-layout", pdf, "-"}, "", TzEnv(), 60000);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return r.out;
  }
};

// One simulated logger serves every step: the same 1500 records are downloaded as a recording and
// as an export, and five bursts are downloaded. Then come analysis, reports, a folder summary and
// the clock check.
TEST_F(Analyze, DownloadedRecordingsAnalysedReportedAndSummed) {
  // Port 7 here is the "COM7" that every download below names.
  auto logger = StartLogger(7, {"--records", "1500", "--seed", "42"});
  const std::string rec = dir.path + "/rec.csv", exp = dir.path + "/exp.csv",
                    burst = dir.path + "/burst.csv";
  ASSERT_EQ(Dorv({"download", "--port", "COM7", "-o", rec}).exitCode, 0);
  ASSERT_EQ(Dorv({"download", "--port", "COM7", "-o", exp, "--format", "export"}).exitCode, 0);
  auto r = Dorv({"burst", "5", "--port", "COM7", "-o", burst});
  ASSERT_EQ(r.exitCode, 0) << r.err;

  // One file: one object with exactly the documented keys.
  r = Dorv({"analyze", rec, "--json", "--temperature", "-2:25"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  // A parse error throws, which fails the test when analyze writes anything other than JSON.
  const json a = json::parse(r.out);
  ASSERT_TRUE(a.is_object());
  EXPECT_EQ(Keys(a), (std::set<std::string>{"records", "first_time", "last_time", "counts_per_g",
                                            "shock", "temperature", "verdict"}));
  EXPECT_EQ(a["records"], 1500);
  EXPECT_EQ(Keys(a["shock"]),
            (std::set<std::string>{"threshold_g", "gap_s", "peak_g", "events", "histogram"}));
  ASSERT_FALSE(a["shock"]["events"].empty());
  EXPECT_EQ(Keys(a["shock"]["events"][0]),
            (std::set<std::string>{"start", "end", "records", "peak_g", "peak_time", "x_g", "y_g",
                                   "z_g"}));
  EXPECT_EQ(Keys(a["shock"]["histogram"][0]), (std::set<std::string>{"from_g", "to_g", "count"}));
  EXPECT_EQ(Keys(a["temperature"]),
            (std::set<std::string>{"min_c", "max_c", "mean_c", "mkt_c", "activation_energy_kj_mol",
                                   "excursions"}));
  ASSERT_FALSE(a["temperature"]["excursions"].empty());
  EXPECT_EQ(Keys(a["temperature"]["excursions"][0]),
            (std::set<std::string>{"start", "end", "duration_s", "extreme_c", "kind"}));
  EXPECT_EQ(Keys(a["verdict"]), (std::set<std::string>{"pass", "reasons"}));
  EXPECT_TRUE(a["verdict"]["pass"].is_null());
  // Everything after the 23rd character must be exactly the offset that TZ=JST-9 gives.
  EXPECT_EQ(a["first_time"].get<std::string>().substr(23), "+09:00");

  // The export of the same records says the same; a burst adds its keys.
  r = Dorv({"analyze", exp, burst, "--json", "--temperature", "-2:25"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const json list = json::parse(r.out);
  ASSERT_TRUE(list.is_array());
  ASSERT_EQ(list.size(), 2u);
  // The export must give the same shock and temperature results as the recording, so the file
  // format does not change the analysis.
  EXPECT_EQ(list[0]["shock"], a["shock"]);
  EXPECT_EQ(list[0]["temperature"], a["temperature"]);
  const json& b = list[1];
  EXPECT_EQ(Keys(b["psd"]), (std::set<std::string>{"x", "y", "z"}));
  EXPECT_EQ(Keys(b["psd"]["z"]), (std::set<std::string>{"frequency_hz", "g2_per_hz", "grms"}));
  EXPECT_TRUE(b["free_falls"].is_array());

  // The text names the file; limits judge the verdict.
  const std::string limits = dir.path + "/limits.json";
  WriteFile(limits, "{\"max_shock_g\": 3, \"max_temperature_c\": 40}");
  r = Dorv({"analyze", rec, "--limits", limits});
  // A FAIL verdict is a finished analysis, so the exit status stays 0.
  EXPECT_EQ(r.exitCode, 0) << r.err;  // a failed verdict is still an analysis
  EXPECT_NE(r.out.find("file: " + rec), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("verdict: FAIL"), std::string::npos) << r.out;

  // The report says what the JSON says.
  const std::string pdf = dir.path + "/report.pdf";
  r = Dorv({"report", rec, "-o", pdf, "--limits", limits, "--temperature", "-2:25"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  std::string text = PdfText(pdf);
  // Each expected phrase is built from the JSON values through NumberText, so the PDF and the JSON
  // must print the same numbers. For example, the MKT is rounded to two digits in both.
  for (const std::string& expected :
       {std::string("Verdict: FAIL"), "File: " + rec,
        "Records: 1500, " + a["first_time"].get<std::string>().substr(0, 10),
        std::to_string(a["shock"]["events"].size()) + " events, peak " +
            analysis::NumberText(a["shock"]["peak_g"].get<double>()) + " G",
        "MKT " + analysis::NumberText(a["temperature"]["mkt_c"].get<double>(), 2) + " C",
        std::to_string(a["temperature"]["excursions"].size()) + " excursions",
        std::string("The whole recording")})
    EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n" << text;
  // A plain recording has no spectrum page, while the burst report below must show the Grms of its
  // x axis.
  EXPECT_EQ(text.find("Power spectral density"), std::string::npos);
  r = Dorv({"report", burst, "-o", pdf});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  text = PdfText(pdf);
  EXPECT_NE(text.find("Verdict: no limits given"), std::string::npos) << text;
  EXPECT_NE(text.find("Grms: x " + analysis::NumberText(b["psd"]["x"]["grms"].get<double>())),
            std::string::npos)
      << text;

  // A folder with a summary: one row per recording; a file that is no
  // recording is named, the others are still analysed and summed.
  const std::string folder = dir.path + "/trip";
  std::filesystem::create_directory(folder);
  for (auto* f : {"rec.csv", "burst.csv"})
    std::filesystem::copy_file(dir.path + "/" + f, folder + "/" + f);
  const std::string summary = dir.path + "/summary.csv";
  // A header line plus one row for each of the two recordings gives three line ends.
  r = Dorv({"analyze", folder, "--summary", summary, "--limits", limits});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  std::string rows = FileBytes(summary);
  EXPECT_EQ(std::count(rows.begin(), rows.end(), '\n'), 3) << rows;
  EXPECT_EQ(rows.rfind("file,serial,first_time", 0), 0u) << rows;
  EXPECT_NE(rows.find("rec.csv"), std::string::npos);
  // Adding a file that is not a recording makes the run exit with 1 and name that file. The
  // summary keeps the same three lines, so the file adds no row and the other two are still
  // summed.
  WriteFile(folder + "/notes.csv", "nothing,to,see\n");
  r = Dorv({"analyze", folder, "--summary", summary});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("notes.csv"), std::string::npos) << r.err;
  rows = FileBytes(summary);
  EXPECT_EQ(std::count(rows.begin(), rows.end(), '\n'), 3) << rows;

  // info --clock: the logger's clock against the PC's (in the simulated
  // logger's time zone, so that the two agree).
  r = RunProcess({BinDir() + "/dorv", "info", "--port", "COM7", "--clock", "--json"}, "", Env(),
                 120000);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const json info = json::parse(r.out);
  EXPECT_FALSE(info["clock"].get<std::string>().empty());
  EXPECT_FALSE(info["pc_clock"].get<std::string>().empty());
  ASSERT_TRUE(info["clock_offset_s"].is_number()) << r.out;
  EXPECT_LT(std::abs(info["clock_offset_s"].get<double>()), 5.0);
}

// Each case gives an argument list with its expected exit status: 2 for a usage error, 1 for a
// missing or unwritable file, 0 for success. Each case also gives a text that standard output and
// standard error must contain.
TEST_F(Analyze, ExitStatuses) {
  const std::string good = dir.path + "/good.csv";
  // A two-record file with CRLF line ends. Its records are enough for one event over a 2.5 G
  // threshold.
  WriteFile(good,
            "Start Year=2015 Model=10\r\n2015/11/30 14:00:00.000,  1,  2, 10, 20.5\r\n"
            "2015/11/30 14:00:01.000, 30,  2, 10, 21.0\r\n");
  struct {
    std::vector<std::string> args;
    int exitCode;
    // An empty string matches any output, because find("") returns 0.
    std::string out, err;  // contained ("": anything)
  } cases[] = {
      {{"analyze"}, 2, "", "too few arguments"},
      {{"analyze", good, "--threshold", "0"}, 2, "", "--threshold"},
      {{"analyze", good, "--gap", "-1"}, 2, "", "--gap"},
      {{"analyze", good, "--activation-energy", "x"}, 2, "", "--activation-energy"},
      {{"analyze", good, "--temperature", "8:-2"}, 2, "", "--temperature"},
      {{"analyze", good, "--bogus"}, 2, "", "unexpected --bogus"},
      {{"analyze", good, "--temperature", "-2:8"}, 0, "file: " + good, ""},
      {{"analyze", good, "--threshold", "2.5"}, 0, "1 event over 2.5 G", ""},
      {{"analyze", dir.path + "/none.csv", good}, 1, "file: " + good, "none.csv"},
      {{"analyze", good, "--limits", dir.path + "/none.json"}, 1, "", "none.json"},
      {{"report", good}, 2, "", "-o PDF"},
      {{"report", dir.path + "/none.csv", "-o", dir.path + "/r.pdf"}, 1, "", "none.csv"},
      {{"report", good, "-o", dir.path + "/no/such/r.pdf"}, 1, "", "r.pdf"},
  };
  // The arguments are joined into one line only to label the failure messages.
  for (auto& c : cases) {
    std::string line;
    for (auto& a : c.args) line += a + " ";
    auto r = Dorv(c.args);
    EXPECT_EQ(r.exitCode, c.exitCode) << line << "\n" << r.out << r.err;
    EXPECT_NE(r.out.find(c.out), std::string::npos) << line << "\n" << r.out;
    EXPECT_NE(r.err.find(c.err), std::string::npos) << line << "\n" << r.err;
  }
}

}  // namespace
}  // namespace dorv::testing
