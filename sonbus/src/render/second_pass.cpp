#include "render/second_pass.h"

#include <climits>

#include "render/cancel.h"

namespace sonbus {

SecondPass::SecondPass(const RenderPlan& plan, FloatCache& cache, DeliverySink& sink,
                       Progress& progress)
    : cache_(cache),
      sink_(sink),
      progress_(progress),
      pool_(plan.threads),
      failed_(1 + sink.Stems(), 0),
      errors_(1 + sink.Stems()) {
  for (Batch& batch : batches_) batch.blocks.resize(BATCH);
}

bool SecondPass::Run(std::string& error) {
  long long end = LLONG_MAX;  // the first batch that is not there
  for (long long b = 0; b - 3 < end; ++b) {
    if (Cancelled(error)) return false;
    Step(b, end);
    // the batch the reading ended in holds the last blocks, or none
    if (read_ended_ && end == LLONG_MAX) end = Slot(b).count > 0 ? b + 1 : b;
    if (WriteFailed(error) || !progress_.Report(written_, error)) return false;
  }
  // a failed read comes after every block before it was written
  error = read_error_;
  return error.empty();
}

// Whether batch b - step exists at step b.
bool SecondPass::Has(long long b, int step, long long end) { return b >= step && b - step < end; }

void SecondPass::Step(long long b, long long end) {
  const bool read = Has(b, 0, end), detect = Has(b, 1, end), limit = Has(b, 2, end),
             write = Has(b, 3, end);
  // the limiter's two steps and the reading first: each is one task, as is
  // every writer's
  pool_.ParallelFor(3 + static_cast<int>(failed_.size()), [=](int task) {
    if (task == 0) {
      if (detect) ForEach(b - 1, [this](DeliveryBlock& block) { sink_.Detect(block); });
    } else if (task == 1) {
      if (limit) ForEach(b - 2, [this](DeliveryBlock& block) { sink_.Limit(block); });
    } else if (task == 2) {
      if (read) ReadTask(b);
    } else if (write) {
      WriteTask(task - 3, b - 3);
    }
  });
  if (!write) return;
  const Batch& batch = Slot(b - 3);
  for (int k = 0; k < batch.count; ++k) written_ += batch.blocks[k].in.n;
}

template <typename Fn>
void SecondPass::ForEach(long long b, Fn fn) {
  Batch& batch = Slot(b);
  for (int k = 0; k < batch.count; ++k) fn(batch.blocks[k]);
}

void SecondPass::ReadTask(long long b) {
  Batch& batch = Slot(b);
  for (batch.count = 0; batch.count < BATCH; ++batch.count) {
    OutputBlock& in = batch.blocks[batch.count].in;
    if (!cache_.Next(in, read_error_)) {
      read_ended_ = true;
      return;
    }
    sink_.Gain(in);
  }
}

void SecondPass::WriteTask(int task, long long b) {
  const std::size_t i = static_cast<std::size_t>(task);
  const Batch& batch = Slot(b);
  for (int k = 0; k < batch.count && !failed_[i]; ++k) {
    const DeliveryBlock& block = batch.blocks[k];
    const bool ok =
        i == 0 ? sink_.WriteMixOf(block, errors_[i]) : sink_.WriteStemOf(i - 1, block, errors_[i]);
    if (!ok) failed_[i] = 1;
  }
}

// The first failure, as the writers meet the blocks in order: the mix's,
// then each stem's.
bool SecondPass::WriteFailed(std::string& error) const {
  for (std::size_t i = 0; i < failed_.size(); ++i)
    if (failed_[i]) {
      error = errors_[i];
      return true;
    }
  return false;
}

}  // namespace sonbus
