// The questions before the program could lose work: quitting or opening
// another folder with unstored changes, and replacing a project file that
// someone else wrote.
#include "app/questions_ui.h"

#include <FL/fl_ask.H>

#include <cstring>
#include <string>

#include "app/commands.h"
#include "app/project_folder.h"
#include "history/history.h"
#include "model/catalogue.h"
#include "model/model.h"
#include "widgets/widgets_ui.h"

namespace {

// The question's text: what is gone from the disk, then the files that do
// not hold the project's changes.
std::string LeavingQuestion(const std::string& trouble, const std::string& files) {
  std::string text;
  if (!trouble.empty()) text = trouble + ".";
  if (!files.empty()) {
    if (!text.empty()) text += "\n";
    text += "The project has changes not yet stored in " + files + ".";
  }
  return text;
}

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
  // A project folder or file deleted while open holds nothing any more.
  const std::string trouble = ProjectFolderTrouble(true);
  if (files.empty() && trouble.empty()) return true;
  asking = true;
  fl_message_title("Unstored changes");
  // Escape and closing the question cancel; Enter stores.
  const int answer =
      fl_choice("%s", "Cancel", "Store All", discard, LeavingQuestion(trouble, files).c_str());
  asking = false;
  switch (answer) {
    case 1:
      // Goes only once every file holds the project; a store that was held
      // back, refused or failed (or found no folder to store in) has said
      // why on the status line, and the project stays.
      return StoreAll() && UnstoredFilesText().empty() && ProjectFolderTrouble().empty();
    case 2:
      return true;
    default:
      return false;
  }
}

// The project file by its name.
bool FileByName(const char* name, ProjectFile& file) {
  for (int i = 0; i < kProjectFileCount; ++i) {
    if (std::strcmp(PROJECT_FILE_NAMES[i], name) == 0) {
      file = static_cast<ProjectFile>(i);
      return true;
    }
  }
  return false;
}

// What "Recall it first" would replace: the project's changes that the
// file does not hold; empty when none.
std::string WhatRecallReplaces(const char* name) {
  ProjectFile file;
  if (!FileByName(name, file)) return std::string();
  const std::string changes = UnstoredChangesText(file);
  if (changes.empty()) return std::string();
  return std::string("\n\"Recall it first\" replaces your unstored changes to ") + name + ": " +
         changes + ".";
}

}  // namespace

bool MayQuit() { return MayLetProjectGo("Quit without storing"); }

bool MayLeaveProject() { return MayLetProjectGo("Don't store"); }

OverwriteAnswer AskOverwrite(const char* file, const std::string& why) {
  fl_message_title("File changed on disk");
  // Escape and closing the question cancel; Enter recalls, which loses
  // nothing that is on disk.
  const int answer =
      fl_choice("%s.\nOverwriting it loses what is in %s now.%s", "Cancel", "Recall it first",
                "Overwrite", why.c_str(), file, WhatRecallReplaces(file).c_str());
  switch (answer) {
    case 1:
      return OverwriteAnswer::RecallFirst;
    case 2:
      return OverwriteAnswer::Overwrite;
    default:
      return OverwriteAnswer::Cancel;
  }
}
