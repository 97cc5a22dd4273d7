// The commands that act on all three project files at once: "Store All",
// "Recall All" and the recall at start (Mix, which also runs the engine, is
// in mix_ui.cpp).
#include "app/commands.h"

#include <sys/stat.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include "app/project_folder.h"
#include "document/document.h"
#include "history/history.h"
#include "model/catalogue.h"
#include "model/model.h"
#include "settings/settings.h"

namespace {

// The three project files, in the order every whole-project command stores
// them: the file, whether its store carries the old file's foreign lines
// over (so the old file must be readable), its store and its recall.
struct ProjectStore {
  const char* file;
  bool reads_old_file;
  bool (*store)();
  void (*recall)();
};
const ProjectStore kStores[] = {
    {"prefs.txt", true, StorePreferencesFile, ReadPreferencesFile},
    {"tracks.txt", false, StoreTracksFile, ReadTracksFile},
    {"faders.txt", true, StoreFadersFile, StageReadFromFile},
};

// Decides for every file before any is written: a file that cannot be
// stored at all refuses the whole store (no question asked), then each file
// that another program changed is asked about. False, reported, when any
// file is refused or held back: nothing has been written then.
bool MayWriteEveryFile() {
  for (const ProjectStore& s : kStores) {
    const std::string refusal = StoreRefusal(s.file, s.reads_old_file);
    if (!refusal.empty()) {
      ReportStatus("Nothing stored: %s", refusal.c_str());
      return false;
    }
  }
  // While a question waits for its answer, another file may change: the
  // files are looked at again until a round asks nothing (an answered file
  // that stayed as it was is not asked about again).
  constexpr int kRounds = 8;
  for (int round = 0; round < kRounds; ++round) {
    bool asked = false;
    for (const ProjectStore& s : kStores) {
      std::string why;
      const OverwriteAnswer answer = AskBeforeReplacing(s.file, nullptr, &why);
      asked = asked || !why.empty();
      if (answer == OverwriteAnswer::Overwrite) continue;
      TakeStoreAbandoned();
      // "Recall it first" recalls that file alone, as one undo step.
      HoldBackStore(answer, why, s.recall, s.file);
      return false;
    }
    if (!asked) break;
  }
  return true;
}

// Runs the three stores once every file may be written.
bool WriteEveryFile(std::string& failure, bool* held_back) {
  bool ok = true;
  TakeStoreAbandoned();
  for (const ProjectStore& s : kStores) {
    if (!s.store() && ok) {
      ok = false;
      failure = tbuffer;
    }
    // A file changed again since it was asked about, and the user held it
    // back this time: nothing after it is written or run on a mixed-up
    // project.
    if (TakeStoreAbandoned()) {
      if (held_back) *held_back = true;
      return false;
    }
  }
  return ok;
}

}  // namespace

bool WriteAllFiles(std::string& failure, bool* held_back) {
  ForgetStoreApprovals();
  if (!MayWriteEveryFile()) {
    failure = tbuffer;
    if (held_back) *held_back = true;
    ForgetStoreApprovals();
    return false;
  }
  const bool ok = WriteEveryFile(failure, held_back);
  ForgetStoreApprovals();
  return ok;
}

namespace {

// The reports made while the start-up recall runs; they still reach the
// status line's own sink.
std::vector<std::string> g_recall_reports;
StatusSink g_sink_before_recall = nullptr;

void RecordRecallReport(const char* text) {
  // A refresh shows the last report again: that is no new report.
  if (text[0] != '\0' && (g_recall_reports.empty() || g_recall_reports.back() != text)) {
    g_recall_reports.push_back(text);
  }
  if (g_sink_before_recall) g_sink_before_recall(text);
}

// Anything by the name counts, even a link that leads nowhere: its reader
// then says what is wrong with it.
bool NameExists(const char* name) {
  struct stat st;
  return ::lstat(name, &st) == 0;
}

}  // namespace

bool StoreAll() {
  if (!ProjectFolderReadyForStore()) return false;
  std::string failure;
  if (WriteAllFiles(failure)) {
    ReportStatus("Save Complete");
    return true;
  }
  ReportStatus("%s", failure.c_str());
  return false;
}

void SaveAll() { StoreAll(); }

namespace {

// The three recalls of Recall All as one undo step; gives the warnings of
// all three files, joined.
std::string RecallAllFiles() {
  HistoryNameStep("Recall All");  // one undo step, not three
  // The mix document's reader refreshes every window; the two later readers
  // refresh what they change.
  static void (*const kRecalls[])() = {StageReadFromFile, ReadTracksFile, ReadPreferencesFile};
  std::vector<std::string> warnings;
  for (void (*recall)() : kRecalls) {
    RecallWarning.clear();
    recall();
    warnings.push_back(RecallWarning);
  }
  RecallWarning = JoinWarnings(warnings);
  return RecallWarning;
}

}  // namespace

void RecallAll() {
  // Warnings outweigh the last reader's byte count.
  const std::string warnings = RecallAllFiles();
  if (!warnings.empty()) ReportStatus("%s", CutWithEllipsis(warnings, STATUS_CELL - 1).c_str());
}

bool StartupRecall() {
  std::vector<std::string> missing;
  for (const char* name : PROJECT_FILE_NAMES) {
    if (!NameExists(name)) missing.push_back(name);
  }
  if (missing.size() == std::size(PROJECT_FILE_NAMES)) return false;
  // A named pipe, socket or device by a project file's name is refused by
  // its reader before it is opened (it could block for ever) and named on
  // the status line; the regular files are recalled all the same, so that a
  // later store never replaces them with an empty project.
  g_recall_reports.clear();
  g_sink_before_recall = CurrentStatusSink();
  SetStatusSink(RecordRecallReport);
  RecallAllFiles();  // each reader's report is gathered below
  SetStatusSink(g_sink_before_recall);

  // "Read N bytes from F" names a file read; a file that is not there is
  // no problem here; anything else is one and is shown.
  std::string read, problems;
  std::vector<std::string> shown;
  for (const std::string& report : g_recall_reports) {
    static const char kFrom[] = " bytes from ";
    const std::size_t from = report.find(kFrom);
    if (report.compare(0, 5, "Read ") == 0 && from != std::string::npos) {
      read += (read.empty() ? "" : ", ") + report.substr(from + sizeof kFrom - 1);
      continue;
    }
    bool about_missing = false;
    for (const std::string& name : missing) {
      if (report.find(name) != std::string::npos) about_missing = true;
    }
    // A report seen twice (a refresh shows the last one again) is shown
    // once.
    if (about_missing || std::find(shown.begin(), shown.end(), report) != shown.end()) continue;
    shown.push_back(report);
    problems += (problems.empty() ? "" : "; ") + report;
  }
  std::string text = read.empty() ? std::string() : "Recalled " + read;
  if (!problems.empty()) text += (text.empty() ? "" : "; ") + problems;
  ReportStatus("%s", CutWithEllipsis(text, STATUS_CELL - 1).c_str());
  return true;
}
