// The event loop's watch on a running engine's pipes, shared by Mix and
// playback.
#include "app/engine_watch_ui.h"

#include <FL/Fl.H>

#include "app/engine_run.h"

// An earlier watch is dropped first, so its descriptors leave the loop before fds_ is overwritten;
// a pipe at -1 is not added.
void EngineWatch::Start(EngineRun* run) {
  Drop(true);
  run_ = run;
  fds_[0] = run->OutputFd();
  fds_[1] = run->ErrorFd();
  fds_[2] = run->FactsFd();
  for (int fd : fds_) {
    if (fd >= 0) Fl::add_fd(fd, FL_READ, OnOutput, this);
  }
}

void EngineWatch::Drop(bool everything) {
  for (int& fd : fds_) {
    if (fd < 0) continue;
    // The run reports -1 for a pipe it has closed, so a kept number it no longer gives belongs to
    // a closed pipe.
    if (everything || !run_ ||
        (fd != run_->OutputFd() && fd != run_->ErrorFd() && fd != run_->FactsFd())) {
      Fl::remove_fd(fd);
      fd = -1;
    }
  }
  if (everything) run_ = nullptr;
}

void EngineWatch::OnOutput(int, void* data) {
  auto* watch = static_cast<EngineWatch*>(data);
  if (watch->run_) watch->run_->ReadOutput();
  watch->Drop(false);
}
