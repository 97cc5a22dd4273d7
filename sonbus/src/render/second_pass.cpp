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
      errors_(1 + sink.Stems()) {}

bool SecondPass::Run(std::string& error) {
  long long end = LLONG_MAX;  // the first block that is not there
  for (long long b = 0; b - 2 < end; ++b) {
    if (Cancelled(error)) return false;
    Step(b, end);
    if (read_ended_ && end == LLONG_MAX) end = b;
    if (WriteFailed(error) || !progress_.Report(written_, error)) return false;
  }
  // a failed read comes after every block before it was written
  error = read_error_;
  return error.empty();
}

void SecondPass::Step(long long b, long long end) {
  const bool read = b < end, limit = b >= 1 && b - 1 < end, write = b >= 2 && b - 2 < end;
  // the reading and the limiter first: each is one task, as is every
  // writer's
  pool_.ParallelFor(2 + static_cast<int>(failed_.size()), [this, b, read, limit, write](int task) {
    if (task == 0) {
      if (read) ReadTask(b);
    } else if (task == 1) {
      if (limit) sink_.Limit(Slot(b - 1));
    } else if (write) {
      WriteTask(task - 2, b - 2);
    }
  });
  if (write) written_ += Slot(b - 2).in.n;
}

void SecondPass::ReadTask(long long b) {
  OutputBlock& in = Slot(b).in;
  if (!cache_.Next(in, read_error_)) {
    read_ended_ = true;
    return;
  }
  sink_.Gain(in);
}

void SecondPass::WriteTask(int task, long long b) {
  const std::size_t i = static_cast<std::size_t>(task);
  if (failed_[i]) return;
  const bool ok = i == 0 ? sink_.WriteMixOf(Slot(b), errors_[i])
                         : sink_.WriteStemOf(i - 1, Slot(b), errors_[i]);
  if (!ok) failed_[i] = 1;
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
