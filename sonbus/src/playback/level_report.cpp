/*
 * Holds measured levels back until playback reaches them. Take and TakeMaster pass blocks to
 * Queue, which cuts them into stretches stamped with the clock frame of their end, each with its
 * momentary loudness already computed. Heard turns the player's count into that same clock, merges
 * the stretches passed into running peaks and counts, and has Put send and reset them. Blocks must
 * arrive in clock order, since Heard looks only at the front of the queue.
 */
#include "playback/level_report.h"

#include <algorithm>
#include <cmath>

#include "dsp/dsp.h"
#include "model/facts.h"

namespace sonbus {

namespace {

// The momentary loudness is of the last 400 ms: of the run-up only that
// much is metered.
constexpr double kMomentarySeconds = 0.4;
// Facts go out when this much has been heard since the last (20 a second).
constexpr int kPerSecond = 20;

}  // namespace

LevelReport::LevelReport(FactsOut& facts, int rate, int channels, long long first, double origin)
    : facts_(facts),
      rate_(rate),
      channels_(channels),
      first_(first),
      origin_(origin),
      loud_(channels, rate, false),
      step_(LoudnessGate::StepFrames(rate)) {}

void LevelReport::AddMomentary(const float* frames, int n) {
  while (n > 0) {
    // A block may cross a step's end, so it is cut there; an unfinished step carries over to the
    // next call.
    const int take = std::min(n, step_ - in_step_);
    loud_.Add(frames, take);
    frames += static_cast<long>(take) * channels_;
    n -= take;
    in_step_ += take;
    if (in_step_ < step_) continue;
    steps_.push_back(loud_.EndStep(step_));
    if (steps_.size() > 4) steps_.pop_front();
    in_step_ = 0;
  }
}

double LevelReport::Momentary() const {
  // No figure until one step is complete; after that the mean is over the one to four steps there
  // are.
  if (steps_.empty() || rate_ < 4000) return -HUGE_VAL;
  double sum = 0;
  for (double s : steps_) sum += s;
  const double mean = sum / static_cast<double>(steps_.size());
  return mean > 0 ? -0.691 + 10 * std::log10(mean) : -HUGE_VAL;
}

void LevelReport::Take(const BlockLevels& levels, const OutputBlock& out) {
  // Taken from the first block only: Queue pairs levels with slots by index, so later blocks must
  // keep the same order.
  if (slots_.empty()) slots_ = levels.slots;
  Queue(levels.clock, levels.n, levels.levels, out.frames.data(), out.n);
}

void LevelReport::TakeMaster(const float* frames, int n, long long clock) {
  if (slots_.empty()) slots_ = {0};
  LevelChunks master;
  master.frames = LevelChunkFrames(rate_);
  master.MeasureInterleaved(frames, channels_, n);
  Queue(clock, n, {&master}, frames, n);
}

// One stretch per chunk of the block; the master's output (master_n
// frames, trailing the strips by the master's look-ahead) feeds the
// momentary loudness chunk by chunk beside them.
void LevelReport::Queue(long long clock, int n, const std::vector<const LevelChunks*>& levels,
                        const float* master, int master_n) {
  if (peak_.size() != slots_.size()) {
    peak_.assign(slots_.size(), 0.0f);
    over_.assign(slots_.size(), 0);
  }
  const long long metered_from = first_ - std::llround(kMomentarySeconds * rate_);
  const int chunk = LevelChunkFrames(rate_);
  for (int a = 0, c = 0; a < n; a += chunk, ++c) {
    Stretch s;
    s.end = clock + std::min(n, a + chunk);
    if (s.end <= metered_from) continue;
    // Clamped because the master may deliver fewer frames than the strips; such chunks then feed
    // it less or nothing.
    const int m0 = std::min(a, master_n), m1 = std::min(a + chunk, master_n);
    if (m1 > m0) AddMomentary(master + static_cast<long>(m0) * channels_, m1 - m0);
    if (s.end <= first_) continue;  // the run-up: never heard
    s.momentary = Momentary();
    s.peak.resize(slots_.size());
    s.over.resize(slots_.size());
    for (std::size_t k = 0; k < slots_.size() && k < levels.size(); ++k) {
      const LevelChunks& l = *levels[k];
      s.peak[k] = c < l.chunks ? l.peak[c] : 0.0f;
      s.over[k] = c < l.chunks ? l.over[c] : 0;
    }
    queue_.push_back(std::move(s));
  }
}

bool LevelReport::Heard(long long heard, bool last) {
  const long long clock = first_ + heard;
  while (!queue_.empty() && (queue_.front().end <= clock || last)) {
    const Stretch& s = queue_.front();
    for (std::size_t k = 0; k < peak_.size(); ++k) {
      peak_[k] = std::max(peak_[k], s.peak[k]);
      over_[k] += s.over[k];
    }
    momentary_ = s.momentary;
    // Frames before first_ do not count, even when the first stretch begins in the run-up.
    gathered_ += s.end - std::max(put_at_, first_);
    put_at_ = s.end;
    queue_.pop_front();
  }
  // whole stretches: the nearest number of them to a twentieth of a second
  const long long due = rate_ / kPerSecond - LevelChunkFrames(rate_) / 2;
  // With chunks of 1000 frames at 48000 Hz, 1900 are due, so two stretches go out, not three. The
  // test for zero keeps a final call with nothing new from sending an empty report.
  if (gathered_ > 0 && (gathered_ >= due || last)) Put(put_at_ - first_);
  return facts_.Ok();
}

void LevelReport::Put(long long heard) {
  facts_.Hold();
  for (std::size_t k = 0; k < slots_.size(); ++k) {
    // A peak of zero is sent as minus infinity without taking its logarithm.
    facts_.Put("play.#.peak", FactLevel(peak_[k] > 0 ? GainToDb(peak_[k]) : -INFINITY), slots_[k]);
    if (over_[k] > 0) facts_.Put("play.#.clipped", FactCount(over_[k]), slots_[k]);
    peak_[k] = 0;
    over_[k] = 0;
  }
  facts_.Put("play.momentary", FactLevel(momentary_ > -HUGE_VAL ? momentary_ : -INFINITY));
  facts_.Put("play.at", FactSeconds(origin_ + static_cast<double>(heard) / rate_));
  facts_.Release();
  gathered_ = 0;
}

}  // namespace sonbus
