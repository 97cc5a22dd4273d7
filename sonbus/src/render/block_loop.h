// The render's blocks, from the head's silence to the last frame.
//
// Three steps of consecutive blocks overlap: while the channel strips of
// block b run (side by side), block b - 1 is mixed and handed to the sink,
// and block b - 2 is metered. Each step has its own buffers, so the result
// never depends on how the steps are spread over the threads.
#pragma once

#include <cstdio>
#include <string>

#include "console/console.h"
#include "output/sink.h"
#include "plan/plan.h"
#include "render/meters.h"
#include "render/workers.h"

namespace sonbus {

// The error of a progress or report line that cannot be written, from
// errno: the same words for every line of the output.
std::string StandardOutputError();

// "progress: N%" lines, one whenever the percentage changes.
class Progress {
 public:
  // offset: frames of the total done before (an earlier pass).
  Progress(std::FILE* out, long long total, long long offset = 0)
      : out_(out), total_(total), offset_(offset) {}
  // Reports `done` frames of the total; false when the line cannot be
  // written (the reader has gone: a broken pipe), which fails the render
  // like any other write.
  bool Report(long long done, std::string& error);

 private:
  std::FILE* out_;
  long long total_, offset_;
  int last_ = -1;
};

class BlockLoop {
 public:
  // meters: what meters the master's output: as the sink writes it when
  // the sink can tell (MixSink::Written), else as it leaves the console;
  // none when null.
  BlockLoop(const RenderPlan& plan, Console& console, MixSink& sink, Meters* meters,
            Progress& progress);
  bool Run(std::string& error);

 private:
  bool Head(std::string& error);
  // One step: the strips of block b, the mix of b - 1, the meters of b - 2.
  void Step(long long b);
  void MixTask(long long b);
  long long Clock(long long b) const { return plan_.start + b * plan_.block; }
  int Length(long long b) const;

  const RenderPlan& plan_;
  Console& console_;
  MixSink& sink_;
  Meters* meters_;
  Progress& progress_;
  WorkerPool pool_;
  long long blocks_ = 0, clock_end_ = 0, written_ = 0;
  OutputBlock out_[2];
  bool write_ok_ = true;
  std::string write_error_;
};

}  // namespace sonbus
