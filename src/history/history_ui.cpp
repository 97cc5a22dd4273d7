// Undo and redo from the keyboard in every window, and the checkpoint after
// every handled event.
#include "history/history_ui.h"

#include <FL/Fl.H>

#include <string>

#include "history/history.h"
#include "model/model.h"

namespace {

// Runs each time the event loop has handled what came in (events, and the
// timers that repeat a held spinner arrow) and is about to wait: whatever
// the callbacks changed in the project becomes one step. While a mouse
// button holds a widget (a spinner arrow repeating, a drag) the gesture
// goes on: its changes become one step when the button is let go.
void CheckpointAfterEvents(void*) {
  if (Fl::pushed() != nullptr && Fl::event_buttons() != 0) return;
  HistoryCheckpoint();
}

// The shortcuts reach here as shortcut events that no widget used, from
// whichever window has the keyboard.
int UndoRedoKeys(int event) {
  // Not while a question or chooser waits for its answer: it is about the
  // project as it stands.
  if (event != FL_SHORTCUT || Fl::modal() != nullptr) return 0;
  const int state = Fl::event_state();
  if (!(state & FL_CTRL) || (state & (FL_ALT | FL_META))) return 0;
  switch (Fl::event_key()) {
    case 'z':
      if (state & FL_SHIFT)
        RedoStep();
      else
        UndoStep();
      return 1;
    case 'y':
      RedoStep();
      return 1;
    default:
      return 0;
  }
}

// Reports what was taken back or done again, and shows the project in every
// window (the whole refresh also puts the report on the status line).
void ShowStep(const char* verb, const std::string& name, const char* nothing) {
  if (name.empty()) {
    ReportStatus("%s", nothing);
    return;
  }
  ReportStatus("%s: %s", verb, name.c_str());
  RefreshWindows();
}

}  // namespace

void UndoStep() { ShowStep("Undo", HistoryUndo(), "Nothing to undo"); }

void RedoStep() { ShowStep("Redo", HistoryRedo(), "Nothing to redo"); }

void InstallUndoHistory() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  Fl::add_handler(UndoRedoKeys);
  Fl::add_check(CheckpointAfterEvents);
}
