// dorv-bench-cli: how long `dorv download --all` takes for N simulated
// loggers (3 unless --loggers says, at most 64) paced at 115200 baud, against
// one of them read alone, and the CPU time that run cost (the command line's
// processes, the children it starts included; the simulated loggers apart).
// Ends with the line
//   cli_all: loggers=N records=R alone_s=A all_s=B ratio=B/A cpu_s=C sim_cpu_s=S
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_logger.h"

namespace {

using Clock = std::chrono::steady_clock;
using dorv::bench::SimulatedLogger;
using dorv::bench::Spawn;

constexpr int kMaxLoggers = 64;
constexpr int kFirstCom = 11;

double Seconds(const timeval& t) {
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
}

struct Run {
  double seconds = -1;  // negative when it failed
  double cpu = 0;       // user and system time of dorv and its children
};

// Runs dorv with its output discarded.
Run TimedDorv(const std::string& binDir, std::vector<std::string> args) {
  args.insert(args.begin(), binDir + "/dorv");
  int devnull = open("/dev/null", O_WRONLY | O_CLOEXEC);
  auto start = Clock::now();
  pid_t pid = Spawn(args, devnull);
  close(devnull);
  int status = 0;
  rusage usage{};
  Run run;
  if (pid < 0 || wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) ||
      WEXITSTATUS(status) != 0)
    return run;
  run.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  // The usage of dorv itself and of the children it waited for.
  run.cpu = Seconds(usage.ru_utime) + Seconds(usage.ru_stime);
  return run;
}

}  // namespace

int main(int argc, char** argv) {
  int records = 3000, count = 3;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--records") == 0 && i + 1 < argc) {
      records = std::atoi(argv[++i]);
    } else if (std::strcmp(argv[i], "--loggers") == 0 && i + 1 < argc) {
      count = std::atoi(argv[++i]);
    } else {
      std::fprintf(stderr, "usage: dorv-bench-cli [--records N] [--loggers N]\n");
      return 2;
    }
  }
  if (records < 1 || records > 72000) {
    std::fprintf(stderr, "dorv-bench-cli: --records takes 1 to 72000\n");
    return 2;
  }
  if (count < 1 || count > kMaxLoggers) {
    std::fprintf(stderr, "dorv-bench-cli: --loggers takes 1 to %d\n", kMaxLoggers);
    return 2;
  }
  std::string binDir = std::filesystem::path(argv[0]).parent_path().string();
  char tmpl[] = "/tmp/dorv-bench-cli-XXXXXX";
  if (!mkdtemp(tmpl)) return 1;
  std::string runtime = tmpl;
  setenv("DORV_RUNTIME_DIR", runtime.c_str(), 1);
  // Every download keeps a copy in the user's data folder: the bench's go to
  // a folder of its own, fresh each run and removed with it, rather than
  // piling up among the user's (some 30 MB a run of 64 loggers).
  const std::string data = runtime + "/data";
  mkdir(data.c_str(), 0700);
  setenv("XDG_DATA_HOME", data.c_str(), 1);
  int code = 0;
  {
    std::vector<SimulatedLogger> loggers(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
      const std::string com = std::to_string(kFirstCom + i);
      if (!loggers[static_cast<std::size_t>(i)].Start(
              binDir, {"--com", com, "--serial", "DORV00" + com, "--records",
                       std::to_string(records), "--seed", com, "--pace-baud", "115200"})) {
        std::fprintf(stderr, "dorv-bench-cli: the simulated logger COM%s did not start\n",
                     com.c_str());
        return 1;
      }
    }
    // One logger alone, then all of them at once.
    std::string first = "COM" + std::to_string(kFirstCom);
    Run alone = TimedDorv(binDir, {"download", "--port", first, "-o", runtime + "/alone.csv"});
    if (alone.seconds < 0) {
      std::fprintf(stderr, "dorv-bench-cli: the download of %s failed\n", first.c_str());
      return 1;
    }
    std::printf("alone %s: %.2f s, %.2f s of CPU\n", first.c_str(), alone.seconds, alone.cpu);
    std::fflush(stdout);
    std::string dir = runtime + "/all";
    mkdir(dir.c_str(), 0700);
    Run all = TimedDorv(binDir, {"download", "--all", "-o", dir});
    if (all.seconds < 0) {
      std::fprintf(stderr, "dorv-bench-cli: download --all failed\n");
      code = 1;
    } else {
      std::printf("all %d: %.2f s, %.2f s of CPU\n", count, all.seconds, all.cpu);
      // The simulated loggers' own CPU time over the whole bench, once they
      // have ended.
      loggers.clear();
      rusage end{};
      getrusage(RUSAGE_CHILDREN, &end);
      double children = Seconds(end.ru_utime) + Seconds(end.ru_stime);
      double sims = children - alone.cpu - all.cpu;
      std::printf(
          "cli_all: loggers=%d records=%d alone_s=%.2f all_s=%.2f ratio=%.3f cpu_s=%.2f "
          "sim_cpu_s=%.2f\n",
          count, records, alone.seconds, all.seconds, all.seconds / alone.seconds, all.cpu, sims);
    }
  }
  std::error_code ec;
  std::filesystem::remove_all(runtime, ec);
  return code;
}
