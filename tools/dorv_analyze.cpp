// dorv analyze and dorv report: what saved recordings say, thin over the
// analysis library. The files are read as the window reads them back
// (files/recording_file.h); the text, the JSON, the summary rows and the
// report all render the one Analysis of each file.
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "analysis/analysis.h"
#include "analysis/analysis_error.h"
#include "analysis/analysis_json.h"
#include "analysis/analysis_text.h"
#include "analysis/parallel.h"
#include "analysis/summary_csv.h"
#include "files/export_csv.h"
#include "files/recording_file.h"
#include "tools/dorv_cli.h"
#include "tools/dorv_commands.h"
#include "viewer/trip_report.h"

namespace dorv::cli {

namespace {

// A usage error of the command: why, then its help; status 2.
int CommandUsage(const Invocation& inv, const std::string& why) {
  std::cerr << "dorv: " << inv.command << ": " << why << "\n" << CommandHelpText(inv.command);
  return 2;
}

// A number that is all of the text and finite.
std::optional<double> NumberOf(const std::string& text) {
  if (text.empty()) return std::nullopt;
  char* end = nullptr;
  errno = 0;
  const double v = std::strtod(text.c_str(), &end);
  if (*end != '\0' || errno == ERANGE || !std::isfinite(v)) return std::nullopt;
  return v;
}

// The analysis options of the command line. Returns the usage error's text
// for a value out of its range, "" when all are good. A limits file that
// cannot be read or is none throws AnalysisError naming it.
std::string OptionsOf(const Invocation& inv, analysis::AnalysisOptions& o) {
  if (inv.threshold) {
    const auto v = NumberOf(*inv.threshold);
    if (!v || *v <= 0)
      return "--threshold takes a number of G above 0, not \"" + *inv.threshold + "\"";
    o.thresholdG = *v;
  }
  if (inv.gap) {
    const auto v = NumberOf(*inv.gap);
    if (!v || *v < 0) return "--gap takes a number of seconds, 0 or more, not \"" + *inv.gap + "\"";
    o.gapS = *v;
  }
  if (inv.activationEnergy) {
    const auto v = NumberOf(*inv.activationEnergy);
    if (!v || *v <= 0)
      return "--activation-energy takes a number of kJ/mol above 0, not \"" +
             *inv.activationEnergy + "\"";
    o.activationEnergyKjMol = *v;
  }
  if (inv.temperature) {
    try {
      o.temperatureRange = analysis::ParseTemperatureRange(*inv.temperature);
    } catch (const analysis::AnalysisError& e) {
      return std::string("--temperature: ") + e.what();
    }
  }
  if (inv.limits) o.limits = analysis::LoadLimits(*inv.limits);
  return "";
}

bool IsFolder(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The CSV files of a folder (not its subfolders), by name.
std::vector<std::string> CsvFilesIn(const std::string& folder) {
  std::vector<std::string> out;
  std::error_code ec;
  for (auto& entry : std::filesystem::directory_iterator(folder, ec)) {
    if (!entry.is_regular_file(ec)) continue;
    std::string ext = entry.path().extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (ext == ".csv") out.push_back(entry.path().string());
  }
  std::sort(out.begin(), out.end());
  return out;
}

// One file's outcome: its analysis, or why there is none.
struct Outcome {
  std::string path;
  std::optional<analysis::Analysis> analysis;
  std::string error;
};

Outcome AnalyseFile(const std::string& path, const analysis::AnalysisOptions& options) {
  Outcome o{path, std::nullopt, {}};
  try {
    o.analysis = analysis::Analyze(files::LoadRecordingFile(path).recording, options);
  } catch (const analysis::AnalysisError& e) {
    o.error = path + ": " + e.what();
  } catch (const std::exception& e) {
    // The loader's messages name the file already.
    const std::string why = e.what();
    o.error = why.find(path) == std::string::npos ? path + ": " + why : why;
  }
  return o;
}

// The analysis options of analyze and report: 0, or the command's exit
// status when they are wrong (a usage error, or a limits file that cannot
// be read).
int ReadOptions(const Invocation& inv, analysis::AnalysisOptions& options) {
  try {
    const std::string wrong = OptionsOf(inv, options);
    if (!wrong.empty()) return CommandUsage(inv, wrong);
  } catch (const analysis::AnalysisError& e) {
    return Failure(e.what());
  }
  return 0;
}

}  // namespace

int Analyze(const Invocation& inv) {
  analysis::AnalysisOptions options;
  if (const int status = ReadOptions(inv, options)) return status;
  // The files named, a folder's CSV files in their place; the summary being
  // written is none of them.
  std::vector<std::string> paths;
  int failed = 0;
  bool several = inv.words.size() > 1;
  for (auto& word : inv.words) {
    if (!IsFolder(word)) {
      paths.push_back(word);
      continue;
    }
    several = true;
    const std::vector<std::string> found = CsvFilesIn(word);
    if (found.empty()) {
      std::cerr << "dorv: " << word << ": the folder holds no CSV file\n";
      ++failed;
    }
    for (auto& f : found) {
      std::error_code ec;
      if (inv.summary.empty() || !std::filesystem::equivalent(f, inv.summary, ec))
        paths.push_back(f);
    }
  }
  std::vector<Outcome> outcomes(paths.size());
  analysis::ForEachInParallel(paths.size(),
                              [&](size_t i) { outcomes[i] = AnalyseFile(paths[i], options); });

  const files::UtcOffsetFn offset = files::LocalUtcOffset;
  auto list = nlohmann::ordered_json::array();
  std::string text;
  std::string summary = analysis::SummaryCsvHeader() + "\n";
  for (auto& o : outcomes) {
    if (!o.analysis) {
      std::cerr << "dorv: " << o.error << "\n";
      ++failed;
      continue;
    }
    if (inv.json)
      list.push_back(analysis::AnalysisJson(*o.analysis, offset));
    else
      text += (text.empty() ? "" : "\n") + analysis::AnalysisText(*o.analysis, offset);
    if (!inv.summary.empty()) summary += analysis::SummaryCsvRow(*o.analysis, offset) + "\n";
  }
  if (inv.json) {
    const auto& shown = !several && list.size() == 1 ? list[0] : list;
    if (several || !list.empty())
      std::cout << shown.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) << "\n";
  } else {
    std::cout << text;
  }
  std::cout.flush();
  if (!inv.summary.empty()) {
    std::ofstream out(inv.summary, std::ios::binary | std::ios::trunc);
    out << summary;
    out.close();
    if (!out)
      return Failure(inv.summary + ": cannot write the summary (" + std::strerror(errno) + ")");
  }
  return failed > 0 ? 1 : 0;
}

int Report(const Invocation& inv) {
  analysis::AnalysisOptions options;
  if (const int status = ReadOptions(inv, options)) return status;
  if (inv.out.empty()) return CommandUsage(inv, "-o PDF is needed");
  const std::string& path = inv.words.at(0);
  link::Recording recording;
  try {
    recording = files::LoadRecordingFile(path).recording;
  } catch (const std::exception& e) {
    const std::string why = e.what();
    return Failure(why.find(path) == std::string::npos ? path + ": " + why : why);
  }
  try {
    const analysis::Analysis a = analysis::Analyze(recording, options);
    viewer::WriteTripReport(inv.out, recording, a, files::LocalUtcOffset);
  } catch (const std::exception& e) {
    return Failure(std::string(e.what()));
  }
  std::cout << inv.out << "\n";
  return 0;
}

}  // namespace dorv::cli
