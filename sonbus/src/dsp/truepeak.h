// True-peak meter: the highest level of the signal between its samples,
// found by 4x oversampling with a windowed-sinc interpolator. Parts of the
// signal too quiet to raise the peak found so far are passed over, so the
// meter costs little on a whole mix.
#pragma once

#include <vector>

namespace sonbus {

constexpr int TRUE_PEAK_TAPS = 24;   // taps per phase of the interpolator
constexpr int TRUE_PEAK_PHASES = 4;  // points per sample interval: 4x oversampling

// The interpolator of the true-peak meter, shared with the true-peak
// limiter so that both see the same peaks: the points between ext[centre]
// and ext[centre + 1] at 1/4, 2/4 and 3/4 of the interval, each from 24
// samples (centre = 11): long enough to agree with meters that oversample
// further on bright material. Returns the largest sum of |h| over the
// phases.
float TruePeakTaps(float h[TRUE_PEAK_PHASES - 1][TRUE_PEAK_TAPS]);

class TruePeakMeter {
 public:
  explicit TruePeakMeter(int channels);
  // Adds n frames of interleaved audio. The interpolator looks a few
  // frames ahead, so the last frames added are measured only by the next
  // Add or by Flush.
  void Add(const float* frames, int n);
  // Ends the signal: measures its last frames (and the ringing after them)
  // against silence. Call once, after the last Add.
  void Flush();
  // Highest absolute value, samples and interpolated points alike.
  double Peak() const { return peak_; }
  static constexpr int TAPS = TRUE_PEAK_TAPS;
  static constexpr int PHASES = TRUE_PEAK_PHASES;

 private:
  int channels_;
  float h_[PHASES - 1][TAPS];
  float reach_ = 1;                      // largest sum of |h| over the phases
  std::vector<std::vector<float>> ext_;  // per channel: history, then the block
  double peak_ = 0;
};

}  // namespace sonbus
