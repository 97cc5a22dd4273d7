// The commands that act on all three project files at once: "Store All",
// "Recall All" and "Mix", which writes the files and runs the engine.
#include <FL/Fl.H>
#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/core.h"
#include "document/document.h"
#include "settings/settings.h"

extern char** environ;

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
  std::string program = Path;
  if (!program.empty() && program.back() != '/') program += '/';
  program += kEngineName;
  return program;
}

// Runs the engine with no arguments in the working directory, without a
// shell, and waits for it. Reports a failure on the status line and
// returns false; returns true when it ran and exited with status 0.
bool RunEngine() {
  const std::string program = EnginePath();
  char* const argv[] = {const_cast<char*>(kEngineName), nullptr};
  pid_t pid = 0;
  const int err = ::posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv, environ);
  if (err != 0) {
    ReportStatus("Mix failed: could not start %s: %s", program.c_str(), std::strerror(err));
    return false;
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) {
      ReportStatus("Mix failed: lost track of %s: %s", kEngineName, std::strerror(errno));
      return false;
    }
  }
  if (WIFEXITED(status)) {
    if (WEXITSTATUS(status) == 0) return true;
    ReportStatus("Mix failed: %s exited with status %d", kEngineName, WEXITSTATUS(status));
    return false;
  }
  if (WIFSIGNALED(status)) {
    ReportStatus("Mix failed: %s was ended by signal %d (%s)", kEngineName, WTERMSIG(status),
                 strsignal(WTERMSIG(status)));
    return false;
  }
  ReportStatus("Mix failed: %s ended abnormally", kEngineName);
  return false;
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
  StageReadFromFile();
  ReadTracksFile();
  ReadPreferencesFile();
}

void Mix() {
  ReportStatus("Mixing");
  std::string failure;
  const bool written = WriteAllFiles(failure);
  // The engine blocks the event loop: show the state before it starts.
  ReportStatus("Mixing");
  Fl::flush();
  // The engine runs whatever the writers reported, as it always has; a file
  // that could not be written is then named instead of a plain success.
  if (!RunEngine()) return;
  if (written) {
    ReportStatus("Mix Complete");
  } else {
    ReportStatus("Mix ran on an old file: %s", failure.c_str());
  }
}
