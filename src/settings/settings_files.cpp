// The Store and Recall commands of prefs.txt and tracks.txt: the file work
// around the headless composers and parsers, with the status line reports
// and the refreshes of the windows.
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "document/document.h"
#include "history/history.h"
#include "model/model.h"
#include "settings/settings.h"

namespace {

const char* const kPrefsFile = "prefs.txt";
const char* const kTracksFile = "tracks.txt";

bool FileIsMissing(const char* name) {
  struct stat st;
  return ::stat(name, &st) != 0 && errno == ENOENT;
}

// Reads a project file. A missing file gives false with no report; any
// other failure is reported, kept as the recall's warning (Recall All shows
// it over the byte counts of the files after it) and also gives false.
bool ReadProjectFile(const char* name, std::string& text) {
  if (FileIsMissing(name)) return false;
  std::string error;
  if (ProjectFileRefused(name, error)) {
    ReportStatus("%s", error.c_str());
    RecallWarning = tbuffer;
    return false;
  }
  if (ReadWholeFile(name, text, error)) return true;
  ReportStatus("Could not read %s: %s", name, error.c_str());
  RecallWarning = tbuffer;
  return false;
}

// What a store of tracks.txt writes; the old file plays no part.
std::string ComposeTracksFor(const std::string&) { return ComposeTracksText(); }

// Shows the warnings of a recall (those given, then Windows line ends) and
// keeps them for Recall All.
void ReportRecallWarnings(const char* name, const std::string& text,
                          std::vector<std::string>& warnings) {
  if (HasWindowsLineEndings(text)) warnings.push_back(DescribeWindowsLineEndings(name));
  RecallWarning = JoinWarnings(warnings);
  if (!RecallWarning.empty())
    ReportStatus("%s", CutWithEllipsis(RecallWarning, STATUS_CELL - 1).c_str());
}

}  // namespace

bool StorePreferencesFile() {
  HistoryStoreBegins();
  // The old file's foreign lines are carried over; an old file that exists
  // but cannot be read is left alone rather than replaced without them.
  std::string old_text;
  std::string error;
  if (ProjectFileRefused(kPrefsFile, error)) {
    ReportStatus("%s; not stored", error.c_str());
    return HistoryFileStored(ProjectFile::Prefs, false);
  }
  if (!FileIsMissing(kPrefsFile) && !ReadWholeFile(kPrefsFile, old_text, error)) {
    ReportStatus("Could not write %s: the old file cannot be read: %s", kPrefsFile, error.c_str());
    return HistoryFileStored(ProjectFile::Prefs, false);
  }
  std::string why;
  const OverwriteAnswer answer = AskBeforeReplacing(kPrefsFile, &old_text, &why);
  if (answer != OverwriteAnswer::Overwrite) {
    // The store ends here; a recall asked for is an undo step of its own.
    HistoryFileStored(ProjectFile::Prefs, false);
    return HoldBackStore(answer, why, ReadPreferencesFile, kPrefsFile);
  }
  const std::string text = ComposePreferencesText(old_text);
  if (!WriteFileAtomically(kPrefsFile, text, error)) {
    ReportStatus("Could not write %s: %s", kPrefsFile, error.c_str());
    return HistoryFileStored(ProjectFile::Prefs, false);
  }
  ReportStatus("Wrote %zu bytes to prefs.txt", text.size());
  return HistoryFileStored(ProjectFile::Prefs, true, &text, ComposePreferencesText);
}

void WritePreferencesFile() { StorePreferencesFile(); }

void ReadPreferencesFile() {
  HistoryNameStep("Recall Preferences");
  std::string text;
  if (!ReadProjectFile(kPrefsFile, text)) return;
  NoteFileAsSeen(kPrefsFile, text);
  ReportStatus("Read %zu bytes from prefs.txt", text.size());
  BadNumbers bad;
  std::vector<std::string> limited;
  CellChanges cells;
  ApplyPreferencesText(text, &bad, &limited, &cells);
  HistoryFileRecalled(ProjectFile::Prefs, text, ComposePreferencesText);
  RefreshWindows();
  std::vector<std::string> warnings;
  // a binary or cut-off file is recalled as far as it reads, and said so
  const std::string damage = SettingsFileDamage(text);
  if (!damage.empty()) warnings.push_back(std::string(kPrefsFile) + " " + damage);
  warnings.push_back(DescribeBadNumbers(kPrefsFile, bad));
  warnings.push_back(DescribeLimitedValues(kPrefsFile, limited));
  warnings.push_back(DescribeCellChanges(kPrefsFile, cells));
  ReportRecallWarnings(kPrefsFile, text, warnings);
}

bool StoreTracksFile() {
  HistoryStoreBegins();
  const std::string text = ComposeTracksText();
  std::string error;
  if (ProjectFileRefused(kTracksFile, error)) {
    ReportStatus("%s; not stored", error.c_str());
    return HistoryFileStored(ProjectFile::Tracks, false);
  }
  std::string why;
  const OverwriteAnswer answer = AskBeforeReplacing(kTracksFile, nullptr, &why);
  if (answer != OverwriteAnswer::Overwrite) {
    HistoryFileStored(ProjectFile::Tracks, false);
    return HoldBackStore(answer, why, ReadTracksFile, kTracksFile);
  }
  if (!WriteFileAtomically(kTracksFile, text, error)) {
    // The placeholders are given only once the file holds them.
    ReportStatus("Could not write %s: %s", kTracksFile, error.c_str());
    return HistoryFileStored(ProjectFile::Tracks, false);
  }
  // The placeholders are part of the project now: the strips show them, so
  // a name typed later is seen to be muted.
  if (MarkUnnamedTracks() > 0) {
    RefreshWindows();
  }
  ReportStatus("Wrote %zu bytes to tracks.txt", text.size());
  return HistoryFileStored(ProjectFile::Tracks, true, &text, ComposeTracksFor);
}

void WriteTracksFile() { StoreTracksFile(); }

void ReadTracksFile() {
  HistoryNameStep("Recall Track Names");
  std::string text;
  if (!ReadProjectFile(kTracksFile, text)) return;
  NoteFileAsSeen(kTracksFile, text);
  ReportStatus("Read %zu bytes from tracks.txt", text.size());
  CutNames cut;
  CellChanges cells;
  bool ended = false;
  ApplyTracksText(text, &cut, &cells, &ended);
  HistoryFileRecalled(ProjectFile::Tracks, text, ComposeTracksFor);
  RefreshWindows();
  std::vector<std::string> warnings;
  // a cut-off file is recalled as far as it reads, and said so
  if (!ended) warnings.push_back(std::string(kTracksFile) + " has no \"end\" line");
  warnings.push_back(DescribeCutNames(cut));
  warnings.push_back(DescribeCellChanges(kTracksFile, cells));
  ReportRecallWarnings(kTracksFile, text, warnings);
}
