// The widget tests' windows: every window built once and unshown, the
// status line read from the control window.
#include <FL/Fl_Output.H>
#include <FL/Fl_Round_Button.H>
#include <FL/Fl_Spinner.H>

#include <string>

#include "app/control_ui.h"
#include "effects/effects_ui.h"
#include "faders/faders_ui.h"
#include "model/model.h"
#include "support/test_support.h"

void EnsureWindowsBuilt() {
  static bool built = false;
  if (built) return;
  BuildAllWindows(false);
  built = true;
}

std::string StatusLine() {
  const char* v = TextResponse ? TextResponse->value() : nullptr;
  return v ? v : "";
}

void PrepareProjectTestDisplay() {
  EnsureWindowsBuilt();
  // Tests write project files by hand: no question before replacing them
  // unless a test sets one of its own.
  SetOverwriteQuestion(nullptr);
  if (TimeIndex) TimeIndex->value(1);
  if (Bank) Bank->value(1);
  // The Effects window's selector as built ("Channel" lit) and the matrix
  // pages back on bank 1.
  if (SelectRegularChannel) {
    SelectRegularChannel->value(1);
    SelectGroupChannel->value(0);
    SelectMasterChannel->value(0);
    RegularNum->value(1);
    GroupNum->value(1);
  }
  if (SubBank) SubBank->value(1);
  if (VcaBank) VcaBank->value(1);
  UpdateGUI();
}
