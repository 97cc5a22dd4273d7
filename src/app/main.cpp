// Faderwerk: editor for the automation of an offline multitrack mix.
//   faderwerk [FOLDER]      start in the project folder FOLDER (default: here)
//   faderwerk --help | --version
#include <FL/Fl.H>
#include <FL/x.H>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/commands.h"
#include "app/control_ui.h"
#include "app/project_folder.h"
#include "app/project_folder_ui.h"
#include "app/toolkit_home_ui.h"
#include "history/history.h"
#include "model/model.h"
#include "recovery/recovery_ui.h"

#ifndef FADERWERK_VERSION
#define FADERWERK_VERSION "unknown"
#endif

namespace {

void Usage(std::FILE* out) {
  std::fprintf(out,
               "Usage: faderwerk [FOLDER]\n"
               "Edits the automation of an offline multitrack mix. The project is the\n"
               "three files faders.txt, prefs.txt and tracks.txt in FOLDER (default: the\n"
               "current folder); they are recalled at start when any of them is there.\n"
               "Started in the home folder without them, it asks for a project folder\n"
               "before it stores.\n"
               "Mix writes them and runs the engine sonbus there.\n"
               "\n"
               "  -h, --help     show this help and exit\n"
               "  -V, --version  show the version and exit\n"
               "\n"
               "Exit status: 0 after Quit, 1 without an X display, 2 on a usage error or\n"
               "a folder that cannot be used.\n");
}

}  // namespace

int main(int argc, char** argv) {
  const char* folder = nullptr;
  bool options_done = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (!options_done && arg == "--") {
      options_done = true;
    } else if (!options_done && (arg == "--help" || arg == "-h")) {
      Usage(stdout);
      return 0;
    } else if (!options_done && (arg == "--version" || arg == "-V")) {
      std::printf("faderwerk %s\n", FADERWERK_VERSION);
      return 0;
    } else if (!options_done && arg.size() > 1 && arg[0] == '-') {
      std::fprintf(stderr, "faderwerk: unknown option \"%s\"\n", argv[i]);
      Usage(stderr);
      return 2;
    } else if (folder != nullptr) {
      std::fprintf(stderr, "faderwerk: one project folder only, not also \"%s\"\n", argv[i]);
      Usage(stderr);
      return 2;
    } else {
      folder = argv[i];
    }
  }
  // The project files live in the working folder: a folder given is entered
  // before anything else.
  if (folder != nullptr && ::chdir(folder) != 0) {
    std::fprintf(stderr, "faderwerk: cannot open the project folder \"%s\": %s\n", folder,
                 std::strerror(errno));
    return 2;
  }

  const char* display = std::getenv("DISPLAY");
  if (display == nullptr || display[0] == '\0') {
    std::fprintf(stderr,
                 "faderwerk: no X display (DISPLAY is not set); start it from "
                 "a desktop session or under Xvfb\n");
    return 1;
  }
  // The engine's lines are passed on to standard output and error; when
  // whatever reads them has gone, the editor must go on (with its unstored
  // work), not be ended by SIGPIPE.
  ::signal(SIGPIPE, SIG_IGN);
  // Without a home folder that exists, nothing is created for the
  // toolkit's preferences (before the windows read them).
  KeepToolkitPreferencesForSession();
  ClearInternalArrays();
  BuildAllWindows(true);
  UpdateGUI();
  // A folder that holds a project opens with it, so that a first Store All or
  // Mix writes the project back rather than a fresh one over it.
  const bool recalled = StartupRecall();
  // What was recalled is the stored project, and nothing to undo; a file
  // that a store would change counts as unstored.
  HistoryResetKeepingRecalls();
  // A start in the home folder without a project (from the desktop menu)
  // asks for a project folder before anything is stored; a project opened
  // at start heads the recent folders.
  NoteStartFolder(folder != nullptr);
  if (recalled) RememberRecentFolder(WorkingFolder());
  ShowProjectFolder();
  // A copy of changes that an editor on this folder never stored is offered
  // back; from now on the project's unstored changes are kept in one.
  InstallRecovery();
  return Fl::run();
}
