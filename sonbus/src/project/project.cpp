#include "project/project.h"

#include <unistd.h>

#include <string>
#include <vector>

#include "document/document.h"
#include "model/model.h"
#include "settings/settings.h"

namespace sonbus {

namespace {

// The settings that fix how long the mix is: beyond their range (a tail of
// 1e30 s) they would turn into hours of silence, so the project is refused.
bool SetsTheLength(const std::string& entry) {
  static const char* const kKeys[] = {"start", "length", "xin", "xout", "head", "tail"};
  const std::string key = entry.substr(0, entry.find(' '));
  for (const char* k : kKeys)
    if (key == k) return true;
  return false;
}

// Settings that the reader limited to their controls' range ("pan 7 read as
// 6"): the mix goes on with the limited value and a warning, unless one of
// them sets the mix's length.
bool CheckLimitedSettings(const std::vector<std::string>& limited, std::string& error,
                          std::vector<std::string>* warnings) {
  for (const std::string& entry : limited) {
    if (SetsTheLength(entry)) {
      error = "prefs.txt: a value was out of range: " + entry + "; the project is not mixed";
      return false;
    }
  }
  if (warnings)
    for (const std::string& entry : limited)
      warnings->push_back("prefs.txt: a value was out of range: " + entry);
  return true;
}

}  // namespace

bool LoadProject(std::string& error, std::vector<std::string>* warnings) {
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
  std::vector<std::string> limited;
  if (have_prefs) ApplyPreferencesText(prefs, &bad_prefs, &limited);
  if (bad_faders.count > 0 || bad_prefs.count > 0) {
    error = DescribeBadNumbers(bad_faders.count > 0 ? "faders.txt" : "prefs.txt",
                               bad_faders.count > 0 ? bad_faders : bad_prefs);
    return false;
  }
  if (!CheckLimitedSettings(limited, error, warnings)) return false;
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
