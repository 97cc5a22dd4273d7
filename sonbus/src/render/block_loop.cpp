/*
 * Drives a render from its leading silence to its last block and prints progress as whole
 * percentages. Run writes the head first, then takes one step per block plus two, and stops at the
 * first cancel or the first write, track, stage or progress error. Within a step the tasks share
 * two output slots by block parity, and the mix task leaves a failed write in write_ok_ and
 * write_error_ for Run to pick up.
 */
#include "render/block_loop.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "render/cancel.h"

namespace sonbus {

std::string StandardOutputError() {
  return std::string("cannot write to standard output: ") +
         (errno ? std::strerror(errno) : "write error");
}

bool Progress::Report(long long done, std::string& error) {
  if (!out_ || total_ <= 0) return true;
  const int percent = static_cast<int>((offset_ + done) * 100 / total_);
  if (percent == last_) return true;
  last_ = percent;
  // Cleared first, so that a stale errno from earlier work is not reported as the cause.
  errno = 0;
  std::fprintf(out_, "progress: %d%%\n", percent);
  if (std::fflush(out_) != 0 || std::ferror(out_)) {
    error = StandardOutputError();
    // With out_ null, later calls return true without printing.
    out_ = nullptr;
    return false;
  }
  return true;
}

BlockLoop::BlockLoop(const RenderPlan& plan, Console& console, MixSink& sink, Meters* meters,
                     Progress& progress)
    : plan_(plan),
      console_(console),
      sink_(sink),
      meters_(meters),
      progress_(progress),
      pool_(plan.threads) {
  // the output trails the strips by the look-ahead of the submixes and the
  // master: that much more is rendered, and as much trimmed off its start
  clock_end_ = plan.start + plan.Body() + console.Latency();
  // Rounded up, so that a remainder gets a short block of its own: 10000 frames in blocks of 4096
  // make 3 blocks, and Length gives the last one 1808.
  blocks_ = (clock_end_ - plan.start + plan.block - 1) / plan.block;
}

int BlockLoop::Length(long long b) const {
  return static_cast<int>(std::min<long long>(plan_.block, clock_end_ - Clock(b)));
}

bool BlockLoop::Run(std::string& error) {
  if (!progress_.Report(0, error) || !Head(error)) return false;
  // Two steps beyond the last block drain the pipeline: with 3 blocks, step 3 mixes block 2 and
  // step 4 meters it.
  for (long long b = 0; b < blocks_ + 2; ++b) {
    if (Cancelled(error)) return false;
    Step(b);
    if (!write_ok_) {
      error = write_error_;
      return false;
    }
    if (!console_.TracksRead(error) || !console_.StagesSound(error) ||
        !progress_.Report(written_, error))
      return false;
  }
  return true;
}

// Silence before the mix.
bool BlockLoop::Head(std::string& error) {
  const std::vector<float> silence(static_cast<std::size_t>(plan_.block) * plan_.out_channels,
                                   0.0f);
  std::vector<float> head_written;  // the silence as written: the dither's noise
  for (long long left = plan_.head; left > 0;) {
    const int n = static_cast<int>(std::min<long long>(left, plan_.block));
    if (!sink_.Write(silence.data(), n, error)) return false;
    if (meters_)
      meters_->Add(sink_.Written(head_written) ? head_written.data() : silence.data(), n);
    left -= n;
    written_ += n;
    if (!progress_.Report(written_, error) || Cancelled(error)) return false;
  }
  return true;
}

void BlockLoop::Step(long long b) {
  const bool strips = b < blocks_, mix = b >= 1 && b - 1 < blocks_, meter = b >= 2;
  const int groups = strips ? console_.ChannelGroups() : 0;
  // the mix and the meters first: each is one task, the strips are many
  pool_.ParallelFor(2 + groups, [this, b, mix, meter](int task) {
    if (task == 0) {
      if (mix) MixTask(b - 1);
    } else if (task == 1) {
      // Block b - 2 has the parity of b, so this slot is not the one MixTask fills for b - 1 in
      // the same step.
      const OutputBlock& out = out_[(b - 2) & 1];
      if (meter && out.n > 0 && meters_)
        meters_->Add(out.has_written ? out.written.data() : out.frames.data(), out.n);
    } else {
      console_.ProcessGroup(task - 2, static_cast<int>(b & 1), Clock(b), Length(b));
    }
  });
}

void BlockLoop::MixTask(long long b) {
  OutputBlock& out = out_[b & 1];
  out.has_written = false;
  console_.Mix(static_cast<int>(b & 1), Clock(b), Length(b), out);
  if (out.n == 0 || !write_ok_) return;
  if (!sink_.WriteBlock(out, write_error_)) write_ok_ = false;
  // the meters read what the file holds, when the sink can tell
  out.has_written = meters_ && sink_.Written(out.written);
  written_ += out.n;
}

}  // namespace sonbus
