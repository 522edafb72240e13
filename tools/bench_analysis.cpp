// dorv-bench-analysis: what the analysis of a full recording costs, against
// merely copying its samples in the same run.
//  (1) one recording of 72020 records a second apart (shocks, a temperature
//      that wanders through excursions, limits to judge), analysed and
//      rendered as JSON and text;
//  (2) one burst of 72020 rows 5 ms apart, with its spectra and free falls;
//  (3) 100 such recordings, and 100 such bursts, analysed on a pool of one
//      thread per hardware thread;
//  (4) through the command: `dorv analyze FILE --json` of the recording
//      saved as an export, and `dorv analyze FOLDER --summary` of a folder of
//      100 such files, against `dorv --version` (the process's start) in the
//      same run.
// Goals: at most 50 ms for one recording, at most 5 s for 100. Ends with
//   analysis: records=72020 threads=T copy_ms=C analyze_ms=A ... within_goals=yes|no
//   command: start_ms=S analyze_file_ms=F analyze_folder_100_ms=D ... within_goals=yes|no
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

#include "analysis/analysis.h"
#include "analysis/analysis_json.h"
#include "analysis/analysis_text.h"
#include "analysis/parallel.h"
#include "files/export_csv.h"

using namespace dorv;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kRecords = 72020;
constexpr int kCountsPerG = 10;
constexpr int kParallel = 100;

// A fixed sequence of pseudo-random numbers in [0, 1), the same every run.
struct Lcg {
  std::uint64_t state = 0x9E3779B97F4A7C15u;
  double Next() {
    state = state * 6364136223846793005u + 1442695040888963407u;
    return static_cast<double>(state >> 11) / 9007199254740992.0;
  }
};

// A day at 1 s: at rest with noise, a shock every 1000 records, the
// temperature drifting between 0 and 12 °C.
link::Recording Download() {
  link::Recording r;
  r.origin = link::RecordingOrigin::kDownload;
  r.countsPerG = kCountsPerG;
  r.logger.thresholdG = 2.0;
  Lcg rnd;
  const link::LoggerMillis t0 = 1704164645000;
  for (int i = 0; i < kRecords; ++i) {
    link::Sample s;
    s.time = t0 + i * 1000LL;
    s.countsPerG = kCountsPerG;
    s.x = static_cast<int>(rnd.Next() * 3) - 1;
    s.y = static_cast<int>(rnd.Next() * 3) - 1;
    s.z = kCountsPerG + static_cast<int>(rnd.Next() * 3) - 1;
    if (i % 1000 == 500) s.x = 30 + static_cast<int>(rnd.Next() * 60);
    s.temperatureTenths = static_cast<int>(60 + 60 * std::sin(i / 3000.0));
    s.hasTemperature = true;
    r.samples.push_back(s);
  }
  return r;
}

// A burst of 72020 rows at 5 ms: vibration at 25 and 60 Hz, a drop.
link::Recording Burst() {
  link::Recording r;
  r.origin = link::RecordingOrigin::kBurst;
  r.countsPerG = 50;
  Lcg rnd;
  const link::LoggerMillis t0 = 1704164645000;
  for (int i = 0; i < kRecords; ++i) {
    const double t = i * 0.005;
    link::Sample s;
    s.time = t0 + i * 5LL;
    s.countsPerG = 50;
    s.x = static_cast<int>(
        std::lround(40 * std::sin(2 * std::numbers::pi * 25 * t) + 4 * (rnd.Next() - 0.5)));
    s.y = static_cast<int>(std::lround(20 * std::sin(2 * std::numbers::pi * 60 * t)));
    s.z = 50;
    if (i % 10000 < 60) s.x = s.y = s.z = 0;  // 0.3 s of free fall
    s.temperatureTenths = 231;
    s.hasTemperature = true;
    r.samples.push_back(s);
  }
  return r;
}

double Ms(Clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

// The median of `runs` timings of f, in ms.
double MedianMs(int runs, const std::function<void()>& f) {
  std::vector<double> t;
  for (int i = 0; i < runs; ++i) {
    const auto start = Clock::now();
    f();
    t.push_back(Ms(Clock::now() - start));
  }
  std::sort(t.begin(), t.end());
  return t[t.size() / 2];
}

// The processor time of the finished child processes so far, in ms.
double ChildrenCpuMs() {
  rusage u{};
  getrusage(RUSAGE_CHILDREN, &u);
  return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3 +
         (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e3;
}

// The median of `runs` runs of a shell command line, in ms (-1 when it
// fails), and the mean processor time of a run: on a busy machine the time
// that passes says more about the others than about the command.
struct CommandTime {
  double ms, cpuMs;
};
CommandTime CommandMs(int runs, const std::string& command) {
  double failed = 0;
  const double cpuBefore = ChildrenCpuMs();
  const double ms = MedianMs(runs, [&] {
    if (std::system(command.c_str()) != 0) failed = 1;
  });
  return {failed ? -1 : ms, (ChildrenCpuMs() - cpuBefore) / runs};
}

// Keeps the optimiser from dropping work whose result is not used.
volatile std::size_t g_sink;

}  // namespace

int main() {
  const link::Recording download = Download();
  const link::Recording burst = Burst();
  analysis::AnalysisOptions options;
  options.temperatureRange = analysis::TemperatureRange{2.0, 8.0};
  options.limits = analysis::ParseLimits(
      R"({"max_shock_g": 8, "min_temperature_c": 2, "max_temperature_c": 8,
          "max_excursion_s": 3600, "max_mkt_c": 8})",
      "bench limits");
  const auto zone = [](int, int, int, int, int, int) { return 9 * 3600L; };
  const unsigned threads = analysis::PoolSize(0);

  const double copyMs = MedianMs(21, [&] {
    std::vector<link::Sample> copy = download.samples;
    g_sink = copy.size();
  });
  const double analyzeMs =
      MedianMs(21, [&] { g_sink = analysis::Analyze(download, options).shock.events.size(); });
  const double burstMs =
      MedianMs(21, [&] { g_sink = analysis::Analyze(burst, options).freeFalls.size(); });
  const analysis::Analysis a = analysis::Analyze(download, options);
  const analysis::Analysis b = analysis::Analyze(burst, options);
  const double renderMs = MedianMs(21, [&] {
    g_sink =
        analysis::AnalysisJson(a, zone).dump(2).size() + analysis::AnalysisText(a, zone).size() +
        analysis::AnalysisJson(b, zone).dump(2).size() + analysis::AnalysisText(b, zone).size();
  });
  std::printf("one: events=%zu excursions=%zu free_falls=%zu verdict=%s\n", a.shock.events.size(),
              a.temperature.excursions.size(), b.freeFalls.size(),
              a.verdict.pass ? "pass" : "fail");

  const auto pool = [&](const std::function<void(std::size_t)>& work) {
    const auto start = Clock::now();
    analysis::ForEachInParallel(kParallel, work, threads);
    return Ms(Clock::now() - start);
  };
  const double parallelCopyMs = pool([&](std::size_t) {
    std::vector<link::Sample> copy = download.samples;
    g_sink = copy.size();
  });
  const double parallelMs = pool([&](std::size_t) {
    const analysis::Analysis x = analysis::Analyze(download, options);
    g_sink = analysis::AnalysisJson(x, zone).dump().size();
  });
  const double parallelBurstMs = pool([&](std::size_t) {
    const analysis::Analysis x = analysis::Analyze(burst, options);
    g_sink = analysis::AnalysisJson(x, zone).dump().size();
  });

  const bool withinGoals =
      analyzeMs <= 50 && burstMs <= 50 && parallelMs <= 5000 && parallelBurstMs <= 5000;
  std::printf(
      "analysis: records=%d threads=%u copy_ms=%.3f analyze_ms=%.2f analyze_burst_ms=%.2f "
      "render_ms=%.2f ratio=%.1f parallel_copy_ms=%.1f parallel_%d_ms=%.1f "
      "parallel_%d_burst_ms=%.1f within_goals=%s\n",
      kRecords, threads, copyMs, analyzeMs, burstMs, renderMs, analyzeMs / copyMs, parallelCopyMs,
      kParallel, parallelMs, kParallel, parallelBurstMs, withinGoals ? "yes" : "no");

  // Through the command, beside this program in the build.
  char self[4096];
  const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return 1;
  self[n] = '\0';
  const std::string dorv = std::filesystem::path(self).parent_path() / "dorv";
  char tmpl[] = "/tmp/dorv-bench-analysis-XXXXXX";
  if (!mkdtemp(tmpl)) return 1;
  const std::string dir = tmpl, folder = dir + "/folder";
  std::filesystem::create_directory(folder);
  files::WriteExport(dir + "/one.csv", download, zone);
  for (int i = 0; i < kParallel; ++i) {
    const std::string name = folder + "/" + std::to_string(i);
    std::filesystem::copy_file(dir + "/one.csv", name + ".csv");
    std::filesystem::copy_file(dir + "/one.json", name + ".json");
  }
  const std::string quiet = " >/dev/null";
  const std::string limits = dir + "/limits.json";
  std::FILE* l = std::fopen(limits.c_str(), "w");
  if (!l) return 1;
  std::fputs("{\"max_shock_g\": 8, \"max_temperature_c\": 8}", l);
  std::fclose(l);
  const CommandTime start = CommandMs(11, "'" + dorv + "' --version" + quiet);
  const CommandTime file =
      CommandMs(11, "'" + dorv + "' analyze '" + dir + "/one.csv' --json --limits '" + limits +
                        "' --temperature 2:8" + quiet);
  const CommandTime folder100 =
      CommandMs(3, "'" + dorv + "' analyze '" + folder + "' --summary '" + dir +
                       "/summary.csv' --limits '" + limits + "'" + quiet);
  std::filesystem::remove_all(dir);
  const bool commandGoals =
      file.ms >= 0 && folder100.ms >= 0 && file.ms <= 50 && folder100.ms <= 5000;
  std::printf(
      "command: start_ms=%.1f start_cpu_ms=%.1f analyze_file_ms=%.1f analyze_file_cpu_ms=%.1f "
      "analyze_folder_%d_ms=%.1f analyze_folder_%d_cpu_ms=%.1f within_goals=%s\n",
      start.ms, start.cpuMs, file.ms, file.cpuMs, kParallel, folder100.ms, kParallel,
      folder100.cpuMs, commandGoals ? "yes" : "no");
  return 0;
}
