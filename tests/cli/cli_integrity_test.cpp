// The command line against a hostile run: loggers that stop, send more or
// report nonsense, destinations that are no plain file, outputs that fail.
// Nothing is lost, nothing wrong is reported as done, nothing hangs.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <thread>

#include "common/fake_clock.h"
#include "e2e/e2e.h"

namespace dorv::testing {
namespace {

namespace fs = std::filesystem;

void WriteFile(const std::string& path, const std::string& bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr) << path;
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

class CliIntegrity : public E2E {
 public:
  ProcessResult Dorv(std::vector<std::string> args, int timeoutMs = 120000) {
    args.insert(args.begin(), BinDir() + "/dorv");
    return RunProcess(args, "", Env(), timeoutMs);
  }
  // A shell line, with $DORV the program and the runtime directory set.
  ProcessResult Shell(const std::string& line, int timeoutMs = 120000) {
    auto env = Env();
    env.push_back("DORV=" + BinDir() + "/dorv");
    env.push_back("PATH=/usr/bin:/bin");
    return RunProcess({"/bin/sh", "-c", line}, "", env, timeoutMs);
  }
  int DataLines(const std::string& path) {
    int n = 0;
    for (auto& l : ReadLines(path))
      if (l.size() > 4 && l[4] == '/') ++n;
    return n;
  }
};

// Destinations refused before any logger is looked for: with none running,
// the refusal is about the destination, not "no logger found".
TEST_F(CliIntegrity, DestinationsAreCheckedBeforeTheLogger) {
  const std::string kept = dir.path + "/kept.csv";
  WriteFile(kept, "mine\r\n");
  ASSERT_EQ(mkfifo((dir.path + "/fifo").c_str(), 0600), 0);
  struct Row {
    std::vector<std::string> args;
    int exitCode;
    std::string err;
  } rows[] = {
      {{"download", "-o", kept}, 1, "kept.csv: the file exists (--force replaces it)"},
      {{"burst", "5", "-o", kept}, 1, "the file exists"},
      {{"download", "-o", dir.path + "/nonexistent/x.csv"}, 1, "nonexistent: No such file"},
      {{"download", "-o", dir.path + "/nofolder/"}, 1, "no such folder"},
      // A FIFO without a reader is refused when the data is ready, not
      // waited on; the export (two files) takes no FIFO nor standard output.
      {{"download", "--format", "export", "-o", dir.path + "/fifo"}, 2, "the export is two files"},
      {{"download", "--format", "export", "-o", "-"}, 2, "the export is two files"},
      {{"download", "--format", "export", "-o", dir.path + "/k.txt"}, 1, "no logger found"},
      {{"download", "-o", dir.path + "/"}, 1, "no logger found"},
      {{"download", "-o", kept, "--force"}, 1, "no logger found"},
  };
  WriteFile(dir.path + "/k.json", "{}");
  rows[6].args.push_back("--force");
  for (auto& r : rows) {
    std::string line;
    for (auto& a : r.args) line += a + " ";
    auto p = Dorv(r.args);
    EXPECT_EQ(p.exitCode, r.exitCode) << line << p.err;
    EXPECT_NE(p.err.find(r.err), std::string::npos) << line << p.err;
  }
  EXPECT_EQ(FileBytes(kept), "mine\r\n");
  EXPECT_EQ(FileBytes(dir.path + "/k.json"), "{}");
}

// Where the data goes: a folder takes the default name (serial number and
// time), "-" and /dev/stdout write through what the shell opened (appending
// stays appending), a FIFO and a device stay what they are, the export's
// JSON never takes the CSV's name, a long name fits beside its temporary.
TEST_F(CliIntegrity, DestinationsOfADownload) {
  auto logger = StartLogger(7, {"--records", "50", "--seed", "3", "--serial", "DORV0042"});
  const std::string d = dir.path;
  auto ok = [](const ProcessResult& r) { return r.exitCode == 0; };

  // A folder, with and without its slash: the default name in it.
  ASSERT_EQ(mkdir((d + "/odir").c_str(), 0700), 0);
  auto env = Env();
  for (auto& e : FakeClockEnv("2024-05-06 07:08:09")) env.push_back(e);
  auto r = RunProcess({BinDir() + "/dorv", "download", "-o", d + "/odir/"}, "", env, 120000);
  ASSERT_TRUE(ok(r)) << r.err;
  const std::string named = d + "/odir/DORV0042-20240506-070809.csv";
  EXPECT_EQ(DataLines(named), 50) << r.out;
  // The same name again is not replaced, --force replaces it.
  WriteFile(named, "older\r\n");
  r = RunProcess({BinDir() + "/dorv", "download", "-o", d + "/odir"}, "", env, 120000);
  EXPECT_EQ(r.exitCode, 1) << r.err;
  EXPECT_NE(r.err.find("File exists"), std::string::npos) << r.err;
  EXPECT_EQ(FileBytes(named), "older\r\n");
  r = RunProcess({BinDir() + "/dorv", "download", "-o", d + "/odir", "--force"}, "", env, 120000);
  ASSERT_TRUE(ok(r)) << r.err;
  EXPECT_EQ(DataLines(named), 50);
  const std::string legacy = FileBytes(named);

  // "-": the bytes of the file on standard output, the finished line on
  // standard error.
  r = Dorv({"download", "-o", "-"});
  ASSERT_TRUE(ok(r)) << r.err;
  EXPECT_EQ(r.out, legacy);
  EXPECT_NE(r.err.find("COM7\tstandard output\t50 records"), std::string::npos) << r.err;

  // /dev/stdout appended to by the shell: appended to, not replaced.
  WriteFile(d + "/c.csv", "before\r\n");
  r = Shell("\"$DORV\" download -o /dev/stdout >> '" + d + "/c.csv'");
  ASSERT_TRUE(ok(r)) << r.err;
  EXPECT_EQ(FileBytes(d + "/c.csv"), "before\r\n" + legacy);

  // A FIFO with a reader is written through and stays a FIFO.
  ASSERT_EQ(mkfifo((d + "/fifo").c_str(), 0600), 0);
  r = Shell("cat '" + d + "/fifo' > '" + d + "/got' & \"$DORV\" download -o '" + d +
            "/fifo'; s=$?; wait; exit $s");
  ASSERT_TRUE(ok(r)) << r.err;
  EXPECT_EQ(FileBytes(d + "/got"), legacy);
  struct stat st {};
  ASSERT_EQ(stat((d + "/fifo").c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  // Without a reader: refused at once, not waited on.
  r = Dorv({"download", "-o", d + "/fifo"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("no program reads the FIFO"), std::string::npos) << r.err;

  // A device node (a null device of the test's own): written through, kept.
  const std::string null = d + "/null";
  if (mknod(null.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0) {
    r = Dorv({"download", "-o", null});
    EXPECT_TRUE(ok(r)) << r.err;
    ASSERT_EQ(stat(null.c_str(), &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));
  }

  // The export named ".json": the CSV keeps that name, the JSON gets its own.
  ASSERT_EQ(mkdir((d + "/o").c_str(), 0700), 0);
  r = Dorv({"download", "--format", "export", "-o", d + "/o/out.json"});
  ASSERT_TRUE(ok(r)) << r.err;
  EXPECT_EQ(FileBytes(d + "/o/out.json").rfind("time,x_g,", 0), 0u);
  EXPECT_EQ(nlohmann::json::parse(FileBytes(d + "/o/out.json.json"))["records"], 50);

  // A name of 238 bytes: valid, and saved.
  const std::string longName = d + "/" + std::string(234, 'n') + ".csv";
  r = Dorv({"download", "-o", longName});
  ASSERT_TRUE(ok(r)) << r.err;
  EXPECT_EQ(FileBytes(longName), legacy);
}

// The export pair is written both or neither: a JSON that cannot take its
// name leaves the CSV as it was.
TEST_F(CliIntegrity, TheExportPairIsWrittenBothOrNeither) {
  auto logger = StartLogger(7, {"--records", "40"});
  const std::string csv = dir.path + "/e.csv";
  WriteFile(csv, "old csv\r\n");
  ASSERT_EQ(mkdir((dir.path + "/e.json").c_str(), 0700), 0);  // the JSON cannot go there
  auto r = Dorv({"download", "--format", "export", "-o", csv, "--force"});
  EXPECT_EQ(r.exitCode, 1) << r.err;
  EXPECT_EQ(FileBytes(csv), "old csv\r\n");
  fs::remove(dir.path + "/e.json");
  fs::remove(csv);
  // A folder in place of the JSON of a new CSV: no CSV is left either.
  ASSERT_EQ(mkdir((dir.path + "/e.json").c_str(), 0700), 0);
  r = Dorv({"download", "--format", "export", "-o", csv});
  EXPECT_EQ(r.exitCode, 1) << r.err;
  EXPECT_FALSE(fs::exists(csv));
}

// What the logger sends wrongly is a failure with a message, and no file.
TEST_F(CliIntegrity, ALoggerThatSendsWrongIsAFailure) {
  struct Row {
    const char* name;
    std::vector<std::string> fault;
    std::vector<std::string> extra;  // more dorv arguments
    int exitCode;
    std::string err;
    int records;  // data lines in the file; -1: no file
  } rows[] = {
      {"silent mid-line after 700 of 1000", {"silent-after-records=700"}, {}, 1, "700 of 1000", -1},
      {"more records than announced", {"more-records=7"}, {}, 0, "", 1007},
      {"a year of two digits", {"year=15"}, {}, 1, "not a year of four digits", -1},
      {"a year of 0", {"year=0"}, {"--format", "export"}, 1, "not a year of four digits", -1},
      {"a year of -1", {"year=-1"}, {"--format", "export"}, 1, "not a year of four digits", -1},
      {"a year that is no number", {"year=abc"}, {}, 1, "not a year of four digits", -1},
      {"a year that runs past 9999", {"year=9999"}, {}, 1, "cannot be dated", -1},
  };
  int com = 20;
  for (auto& row : rows) {
    SCOPED_TRACE(row.name);
    std::vector<std::string> sim{"--records", "1000", "--seed", "5"};
    for (auto& f : row.fault) sim.insert(sim.end(), {"--fault", f});
    auto logger = StartLogger(com, sim);
    const std::string file = dir.path + "/f" + std::to_string(com) + ".csv";
    std::vector<std::string> args{"download", "--port", "COM" + std::to_string(com), "-o", file};
    args.insert(args.end(), row.extra.begin(), row.extra.end());
    auto r = Dorv(args);
    ++com;
    EXPECT_EQ(r.exitCode, row.exitCode) << r.out << r.err;
    EXPECT_NE(r.err.find(row.err), std::string::npos) << r.err;
    if (row.records < 0) {
      EXPECT_FALSE(fs::exists(file));
    } else {
      EXPECT_EQ(DataLines(file), row.records);
    }
  }
}

// A burst killed mid-way leaves the logger bursting; the next connect must
// still read the logger's own status (its year), never the displays'.
TEST_F(CliIntegrity, AfterAKilledBurstTheNextConnectReadsTheLoggersStatus) {
  struct {
    int sig;
    bool window;  // the window connects next, not dorv
  } rows[] = {{SIGTERM, false}, {SIGINT, false}, {SIGKILL, false}, {SIGKILL, true}};
  for (auto [sig, window] : rows) {
    SCOPED_TRACE(std::to_string(sig) + (window ? " window" : " dorv"));
    auto logger = StartLogger(7, {"--records", "100"});
    const size_t before = Transcript(7).size();
    BackgroundProcess burst({BinDir() + "/dorv", "burst", "30", "-o", dir.path + "/x.csv"}, Env());
    // Wait until the burst runs (its command reached the logger).
    bool started = false;
    for (int i = 0; i < 500 && !started; ++i) {
      auto t = Transcript(7);
      for (size_t k = before; k < t.size(); ++k)
        if (t[k] == "x") started = true;
      if (!started) usleep(20000);
    }
    ASSERT_TRUE(started);
    usleep(500000);  // rows on the line
    burst.Stop(sig);
    if (window) {
      // Its year display shows the logger's year, and a download is dated
      // from it.
      const std::string saved = dir.path + "/window.csv";
      auto w = Script(std::string(kConnected) +
                      "until Form1.Label15.Caption == 2015 10000\n"
                      "until Form1.Timer1.Interval == 1000 10000\nclick Form1.Button30\n"
                      "until Form1.Downloading == 0 60000\nanswer " +
                      saved + "\nclick Form1.Button6\n");
      EXPECT_EQ(w.exitCode, 0) << w.out << w.err;
      EXPECT_EQ(ReadLines(saved).at(0).rfind("Start Year=2015", 0), 0u) << FileBytes(saved);
      EXPECT_EQ(DataLines(saved), 100);
      continue;
    }
    const std::string file = dir.path + "/ab" + std::to_string(sig) + ".csv";
    auto r = Dorv({"download", "-o", file});
    if (r.exitCode == 0) {
      EXPECT_EQ(ReadLines(file).at(0).rfind("Start Year=2015", 0), 0u)
          << FileBytes(file).substr(0, 300) << r.out << r.err;
      EXPECT_EQ(DataLines(file), 100);
    } else {
      EXPECT_FALSE(fs::exists(file));
    }
    r = Dorv({"info"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("year: 2015\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("records: 100\n"), std::string::npos) << r.out;
  }
}

// A serial number is the device's word: a name from it stays in the folder,
// and its control characters are printed escaped.
TEST_F(CliIntegrity, NamesFromADeviceAreMadeSafe) {
  auto logger = StartLogger(7, {"--records", "20", "--serial", "DORV/../../EVIL\x1b[2J"});
  const std::string out = dir.path + "/out/sub";
  fs::create_directories(out);
  auto r = Dorv({"download", "--all", "-o", out});
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  int inside = 0;
  for (auto& e : fs::directory_iterator(out)) {
    ++inside;
    EXPECT_EQ(e.path().filename().string().rfind("DORV_.._.._EVIL__2J-", 0), 0u) << e.path();
  }
  EXPECT_EQ(inside, 1);
  EXPECT_EQ(fs::directory_iterator(dir.path + "/out")->path(), fs::path(out));
  r = Dorv({"list"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.out.find("\tDORV/../../EVIL\\x1B[2J\tlogger"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find('\x1b'), std::string::npos);
}

// What standard output refuses is a failure; a reader that quit does not
// turn a saved file into a failed logger.
TEST_F(CliIntegrity, StandardOutputErrorsAreFailures) {
  auto logger = StartLogger(7, {"--records", "30", "--serial", "DORV0007"});
  for (const char* cmd : {"list", "info --json", "download -o -", "monitor --count 2"}) {
    SCOPED_TRACE(cmd);
    auto r = Shell(std::string("\"$DORV\" ") + cmd + " > /dev/full");
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_NE(r.err.find("standard output: "), std::string::npos) << r.err;
  }
  ASSERT_EQ(mkdir((dir.path + "/D").c_str(), 0700), 0);
  auto r = Shell("\"$DORV\" download --all -o '" + dir.path + "/D' | head -c 0");
  EXPECT_EQ(r.err.find("failed"), std::string::npos) << r.err;
  int saved = 0;
  for (auto& e : fs::directory_iterator(dir.path + "/D")) saved += DataLines(e.path().string());
  EXPECT_EQ(saved, 30);
}

// A runtime directory that may not be used is said, with status 1.
TEST_F(CliIntegrity, ListWithAnUnsafeRuntimeDirectorySaysSo) {
  ASSERT_EQ(chmod(dir.path.c_str(), 0755), 0);
  auto r = Dorv({"list"});
  chmod(dir.path.c_str(), 0700);
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("runtime directory"), std::string::npos) << r.err;
}

// Another program that holds the port a moment does not stop the monitor:
// it goes on, or ends with status 1, and never hangs.
TEST_F(CliIntegrity, AMonitorGoesOnPastAPortHeldAMoment) {
  auto logger = StartLogger(7);
  auto list = nlohmann::json::parse(Dorv({"list", "--json"}).out);
  ASSERT_EQ(list.size(), 1u);
  const std::string device = list[0]["device"];
  std::thread holder([&] {
    // Hold the port twice while the monitor runs.
    for (int k = 0; k < 2; ++k) {
      usleep(1500000);
      int fd = open(device.c_str(), O_RDWR | O_NOCTTY);
      if (fd < 0) return;
      flock(fd, LOCK_EX);
      usleep(400000);
      close(fd);
    }
  });
  auto r = Dorv({"monitor", "--count", "12"}, 60000);
  holder.join();
  EXPECT_TRUE(r.exitCode == 0 || r.exitCode == 1) << r.exitCode << r.err;
  if (r.exitCode == 0) {
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 12) << r.out;
  } else {
    EXPECT_FALSE(r.err.empty());
  }
}

// The window's monitoring too: a port held a moment by another program is
// said once, and the tick comes back (monitoring goes on, an unplug would
// still be seen).
TEST_F(CliIntegrity, TheWindowsTickComesBackAfterAPortHeldAMoment) {
  auto logger = StartLogger(7);
  auto list = nlohmann::json::parse(Dorv({"list", "--json"}).out);
  ASSERT_EQ(list.size(), 1u);
  const std::string device = list[0]["device"];
  const size_t before = Transcript(7).size();
  auto requests = [&] {
    auto t = Transcript(7);
    return std::count(t.begin() + static_cast<long>(std::min(before, t.size())), t.end(), "n");
  };
  long afterHold = -1;
  std::thread holder([&] {
    for (int i = 0; i < 500 && requests() < 3; ++i) usleep(20000);
    int fd = open(device.c_str(), O_RDWR | O_NOCTTY);
    if (fd < 0) return;
    flock(fd, LOCK_EX);
    usleep(600000);
    afterHold = requests();
    close(fd);
  });
  auto w = Script(std::string(kConnected) +
                  "click Form1.Button10\nwait 8000\nexpect Form1.Monitoring == 1\n"
                  "expect Form1.Timer1.Interval != 0\nmessages\n");
  holder.join();
  EXPECT_EQ(w.exitCode, 0) << w.out << w.err;
  ASSERT_GE(afterHold, 0);
  EXPECT_GT(requests(), afterHold + 2) << w.out;
  EXPECT_NE(w.out.find("message: "), std::string::npos) << w.out;  // the hold was seen
}

}  // namespace
}  // namespace dorv::testing
