// The commands that act on all three project files at once: "Store All",
// "Recall All" and "Mix", which writes the files and runs the engine while
// its progress window is shown.
#include <FL/Fl_Double_Window.H>

#include <string>

#include "core/core.h"
#include "document/document.h"
#include "settings/settings.h"

namespace {

const char* const kEngineName = "sonbus";

// The three writers, in the order every whole-project command runs them.
bool (*const kWriters[])() = {StorePreferencesFile, StoreTracksFile, StoreFadersFile};

// Runs the three writers in order; on failure, failure holds the report of
// the first writer that failed (each writer reports its own failure).
bool WriteAllFiles(std::string& failure) {
  bool ok = true;
  for (bool (*write)() : kWriters) {
    if (!write() && ok) {
      ok = false;
      failure = tbuffer;
    }
  }
  return ok;
}

// The engine's file: Path, a "/" unless Path is empty or ends with one,
// then "sonbus". An empty Path leaves the bare name for a search of PATH.
std::string EnginePath() {
  std::string program = ExpandHomePath(Path);
  if (!program.empty() && program.back() != '/') program += '/';
  program += kEngineName;
  return program;
}

}  // namespace

void SaveAll() {
  std::string failure;
  if (WriteAllFiles(failure)) {
    ReportStatus("Save Complete");
  } else {
    ReportStatus("%s", failure.c_str());
  }
}

void RecallAll() {
  // The mix document's reader refreshes every window; the two later readers
  // refresh what they change and leave the last report on the status line.
  RecallWarning.clear();
  StageReadFromFile();
  ReadTracksFile();
  ReadPreferencesFile();
  // Values read as 0 outweigh the last reader's byte count.
  if (!RecallWarning.empty()) ReportStatus("%s", RecallWarning.c_str());
}

void Mix() {
  // One engine at a time: a Mix from a shortcut while the progress window
  // is up only brings that window to the front.
  if (MixRunning()) {
    if (MixProgressWindow && MixProgressWindow->shown()) MixProgressWindow->show();
    return;
  }
  ReportStatus("Mixing");
  std::string failure;
  const bool written = WriteAllFiles(failure);
  ReportStatus("Mixing");
  // The engine runs whatever the writers reported, as it always has; a file
  // that could not be written is then named instead of a plain success.
  const std::string program = EnginePath();
  EngineRun run;
  std::string error;
  if (!run.Start(program, kEngineName, error)) {
    ReportStatus("Mix failed: could not start %s: %s", program.c_str(), error.c_str());
    return;
  }
  WaitForEngine(run);
  ReportStatus("%s", DescribeEngineEnd(run, kEngineName, written ? std::string() : failure).c_str());
}
