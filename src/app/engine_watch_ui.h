// The event loop's watch on a running engine's pipes.
#pragma once

class EngineRun;

// The event loop's watch on a running engine's pipes (FLTK): what the
// engine writes is read as it comes (its callbacks run from the loop), and
// a pipe the run has closed stops being watched.
class EngineWatch {
 public:
  // Watches run's open pipes (ending any earlier watch).
  void Start(EngineRun* run);
  // Stops watching the pipes the run has closed; every pipe, and the run,
  // when everything is true.
  void Drop(bool everything);

 private:
  static void OnOutput(int fd, void* data);
  EngineRun* run_ = nullptr;
  int fds_[3] = {-1, -1, -1};
};
