// The strips' levels while the mix plays, as facts for a program (see
// model/facts.h, "play."): the levels of every stretch of the mix wait
// until the device has played it, then go out, gathered about 20 times a
// second, with the master's momentary loudness and the clock time heard.
#pragma once

#include <cmath>
#include <deque>
#include <vector>

#include "console/levels.h"
#include "dsp/loudness.h"
#include "plan/facts_out.h"

namespace sonbus {

class LevelReport : public LevelTap {
 public:
  // rate and channels of the master's output; first: the clock frame of
  // the first frame played (earlier ones are the render's run-up, never
  // heard); origin: its clock time in seconds.
  LevelReport(FactsOut& facts, int rate, int channels, long long first, double origin);
  // A block mixed: its stretches queued (the console's tap).
  void Take(const BlockLevels& levels, const OutputBlock& out) override;
  // A stretch of the master alone (a mix file played): n interleaved
  // frames starting at clock frame `clock`.
  void TakeMaster(const float* frames, int n, long long clock);
  // `heard` frames since the first played have been heard: the stretches
  // within them go out once there are about 50 ms of them, or all that are
  // left with `last`. False once a fact cannot be written.
  bool Heard(long long heard, bool last = false);

 private:
  struct Stretch {
    long long end = 0;  // clock frame after its last
    std::vector<float> peak;
    std::vector<int> over;
    double momentary = 0;
  };
  void Queue(long long clock, int n, const std::vector<const LevelChunks*>& levels,
             const float* master, int master_n);
  void Put(long long heard);
  // The master's frames into the loudness meter; the momentary loudness
  // (LUFS) of its last 400 ms.
  void AddMomentary(const float* frames, int n);
  double Momentary() const;
  FactsOut& facts_;
  int rate_, channels_;
  long long first_;
  double origin_;
  LoudnessGate loud_;
  int step_ = 0, in_step_ = 0;
  std::deque<double> steps_;  // mean squares of the last four 100 ms steps
  std::vector<int> slots_;
  std::deque<Stretch> queue_;
  // gathered since the last facts went out
  std::vector<float> peak_;
  std::vector<long long> over_;
  double momentary_ = -HUGE_VAL;
  long long gathered_ = 0, put_at_ = 0;
};

}  // namespace sonbus
