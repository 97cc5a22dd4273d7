// Faderwerk: editor for the automation of an offline multitrack mix.
#include <FL/Fl.H>
#include <FL/x.H>

#include <cstdio>
#include <cstdlib>

#include "core/core.h"
#include "faders/faders.h"
#include "history/history.h"

int main(int argc, char** argv) {
  (void)argc;
  (void)argv;
  const char* display = std::getenv("DISPLAY");
  // An empty DISPLAY counts as unset. The test comes before any window is built, so the user gets
  // this message and exit status 1.
  if (display == nullptr || display[0] == '\0') {
    std::fprintf(stderr,
                 "faderwerk: no X display (DISPLAY is not set); start it from "
                 "a desktop session or under Xvfb\n");
    return 1;
  }
  ClearInternalArrays();
  BuildAllWindows(true);
  UpdateGUI();
  HistoryReset();
  // Runs until no window is left open; its result is the exit status.
  return Fl::run();
}
