#include "render/meters.h"

#include <algorithm>
#include <cmath>

#include "dsp/dsp.h"

namespace sonbus {

Meters::Meters(int channels, int rate, bool dual_mono)
    : channels_(channels), rate_(rate), true_peak_(channels) {
  // integrated loudness only: the true peak comes from our own meter,
  // which is many times cheaper on a whole mix. The K-weighting filter
  // shelves at 1.7 kHz: below MIN_LOUDNESS_RATE it cannot be built (it
  // turns unstable and reports absurd figures), so there is no figure.
  if (rate >= MIN_LOUDNESS_RATE) loud_ = ebur128_init(channels, rate, EBUR128_MODE_I);
  if (loud_ && channels == 1 && dual_mono) ebur128_set_channel(loud_, 0, EBUR128_DUAL_MONO);
}

Meters::~Meters() {
  if (loud_) ebur128_destroy(&loud_);
}

void Meters::Add(const float* frames, int n) {
  const int count = n * channels_;
  peak_ = PeakMagnitude(frames, count, peak_);
  if (loud_) ebur128_add_frames_float(loud_, frames, n);
  frames_ += n;
  true_peak_.Add(frames, n);
}

void Meters::Finish(RenderSummary& s) {
  true_peak_.Flush();
  s.peak_db = peak_ > 0 ? GainToDb(peak_) : -INFINITY;
  // -inf: silence, or nothing above the gates; NaN: not measured (also
  // when the mix is shorter than one gating block)
  double lufs = NAN, v = 0;
  const bool measurable = frames_ >= std::llround(MIN_LOUDNESS_SECONDS * rate_);
  if (loud_ && measurable && ebur128_loudness_global(loud_, &v) == EBUR128_SUCCESS)
    lufs = v > -HUGE_VAL ? v : -INFINITY;
  const double tp = true_peak_.Peak();
  s.lufs = lufs;
  s.true_peak_db = tp > 0 ? GainToDb(tp) : -INFINITY;
}

}  // namespace sonbus
