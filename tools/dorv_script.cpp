// dorv-script: runs a script of user actions against the utility's forms,
// headless. See the README for the grammar.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "app/program.h"
#include "core/text.h"
#include "dorv_version.h"
#include "tools/script_runner.h"

namespace {

// The usage text goes to standard error with status 2 on a bad command line, and to standard
// output with status 0 for --help.
const char kUsage[] =
    "usage: dorv-script [--screen WxH] [--clock \"yyyy/mm/dd hh:mm:ss\"] SCRIPT|-\n"
    "       dorv-script --help | --version\n"
    "Starts the utility headless and runs a script of user actions against its\n"
    "windows (SCRIPT - reads standard input). Exit status: 0 when every line ran\n"
    "and held, 1 at the first failed check, 2 for a script error.\n";

int Usage() {
  std::cerr << kUsage;
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  int screenW = 1024, screenH = 768;
  bool haveClock = false;
  dorv::core::TDateTime clock = 0;
  std::string scriptPath;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--help") {
      std::cout << kUsage;
      return 0;
    }
    if (a == "--version") {
      std::cout << "dorv-script " << DORV_VERSION << "\n";
      return 0;
    }
    // "--screen" and "--clock" take the next argument only when there is one; a trailing
    // "--screen" falls through to the later branches, and because it begins with '-' it ends in a
    // usage error. "800x600" sets the screen to 800 by 600.
    if (a == "--screen" && i + 1 < argc) {
      if (std::sscanf(argv[++i], "%dx%d", &screenW, &screenH) != 2 || screenW <= 0 || screenH <= 0)
        return Usage();
    } else if (a == "--clock" && i + 1 < argc) {
      if (!dorv::core::ParseYmdHms(argv[++i], clock)) {
        std::cerr << "dorv-script: --clock " << argv[i]
                  << ": no such date and time (yyyy/mm/dd hh:mm:ss)\n";
        return 2;
      }
      haveClock = true;
    } else if (scriptPath.empty() && (a == "-" || a[0] != '-')) {
      scriptPath = a;
    } else {
      return Usage();
    }
  }
  if (scriptPath.empty()) return Usage();

  // The whole script is read before the application starts, so standard input is used up before
  // any form exists.
  std::vector<std::string> lines;
  {
    std::ifstream file;
    std::istream* in = &std::cin;
    if (scriptPath != "-") {
      file.open(scriptPath);
      if (!file) {
        std::cerr << "dorv-script: cannot read " << scriptPath << "\n";
        return 2;
      }
      in = &file;
    }
    for (std::string l; std::getline(*in, l);) lines.push_back(l);
  }

  dorv::app::ProgramHooks hooks;
  // These lambdas capture main's locals by reference; that holds because RunProgram is called and
  // returns within main.
  hooks.prepare = [&](dorv::ui::TApplication& app) {
    app.SetScreenSize(screenW, screenH);
    if (haveClock) app.SetClock(clock);
  };
  hooks.run = [&](dorv::ui::TApplication& app) {
    // TApplication's constructor creates a HeadlessModals as its modal boxes, which is what this
    // static_cast relies on.
    auto& modals = static_cast<dorv::ui::HeadlessModals&>(app.Modals());
    app.Loop().ProcessReady();
    dorv::tools::ScriptRunner runner(app, modals, std::cout, std::cerr);
    // The runner's status (0, 1 at a failed check, 2 at a script error) is what this hook returns.
    return runner.Run(lines);
  };
  return dorv::app::RunProgram(hooks);
}
