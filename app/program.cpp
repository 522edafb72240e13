/*
 * Starts and ends the window program. WindowProgramArguments settles the command line before
 * anything else. RunProgram then takes the single-instance lock when asked and makes the
 * application object. It lets hooks.prepare fit that object to a front end, has CreateForms create
 * the nine forms and join them, runs hooks.run as the main loop, and destroys the forms. Any
 * exception from preparation, creation or the loop goes to the application's exception display,
 * and the forms are destroyed all the same.
 */
#include "app/program.h"

#include <cstdio>
#include <cstring>
#include <optional>

#include "app/main_window.h"
#include "dialogs/device_id_dialog.h"
#include "dialogs/history_window.h"
#include "dialogs/port_chooser.h"
#include "dialogs/reservation_dialog.h"
#include "dialogs/wait_option_dialog.h"
#include "dorv_version.h"
#include "platform/instance_lock.h"
#include "viewer/all_axis_statistics_window.h"
#include "viewer/event_list_window.h"
#include "viewer/graph_window.h"
#include "viewer/statistics_window.h"

namespace dorv::app {

void CreateForms(ui::TApplication& application) {
  application.CreateForm(Form1);
  application.CreateForm(viewer::Form2);
  application.CreateForm(dialogs::Form3);
  application.CreateForm(viewer::Form4);
  application.CreateForm(dialogs::Form5);
  application.CreateForm(dialogs::Form6);
  application.CreateForm(viewer::Form7);
  application.CreateForm(viewer::Form8);
  application.CreateForm(dialogs::Form9);
  // Each window gets what it works with.
  viewer::Form2->SetSource(Form1);
  viewer::Form2->SetStatisticsWindows(viewer::Form4, viewer::Form7);
  viewer::Form4->SetGraph(viewer::Form2);
  viewer::Form7->SetGraph(viewer::Form2);
  viewer::Form2->SetEventList(viewer::Form8);
  viewer::Form8->SetGraph(viewer::Form2);
  dialogs::Form3->SetOwner(Form1);
  dialogs::Form5->SetOwner(Form1);
  dialogs::Form6->SetOwner(Form1);
  dialogs::Form9->SetOwner(Form1);
  Form1->SetHistoryWindow(dialogs::Form9);
  dialogs::InstallPortChooser();
  Form1->Show();
}

int WindowProgramArguments(int argc, char** argv) {
  static const char kUsage[] =
      "usage: dorv-updater [--help] [--version]\n"
      "Opens the DORV logger utility's window. The utility finds the logger by itself\n"
      "on the USB serial ports; only one copy runs at a time.\n";
  // Only the first argument decides, as each branch returns: "--version --x" prints the version
  // and gives 0.
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--help")) {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (!std::strcmp(argv[i], "--version")) {
      std::printf("dorv-updater %s\n", DORV_VERSION);
      return 0;
    }
    std::fprintf(stderr, "dorv-updater: unknown argument: %s\n%s", argv[i], kUsage);
    return 2;
  }
  // No arguments: the window is to run.
  return -1;
}

int RunProgram(const ProgramHooks& hooks) {
  // Only one copy runs: a second start ends at once, and says so on standard
  // error (and in a box, for a window). A runtime directory that cannot
  // hold the lock is said, not taken for one.
  std::optional<platform::InstanceLock> instanceMutex;
  if (hooks.singleInstance) instanceMutex.emplace("orewadorvda");
  // An error text means the lock could not be taken at all; an empty one means another copy holds
  // it. Both end with 1.
  if (instanceMutex && !instanceMutex->Acquired()) {
    std::string box;
    if (!instanceMutex->Error().empty()) {
      std::fprintf(stderr, "dorv: %s\n", instanceMutex->Error().c_str());
      box = "起動できません: " + instanceMutex->Error();
    } else {
      std::fprintf(stderr, "dorv: another copy of the utility is running (it holds %s); ends\n",
                   instanceMutex->Holder().c_str());
      box = "DORV_UPDATER はすでに起動しています。\n起動中のウィンドウをお使いください。";
    }
    if (hooks.boxForAnotherCopy) {
      // An application object of its own, with no forms, only for the box; prepare runs first for
      // its modal services.
      ui::TApplication application;
      application.Title = "DORV_UPDATER";
      if (hooks.prepare) hooks.prepare(application);
      application.Modals().ShowMessage(box);
    }
    return 1;
  }

  // Stays 0 when run is not given or an exception ends the run.
  int code = 0;
  ui::TApplication application;
  application.Title = "DORV_UPDATER";
  try {
    if (hooks.prepare) hooks.prepare(application);
    CreateForms(application);
    if (hooks.run) code = hooks.run(application);
  } catch (...) {
    // Shown by the standard exception display; the program then ends normally.
    application.HandleException(std::current_exception());
  }
  application.DestroyForms();
  return code;
}

}  // namespace dorv::app
