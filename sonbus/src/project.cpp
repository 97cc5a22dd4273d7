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
  ApplyMixDocument(faders);
  ApplyTracksText(tracks);
  if (have_prefs) ApplyPreferencesText(prefs);
  return true;
}

}  // namespace sonbus
