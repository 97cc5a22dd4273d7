#include "project.h"

#include <unistd.h>

#include "core/core.h"
#include "document/document.h"
#include "settings/settings.h"

namespace sonbus {

bool LoadProject(std::string& error) {
  ClearInternalArrays();
  std::string faders, tracks, prefs, why;
  if (!ReadWholeFile("faders.txt", faders, why)) {
    error = "cannot read faders.txt: " + why;
    return false;
  }
  if (!ReadWholeFile("tracks.txt", tracks, why)) {
    error = "cannot read tracks.txt: " + why;
    return false;
  }
  const bool have_prefs = ::access("prefs.txt", F_OK) == 0;
  if (have_prefs && !ReadWholeFile("prefs.txt", prefs, why)) {
    error = "cannot read prefs.txt: " + why;
    return false;
  }
  // A value that is not a number would be rendered as 0 without a word:
  // such a project is refused, with the editor's message.
  BadNumbers bad_faders, bad_prefs;
  CutNames cut;
  ApplyMixDocument(faders, &bad_faders);
  ApplyTracksText(tracks, &cut);
  if (have_prefs) ApplyPreferencesText(prefs, &bad_prefs);
  if (bad_faders.count > 0 || bad_prefs.count > 0) {
    error = DescribeBadNumbers(bad_faders.count > 0 ? "faders.txt" : "prefs.txt",
                               bad_faders.count > 0 ? bad_faders : bad_prefs);
    return false;
  }
  // A path cut to the name cell names another file, or none: the project
  // is refused rather than mixed from what the cut happens to find.
  if (cut.count > 0) {
    error = "track " + std::to_string(cut.first_slot) + ": path longer than " +
            std::to_string(NAME_CELL - 1) + " characters: " + CutWithEllipsis(cut.first, 60);
    if (cut.count > 1) error += " (and " + std::to_string(cut.count - 1) + " more)";
    return false;
  }
  return true;
}

}  // namespace sonbus
