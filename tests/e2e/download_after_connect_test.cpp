// A download started the moment the connection is made: the logger is still
// sending the connection's last status answer then. Fifty times in a row,
// by a script in the window and by the command line, no record is lost and
// nothing of that answer is taken for a record.
#include "e2e/e2e.h"

namespace dorv::testing {
namespace {

constexpr int kRuns = 50;

// Paced as the logger's line is, so that the last answer takes its real time
// (about 35 ms) after the window has what it needs of the connection.
std::vector<std::string> PacedLogger() {
  return {"--records", "60", "--pace-baud", "115200"};
}

TEST_F(E2E, FiftyWindowDownloadsRightAfterConnectingLoseNoRecord) {
  auto logger = StartLogger(7, PacedLogger());
  for (int run = 0; run < kRuns; ++run) {
    auto r = Script(std::string(kConnected) +
                    "click Form1.Button30\n"
                    "until Form1.Downloading == 0 20000\n"
                    "expect Form1.RecordCount == 60\n"
                    "expect Form1.Memo1.Lines.Count == 62\n"
                    "messages\n");
    ASSERT_EQ(r.exitCode, 0) << "run " << run << "\n" << r.out << r.err;
    ASSERT_EQ(r.out, "") << "run " << run;  // no 時間不整合, no lost answer
  }
}

TEST_F(E2E, FiftyCommandLineDownloadsRightAfterConnectingLoseNoRecord) {
  auto logger = StartLogger(7, PacedLogger());
  const std::string csv = dir.path + "/out.csv";
  for (int run = 0; run < kRuns; ++run) {
    auto r = RunProcess({BinDir() + "/dorv", "download", "--port", "COM7", "-o", csv, "--force"},
                        "", Env(), 60000);
    ASSERT_EQ(r.exitCode, 0) << "run " << run << "\n" << r.out << r.err;
    ASSERT_EQ(r.out, "COM7\t" + csv + "\t60 records\n") << "run " << run;
    ASSERT_EQ(r.err, "") << "run " << run;
    ASSERT_EQ(ReadLines(csv).size(), 62u) << "run " << run;
  }
}

}  // namespace
}  // namespace dorv::testing
