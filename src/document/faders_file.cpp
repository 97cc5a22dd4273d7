// faders.txt on disk: the Store and Recall commands of the control window.
// Composing and parsing live in writer.cpp and reader.cpp; this file adds the
// file access, the reports and the refresh of the windows.
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "document/document.h"
#include "history/history.h"
#include "model/model.h"

namespace {

const char kFaderFile[] = "faders.txt";

}  // namespace

long ReadFaderFile(FaderFileRead* what, std::string* reason) {
  FaderFileRead found = FaderFileRead::Read;
  std::string error;
  std::string text;
  struct stat st;
  if (::stat(kFaderFile, &st) != 0 && errno == ENOENT) {
    found = FaderFileRead::Missing;
    error = std::strerror(ENOENT);
  } else if (ProjectFileRefused(kFaderFile, error)) {
    found = FaderFileRead::Refused;
  } else if (!ReadWholeFile(kFaderFile, text, error)) {
    std::printf("fader file read error\n");
    found = FaderFileRead::Failed;
  } else if (text.empty()) {
    std::printf("faders.txt file is empty\n");
    found = FaderFileRead::Empty;
  }
  if (what) *what = found;
  if (reason) *reason = error;
  if (found != FaderFileRead::Read) return 0;
  reserve_fbuff.swap(text);
  return static_cast<long>(reserve_fbuff.size());
}

void MakeNewFile() {
  if (MixName[0] == '\0') CopyToCell(MixName, "mixFilename");
  std::string error;
  WriteFileAtomically(kFaderFile, std::string(MixName) + "\n", error);
}

long WriteFaderFile(const std::string& text) {
  std::string error;
  if (!WriteFileAtomically(kFaderFile, text, error)) {
    ReportStatus("Cannot write faders.txt: %s", error.c_str());
    return 0;
  }
  return static_cast<long>(text.size());
}

// Reads the old faders.txt for a store and asks before replacing it; false
// when the store stops here. foreign gets the old file's foreign lines.
bool PrepareFadersStore(std::string& foreign) {
  FaderFileRead what;
  std::string reason;
  ReadFaderFile(&what, &reason);
  if (what == FaderFileRead::Read || what == FaderFileRead::Empty) {
    if (what == FaderFileRead::Empty) reserve_fbuff.clear();
    std::string why;
    const OverwriteAnswer answer = AskBeforeReplacing(kFaderFile, &reserve_fbuff, &why);
    if (answer != OverwriteAnswer::Overwrite) {
      // The store ends here; a recall asked for is an undo step of its own.
      HistoryFileStored(ProjectFile::Faders, false);
      return HoldBackStore(answer, why, StageReadFromFile, kFaderFile);
    }
  }
  switch (what) {
    case FaderFileRead::Read:
      break;
    case FaderFileRead::Missing:
      MakeNewFile();
      RefreshWindows();  // an empty mix name has just become "mixFilename"
      ReportStatus("Created new faders.txt file");
      reserve_fbuff.clear();
      break;
    case FaderFileRead::Empty:
      reserve_fbuff.clear();
      break;
    case FaderFileRead::Failed:
      // Its foreign lines would be lost: leave the old file alone.
      ReportStatus("Cannot read faders.txt: %s (not stored)", reason.c_str());
      return HistoryFileStored(ProjectFile::Faders, false);
    case FaderFileRead::Refused:
      ReportStatus("%s; not stored", reason.c_str());
      return HistoryFileStored(ProjectFile::Faders, false);
  }
  // A file that still holds what this program last wrote holds the
  // foreign lines carried into it then: they need not be searched for again.
  if (!KeptWithSeenFile(kFaderFile, reserve_fbuff, foreign))
    foreign = ForeignMixLines(reserve_fbuff);
  return true;
}

bool StoreFadersFile() {
  HistoryStoreBegins();
  std::string foreign;
  if (!PrepareFadersStore(foreign)) return false;
  reserve_fbuff = ComposeMixDocumentCarrying(foreign, reserve_fbuff.size());
  const long written = WriteFaderFile(reserve_fbuff);
  if (written <= 0) return HistoryFileStored(ProjectFile::Faders, false);
  KeepWithSeenFile(kFaderFile, std::move(foreign));
  ReportStatus("Wrote %li bytes to faders.txt", written);
  return HistoryFileStored(ProjectFile::Faders, true, &reserve_fbuff, ComposeMixDocument);
}

void StageWriteToFile() { StoreFadersFile(); }

void StageReadFromFile() {
  HistoryNameStep("Recall Faders / Effects");
  FaderFileRead what;
  std::string reason;
  const long n = ReadFaderFile(&what, &reason);
  switch (what) {
    case FaderFileRead::Read:
      break;
    case FaderFileRead::Empty:
      NoteFileAsSeen(kFaderFile, std::string());
      ReportStatus("faders.txt file is empty");
      return;
    case FaderFileRead::Missing:
      ReportStatus("Cannot read faders.txt: %s", reason.c_str());
      return;
    case FaderFileRead::Failed:
      // A file that is there but was not recalled stays the last word of
      // Recall All, which the readers after it would otherwise cover.
      ReportStatus("Cannot read faders.txt: %s", reason.c_str());
      RecallWarning = tbuffer;
      return;
    case FaderFileRead::Refused:
      ReportStatus("%s", reason.c_str());
      RecallWarning = tbuffer;
      return;
  }
  NoteFileAsSeen(kFaderFile, reserve_fbuff);
  ReportStatus("Read %li bytes from faders.txt", n);
  BadNumbers bad;
  CellChanges cells;
  ApplyMixDocument(reserve_fbuff, &bad, &cells);
  // As with prefs.txt, the limited values are what the recall gives: the
  // report says so, and the next store writes them.
  std::vector<std::string> limited;
  LimitRecalledTimeline(limited);
  // From now on faders.txt counts as unstored when a store would change it.
  HistoryFileRecalled(ProjectFile::Faders, reserve_fbuff, ComposeMixDocument);
  RefreshWindows();
  std::vector<std::string> warnings;
  // a binary or cut-off file is recalled as far as it reads, and said so
  const std::string damage = MixDocumentDamage(reserve_fbuff);
  if (!damage.empty()) warnings.push_back(std::string(kFaderFile) + " " + damage);
  warnings.push_back(
      DescribeDroppedTimeLines(kFaderFile, TimeLinesBeyondTheIndices(reserve_fbuff)));
  warnings.push_back(DescribeBadNumbers(kFaderFile, bad));
  warnings.push_back(DescribeLimitedValues(kFaderFile, limited));
  warnings.push_back(DescribeCellChanges(kFaderFile, cells));
  warnings.push_back(
      DescribeIndentedKeyLines(kFaderFile, KeyLinesIndentedWithBlanks(reserve_fbuff)));
  if (HasWindowsLineEndings(reserve_fbuff))
    warnings.push_back(DescribeWindowsLineEndings(kFaderFile));
  RecallWarning = JoinWarnings(warnings);
  if (!RecallWarning.empty())
    ReportStatus("%s", CutWithEllipsis(RecallWarning, STATUS_CELL - 1).c_str());
}
