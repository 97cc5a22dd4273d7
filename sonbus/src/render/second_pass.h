// The second pass of a loudness target: the first pass's blocks, read back,
// through the delivery's output stage into the files.
//
// The output stage is a chain of recursions (the limiter, the dither's
// shaping, the meters, the files), so it is not split in time: its steps
// run on consecutive blocks side by side, like the block loop's. While
// block b is read back and takes the gain, block b - 1 goes through the
// limiter, and block b - 2 is written (the mix: dither, file and meters;
// each stem the same, on its own). Each block has its own buffers and each
// step its own state, so the files never depend on how the steps are
// spread over the threads.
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
  // One step: block b read back, b - 1 limited, b - 2 written.
  void Step(long long b, long long end);
  void ReadTask(long long b);
  void WriteTask(int task, long long b);
  bool WriteFailed(std::string& error) const;
  DeliveryBlock& Slot(long long b) { return blocks_[b % SLOTS]; }

  static constexpr int SLOTS = 3;
  FloatCache& cache_;
  DeliverySink& sink_;
  Progress& progress_;
  WorkerPool pool_;
  DeliveryBlock blocks_[SLOTS];
  // the reading's end (the first block that is not there) and its error
  bool read_ended_ = false;
  std::string read_error_;
  // per writer (the mix's, then each stem's): whether it failed, and why
  std::vector<char> failed_;
  std::vector<std::string> errors_;
  long long written_ = 0;
};

}  // namespace sonbus
