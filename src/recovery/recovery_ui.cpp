// Crash recovery in the running editor: the copy offered at start, a timer
// that keeps the copy as the project changes, the signals that end the
// editor (SIGTERM, SIGHUP, SIGINT), and the copy at every other end.
#include "recovery/recovery_ui.h"

#include <FL/Fl.H>
#include <FL/fl_ask.H>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

#include "history/history.h"
#include "model/model.h"
#include "recovery/recovery.h"
#include "widgets/widgets_ui.h"

namespace {

// Seconds between two looks at the project: a copy is written at most this
// often, and only when the project changed since the last one.
constexpr double kInterval = 2.0;

struct Recovery {
  RecoveryKeeper keeper;
  std::string folder;      // the working folder the slot was taken for
  std::uint64_t seen = 0;  // HistoryChangeCount at the last look
  long long made_ns = 0;   // when the copy held was written (0: none)
  bool asking = false;     // the question about a found copy is open
  bool quitting = false;   // the user chose to quit (stored, or not storing)
  bool said = false;       // the status line told why no copy is kept
  int pipe_read = -1;
};

Recovery g;

// The signal handler's end of the pipe; written by the handler only.
int g_pipe_write = -1;
volatile sig_atomic_t g_signal = 0;

// The project folder as an absolute path (followed through a rename; where
// it was, once deleted); empty when unknown.
std::string ProjectFolderNow() { return KnownProjectFolder(); }

// Says once, on the status line (after what it holds) and on standard
// error, why no copy is kept.
void SayNoCopy(const std::string& why) {
  if (g.said) return;
  g.said = true;
  std::fprintf(stderr, "faderwerk: no recovery copy is kept: %s\n", why.c_str());
  std::string text = tbuffer;
  if (!text.empty()) text += text.back() == '.' ? " " : ". ";
  text += "No recovery copy is kept: " + why;
  ReportStatus("%s", CutWithEllipsis(text, STATUS_CELL - 1).c_str());
}

void WriteCopy() {
  std::string error;
  const RecoveryCopy copy = ComposeRecoveryCopy(g.folder);
  g.made_ns = 0;
  if (g.keeper.Write(copy, error)) {
    g.made_ns = copy.made_ns;
  } else {
    SayNoCopy(error);
  }
}

// Restores the copy as one step, or discards it, or keeps it for a later
// start, as the user answers.
void AskAboutCopy(const RecoveryCopy& copy) {
  const std::string made = RecoveryTimeText(copy.made_ns);
  g.asking = true;
  fl_message_title("Recovery copy");
  // Escape keeps the copy: nothing is lost by not answering.
  const int answer = fl_choice(
      "Changes to this project that were never stored were kept at %s,\n"
      "when an editor on this folder ended without storing them.\n"
      "Restore them (Ctrl+Z takes the restore back) or discard them?",
      "Keep for later", "Restore", "Discard", made.c_str());
  g.asking = false;
  std::string error;
  if (answer == 1) {
    HistoryNameStep("Restore Recovery Copy");
    ApplyRecoveryCopy(copy);
    ReportStatus("Restored the changes kept at %s (not yet stored)", made.c_str());
    RefreshWindows();
    HistoryCheckpoint();
  } else if (answer == 2) {
    g.keeper.Remove();
    ReportStatus("Discarded the changes kept at %s", made.c_str());
  } else if (const std::string kept = g.keeper.Path(); g.keeper.TakeEmpty(error)) {
    ReportStatus("The changes kept at %s stay in %s", made.c_str(), kept.c_str());
  } else {
    SayNoCopy(error);
  }
}

// Takes the slot for folder and offers the copy found in it.
void EnterFolder(const std::string& folder) {
  g.folder = folder;
  g.said = false;
  RecoveryCopy found;
  bool offered = false;
  std::string notes;
  std::string error;
  const std::string state = RecoveryFolder();
  if (state.empty()) {
    SayNoCopy("there is no home folder, and XDG_STATE_HOME is not set");
    return;
  }
  if (!g.keeper.Take(state, folder, &found, &offered, notes, error)) {
    SayNoCopy(error);
    return;
  }
  if (!notes.empty()) std::fprintf(stderr, "faderwerk: %s\n", notes.c_str());
  if (!offered) return;
  const std::string kept = g.keeper.Path();
  if (RecoveryCopyIsNewer(found.made_ns, folder)) {
    AskAboutCopy(found);
  } else if (g.keeper.TakeEmpty(error)) {
    ReportStatus("A recovery copy from %s is older than the project files: not offered, kept as %s",
                 RecoveryTimeText(found.made_ns).c_str(), kept.c_str());
  } else {
    SayNoCopy(error);
  }
}

// Brings the copy in line with the project: written after a change while
// something is unstored, deleted once nothing is. A store of one of the
// files (or another program's change to one) makes the copy older than that
// file, and the next start would not offer it: it is written again then.
void Settle() {
  const std::uint64_t count = HistoryChangeCount();
  if (UnstoredFilesText().empty()) {
    g.keeper.Remove();
    g.made_ns = 0;
  } else if (count != g.seen || (g.made_ns != 0 && !RecoveryCopyIsNewer(g.made_ns, g.folder))) {
    WriteCopy();
  }
  g.seen = count;
}

void Tick(void*) {
  Fl::repeat_timeout(kInterval, Tick);
  if (g.asking) return;
  // The project went to another folder (opened, new, stored elsewhere):
  // the old folder's copy is no longer needed, the new one may hold one.
  // A folder deleted while open keeps its last path: the copy held is kept
  // on.
  const std::string here = ProjectFolderNow();
  if (!here.empty() && here != g.folder) {
    g.keeper.Remove();
    g.keeper.Release();
    g.made_ns = 0;
    EnterFolder(here);
    g.seen = HistoryChangeCount() - 1;  // the project as it is counts as new
  }
  Settle();
}

// At any end of the program but a signal's: a deliberate quit deletes the
// copy; any other end (the display lost, the last window gone) with
// something unstored keeps the project in it.
void AtExit() {
  if (g.asking || !g.keeper.Holding()) return;
  if (g.quitting || UnstoredFilesText().empty()) {
    g.keeper.Remove();
  } else {
    WriteCopy();
  }
}

// A signal that comes this soon after the first is passed over: a logout
// or a closed terminal often sends two at once (SIGTERM and SIGHUP, or
// SIGHUP from the terminal and again from the shell), and the first is
// still writing the copy.
constexpr long long kSignalGraceNs = 2000000000LL;
long long g_first_signal_ns = 0;  // written by the handler only

long long MonotonicNs() {
  struct timespec ts;
  ::clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<long long>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

// Async-signal-safe: one byte into the pipe, which the event loop reads. A
// later signal while the first still waits for the loop (or for its copy)
// ends the program at once, as the signal would have without this handler.
void OnSignal(int sig) {
  const long long now = MonotonicNs();  // clock_gettime is async-signal-safe
  if (g_signal != 0) {
    if (now - g_first_signal_ns < kSignalGraceNs) return;
    ::signal(sig, SIG_DFL);
    ::raise(sig);
    return;
  }
  g_first_signal_ns = now;
  g_signal = sig;
  const int saved = errno;
  const char byte = 1;
  if (::write(g_pipe_write, &byte, 1) < 0) {
    // Nothing more can be done in a handler; the loop will not know.
  }
  errno = saved;
}

// The event loop's side of a signal: typing not yet taken in counts, the
// copy is written (or deleted when nothing is unstored), and the program
// ends without a question: there may be nobody to answer it.
void OnSignalPipe(int fd, void*) {
  char bytes[16];
  while (::read(fd, bytes, sizeof bytes) > 0) {
  }
  const int sig = g_signal;
  if (!g.asking) CommitFocusedField();
  AtExit();
  g.keeper.Release();
  // The other ends at exit still run (a playing or mixing engine is stopped).
  std::exit(128 + sig);
}

void InstallSignals() {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) {
    std::perror("faderwerk: no pipe for the signals");
    return;
  }
  g.pipe_read = fds[0];
  g_pipe_write = fds[1];
  Fl::add_fd(g.pipe_read, FL_READ, OnSignalPipe);
  struct sigaction sa = {};
  sa.sa_handler = OnSignal;
  // One handler at a time: the others wait until it has returned.
  sigemptyset(&sa.sa_mask);
  for (int sig : {SIGTERM, SIGHUP, SIGINT}) sigaddset(&sa.sa_mask, sig);
  sa.sa_flags = SA_RESTART;
  for (int sig : {SIGTERM, SIGHUP, SIGINT}) ::sigaction(sig, &sa, nullptr);
}

}  // namespace

void InstallRecovery() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  InstallSignals();
  std::atexit(AtExit);
  // A restore is a change of its own: the copy is written again after it.
  g.seen = HistoryChangeCount();
  EnterFolder(ProjectFolderNow());
  Fl::add_timeout(kInterval, Tick);
}

void RecoveryQuitting() { g.quitting = true; }
