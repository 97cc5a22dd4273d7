// The true-peak limiter of a delivery: look-ahead, linked across the
// channels, with the true-peak meter's interpolator as its detector, so
// that the meter finds no point between the samples above its threshold.
#pragma once

#include <deque>
#include <utility>
#include <vector>

#include "dsp/truepeak.h"

namespace sonbus {

class TruePeakLimiter {
 public:
  // threshold: linear full-scale level that no sample nor interpolated
  // point may exceed; fs sets the look-ahead (3 ms) and release (50 ms).
  void Setup(int channels, double fs, double threshold);
  // n interleaved frames in; out (resized to n frames) gets as many, the
  // signal delayed by Latency() frames.
  void Process(const float* in, int n, std::vector<float>& out);
  // Process in two steps, each with state of its own, so that they can run
  // on consecutive blocks side by side: the gains the frames need (the
  // detector: need resized to n), then those gains smoothed and applied
  // (out as Process gives it). Either step takes the blocks in order.
  void Detect(const float* in, int n, std::vector<float>& need);
  void Apply(const float* in, const float* need, int n, std::vector<float>& out);
  int Latency() const { return delay_; }
  // The lowest gain applied so far (1: the limiter never acted).
  double LowestGain() const { return lowest_; }
  // Frames whose gain was reduced by more than COUNTED_DB.
  long long LimitedFrames() const { return limited_; }
  static constexpr double COUNTED_DB = 0.5;

 private:
  // The gains that hold the intervals of a block of n <= CHUNK frames (each
  // interval's sample and the points to the next) under the threshold.
  void NeededGains(const float* in, int n, float* need);
  static constexpr int CHUNK = 256;
  // The gain for the frame leaving the delay, from the gain frame s needs.
  float SmoothedGain(long long s, float needed);
  const float* Frame(long long t) const { return &ring_[(t & mask_) * channels_]; }

  int channels_ = 2, look_ = 1, delay_ = 0, hold_span_ = 1;
  double threshold_ = 1, release_ = 0;
  float h_[TRUE_PEAK_PHASES - 1][TRUE_PEAK_TAPS];
  std::vector<float> ring_;  // the last frames in, interleaved
  // per channel: its last TAPS - 1 frames, then a block's; the points of
  // one phase of a block
  std::vector<std::vector<float>> history_;
  std::vector<float> sums_;
  std::vector<float> need_;  // Process's
  long long mask_ = 0, t_ = 0;
  std::deque<std::pair<long long, float>> hold_;  // rising gains of the hold window
  std::vector<float> box_;                        // the last look_ released gains
  double box_sum_ = 0;
  float released_ = 1;
  double lowest_ = 1;
  long long limited_ = 0;
};

}  // namespace sonbus
