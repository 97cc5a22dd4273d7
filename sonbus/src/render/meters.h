// The meters of the mix as it is delivered: sample peak, integrated
// loudness (EBU R128) and true peak.
#pragma once

#include <ebur128.h>

#include "dsp/truepeak.h"
#include "plan/summary.h"

namespace sonbus {

// Integrated loudness gates over blocks of 400 ms: a shorter mix has no
// figure.
constexpr double MIN_LOUDNESS_SECONDS = 0.4;

class Meters {
 public:
  // One channel is metered as one channel (ITU-R BS.1770, as ffmpeg's
  // ebur128 filter and the streaming platforms measure a mono file), or,
  // with dual_mono, as if it played on both loudspeakers: 3 LU more.
  Meters(int channels, int rate, bool dual_mono);
  ~Meters();
  Meters(const Meters&) = delete;
  Meters& operator=(const Meters&) = delete;
  // n interleaved frames.
  void Add(const float* frames, int n);
  // After the last frames: the figures into the summary.
  void Finish(RenderSummary& s);
  // Below this rate the loudness filter cannot be built: no figure.
  static constexpr int MIN_LOUDNESS_RATE = 4000;

 private:
  int channels_, rate_;
  long long frames_ = 0;
  TruePeakMeter true_peak_;
  ebur128_state* loud_ = nullptr;
  float peak_ = 0;
};

}  // namespace sonbus
