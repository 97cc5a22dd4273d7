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
#include "widgets/widgets_ui.h"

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
               "Exit status: 0 after Quit, 1 without an X display (or when this text\n"
               "cannot be written), 2 on a usage error or a folder that cannot be used.\n");
}

// Ends --help and --version: what was printed must have reached standard
// output. A write that failed (a full disk, a closed file) is an error, exit
// status 1; a reader that has gone (faderwerk --help | head -1) is not, as
// it took what it wanted.
int FinishPrinted() {
  if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return 0;
  if (errno == EPIPE) return 0;
  std::fprintf(stderr, "faderwerk: cannot write to standard output: %s\n", std::strerror(errno));
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  // The engine's lines are passed on to standard output and error; when
  // whatever reads them has gone, the editor must go on (with its unstored
  // work), not be ended by SIGPIPE. The help's reader too may go.
  ::signal(SIGPIPE, SIG_IGN);
  const char* folder = nullptr;
  bool options_done = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (!options_done && arg == "--") {
      options_done = true;
    } else if (!options_done && (arg == "--help" || arg == "-h")) {
      Usage(stdout);
      return FinishPrinted();
    } else if (!options_done && (arg == "--version" || arg == "-V")) {
      std::printf("faderwerk %s\n", FADERWERK_VERSION);
      return FinishPrinted();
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
  // Without a home folder that exists, nothing is created for the
  // toolkit's preferences (before the windows read them).
  KeepToolkitPreferencesForSession();
  SetWindowIdentity();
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
