// The toolkit keeps its preferences (its options, the file chooser's
// favourites) in a folder under the home folder, which it creates when it
// writes them. A home folder that does not exist is not to be created for
// them: while the toolkit first reads them, HOME names a path under which
// nothing can ever be created, so they live in memory for the session.
#include "app/toolkit_home_ui.h"

#include <FL/Fl.H>
#include <FL/Fl_File_Chooser.H>

#include <cstdlib>
#include <string>

#include "model/model.h"

void KeepToolkitPreferencesForSession() {
  const char* home = std::getenv("HOME");
  if (home != nullptr && home[0] != '\0' && !ExistingHomeFolder().empty()) return;
  const bool had_home = home != nullptr;
  const std::string kept = had_home ? home : "";
  // A device, not a folder: no folder can be made under it, even by root.
  ::setenv("HOME", "/dev/null", 1);
  // The options are read once, at their first use; the file chooser's
  // preferences when the first chooser is built. Both keep the place they
  // were read from.
  Fl::option(Fl::OPTION_VISIBLE_FOCUS);
  { Fl_File_Chooser first("/", nullptr, Fl_File_Chooser::DIRECTORY, "Faderwerk"); }
  if (had_home) {
    ::setenv("HOME", kept.c_str(), 1);
  } else {
    ::unsetenv("HOME");
  }
}
