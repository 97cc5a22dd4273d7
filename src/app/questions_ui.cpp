// The questions before the program could lose work: quitting or opening
// another folder with unstored changes, and replacing a project file that
// someone else wrote.
#include "app/questions_ui.h"

#include <FL/fl_ask.H>

#include <string>

#include "app/commands.h"
#include "history/history.h"
#include "model/model.h"
#include "widgets/widgets_ui.h"

namespace {

// True when the project may go: nothing unstored, stored now, or the user
// chose not to store; discard is the label of that choice.
bool MayLetProjectGo(const char* discard) {
  // The question runs an event loop of its own; a second request meanwhile
  // (the window manager's close, another Ctrl+O) waits for its answer.
  static bool asking = false;
  if (asking) return false;
  // Typing not yet committed counts, as leaving its field would: the window
  // manager's close of the control window leaves the keyboard where it was.
  CommitFocusedField();
  const std::string files = UnstoredFilesText();
  if (files.empty()) return true;
  asking = true;
  fl_message_title("Unstored changes");
  // Escape and closing the question cancel; Enter stores.
  const int answer = fl_choice("The project has changes not yet stored in %s.", "Cancel",
                               "Store All", discard, files.c_str());
  asking = false;
  switch (answer) {
    case 1:
      // Goes only once every file holds the project; a store that failed
      // (or found no folder to store in) has said why on the status line.
      SaveAll();
      return UnstoredFilesText().empty();
    case 2:
      return true;
    default:
      return false;
  }
}

}  // namespace

bool MayQuit() { return MayLetProjectGo("Quit without storing"); }

bool MayLeaveProject() { return MayLetProjectGo("Don't store"); }

OverwriteAnswer AskOverwrite(const char* file, const std::string& why) {
  fl_message_title("File changed on disk");
  // Escape and closing the question cancel; Enter recalls, which loses
  // nothing that is on disk.
  const int answer = fl_choice("%s.\nOverwriting it loses what is in %s now.", "Cancel",
                               "Recall it first", "Overwrite", why.c_str(), file);
  switch (answer) {
    case 1:
      return OverwriteAnswer::RecallFirst;
    case 2:
      return OverwriteAnswer::Overwrite;
    default:
      return OverwriteAnswer::Cancel;
  }
}
