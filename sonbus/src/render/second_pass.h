// The second pass of a loudness target: the first pass's blocks, read back,
// through the delivery's output stage into the files.
//
// The output stage is a chain of recursions (the limiter, the dither's
// shaping, the meters, the files), so it is not split in time: its steps
// run on consecutive blocks side by side, like the block loop's. While
// block b is read back and takes the gain, the limiter's detector finds the
// gains block b - 1 needs, its gain is smoothed and applied to block b - 2,
// and block b - 3 is written (the mix: dither, file and meters; each stem
// the same, on its own). A "block" here is a batch of the first
// pass's blocks, long enough that handing the steps to the threads costs
// little beside them. Each batch has its own buffers and each step its own
// state, so the files never depend on how the steps are spread over the
// threads.
#pragma once

#include <string>
#include <vector>

#include "plan/plan.h"
#include "render/block_loop.h"
#include "render/delivery.h"
#include "render/float_cache.h"
#include "render/workers.h"

namespace sonbus {

class SecondPass {
 public:
  SecondPass(const RenderPlan& plan, FloatCache& cache, DeliverySink& sink, Progress& progress);
  // Every block of the cache into the sink; false with the reason on the
  // first failure (in the blocks' order) or a cancel.
  bool Run(std::string& error);

 private:
  // The first pass's blocks of one batch, and how many of them there are.
  struct Batch {
    std::vector<DeliveryBlock> blocks;
    int count = 0;
  };
  // One step: batch b read back, b - 1 detected, b - 2 limited, b - 3
  // written.
  void Step(long long b, long long end);
  static bool Has(long long b, int step, long long end);
  template <typename Fn>
  void ForEach(long long b, Fn fn);
  void ReadTask(long long b);
  void WriteTask(int task, long long b);
  bool WriteFailed(std::string& error) const;
  Batch& Slot(long long b) { return batches_[b % SLOTS]; }

  static constexpr int SLOTS = 4;
  // the first pass's blocks in a batch: at the default block length (4096
  // frames) some 0.7 s of sound at 44.1 kHz, and each step's work some
  // milliseconds; one block at a time, the threads would wait for each
  // other more than they work
  static constexpr int BATCH = 8;
  FloatCache& cache_;
  DeliverySink& sink_;
  Progress& progress_;
  WorkerPool pool_;
  Batch batches_[SLOTS];
  // the reading's end (the first block that is not there) and its error
  bool read_ended_ = false;
  std::string read_error_;
  // per writer (the mix's, then each stem's): whether it failed, and why
  std::vector<char> failed_;
  std::vector<std::string> errors_;
  long long written_ = 0;
};

}  // namespace sonbus
