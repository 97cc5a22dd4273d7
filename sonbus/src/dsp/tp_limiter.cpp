#include "dsp/tp_limiter.h"

#include <algorithm>
#include <cmath>

namespace sonbus {

namespace {
// Frames either side of an interval that the interpolator reads: the gain
// is held low that far around a peak, so the points it finds are made of
// samples that all carry the lowered gain.
constexpr int SPREAD = TRUE_PEAK_TAPS / 2;
constexpr int CENTRE = TRUE_PEAK_TAPS / 2 - 1;
constexpr double LOOK_AHEAD_SECONDS = 0.003;
constexpr double RELEASE_SECONDS = 0.05;
// A frame counts as limited when its gain is more than 0.5 dB down: the
// release's last tenths of a decibel, which no ear hears, do not count.
const float COUNTED_GAIN = static_cast<float>(std::pow(10.0, -TruePeakLimiter::COUNTED_DB / 20));
}  // namespace

void TruePeakLimiter::Setup(int channels, double fs, double threshold) {
  channels_ = channels;
  threshold_ = threshold;
  TruePeakTaps(h_);
  look_ = std::max(8, static_cast<int>(std::lround(LOOK_AHEAD_SECONDS * fs)));
  // The gain of frame j is the mean of look_ held gains, each the least
  // any interval within SPREAD of j needs: never above what j's
  // neighbourhood asks for.
  hold_span_ = look_ + 2 * SPREAD;
  delay_ = look_ - 1 + 2 * SPREAD;
  release_ = 1.0 - std::exp(-1.0 / (RELEASE_SECONDS * fs));
  long long size = 1;
  while (size < delay_ + TRUE_PEAK_TAPS + 2) size *= 2;
  mask_ = size - 1;
  ring_.assign(static_cast<std::size_t>(size) * channels_, 0.0f);
  box_.assign(look_, 1.0f);
  box_sum_ = look_;
  hold_.clear();
  released_ = 1;
  lowest_ = 1;
  limited_ = 0;
  t_ = 0;
}

float TruePeakLimiter::NeededGain(long long s) const {
  float peak = 0;
  for (int c = 0; c < channels_; ++c) {
    float e[TRUE_PEAK_TAPS];
    for (int k = 0; k < TRUE_PEAK_TAPS; ++k) e[k] = Frame(s - CENTRE + k)[c];
    peak = std::max(peak, std::fabs(e[CENTRE]));
    for (int p = 0; p < TRUE_PEAK_PHASES - 1; ++p) {
      float y = 0;
      for (int k = 0; k < TRUE_PEAK_TAPS; ++k) y += e[k] * h_[p][k];
      peak = std::max(peak, std::fabs(y));
    }
  }
  return peak > threshold_ ? static_cast<float>(threshold_ / peak) : 1.0f;
}

float TruePeakLimiter::SmoothedGain(long long s, float needed) {
  // the least gain needed over the hold window, from a queue of rising
  // gains (each older one lower than every newer one)
  while (!hold_.empty() && hold_.back().second >= needed) hold_.pop_back();
  hold_.emplace_back(s, needed);
  while (hold_.front().first <= s - hold_span_) hold_.pop_front();
  const float held = hold_.front().second;
  // recovers towards 1 at the release rate, never above the held gain
  released_ = std::min(held, static_cast<float>(released_ + (1.0 - released_) * release_));
  float& slot = box_[static_cast<std::size_t>(((s % look_) + look_) % look_)];
  box_sum_ += released_ - slot;
  slot = released_;
  return static_cast<float>(std::min(1.0, box_sum_ / look_));
}

void TruePeakLimiter::Process(const float* in, int n, std::vector<float>& out) {
  out.resize(static_cast<std::size_t>(n) * channels_);
  for (int i = 0; i < n; ++i, ++t_) {
    std::copy(in + i * channels_, in + (i + 1) * channels_, &ring_[(t_ & mask_) * channels_]);
    const long long s = t_ - SPREAD;  // the interval whose last sample came in
    const float g = SmoothedGain(s, NeededGain(s));
    const float* leaving = Frame(t_ - delay_);
    for (int c = 0; c < channels_; ++c) out[i * channels_ + c] = leaving[c] * g;
    if (g < COUNTED_GAIN) ++limited_;
    lowest_ = std::min(lowest_, static_cast<double>(g));
  }
}

}  // namespace sonbus
