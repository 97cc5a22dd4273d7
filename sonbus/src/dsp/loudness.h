// Loudness of a programme as ITU-R BS.1770 and EBU Tech 3341/3342 define
// it: K-weighting, mean squares over 100 ms steps, integrated loudness
// gated over 400 ms blocks (absolute gate -70 LUFS, relative -10 LU), and
// the loudness range of 3 s blocks taken every second (relative gate
// -20 LU, from the 10th to the 95th percentile). The steps are cut by the
// caller: Add the frames of a step, then EndStep.
#pragma once

#include <vector>

namespace sonbus {

class LoudnessGate {
 public:
  // channels interleaved at `rate`: the first three weighted 1, the fourth
  // not at all, the fifth and sixth (surround) 1.41, as BS.1770 lays out
  // its channels; one channel with dual_mono counts twice.
  LoudnessGate(int channels, int rate, bool dual_mono);
  // Frames of the current step.
  void Add(const float* frames, int n);
  // Ends the step of `frames` frames: its mean square (channels weighted);
  // the blocks that end with it are gated.
  double EndStep(int frames);
  // Integrated loudness, LUFS; -inf when no block passes the gates.
  double Integrated() const;
  // Loudness range, LU; 0 when no 3 s block passes the gates.
  double Range() const;
  // The frames of one 100 ms step at `rate`.
  static int StepFrames(int rate) { return (rate + 5) / 10; }

 private:
  void Flush();
  int channels_;
  std::vector<double> weight_;
  // the K-weighting: a high shelf, then a high-pass; coefficients b0, b1,
  // b2, a1, a2 of each, state x1, x2, y1, y2 of each per channel
  double shelf_[5], pass_[5];
  std::vector<double> state_;
  std::vector<double> sum_;  // of the squares, per channel, in this step
  // the weighted sums of the last 30 steps, newest at last_
  std::vector<double> recent_;
  int last_ = 0;
  long long steps_ = 0;
  int short_term_count_ = 0;                 // steps towards the next 3 s block
  std::vector<double> blocks_, short_term_;  // energies that passed the absolute gate
};

}  // namespace sonbus
