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
  history_.assign(channels_, std::vector<float>(TRUE_PEAK_TAPS - 1 + CHUNK, 0.0f));
  sums_.assign(CHUNK, 0.0f);
  released_ = 1;
  lowest_ = 1;
  limited_ = 0;
  t_ = 0;
}

namespace {
// need[i] raised to |y[i]|, y[i] the point of phase h after frame i of e:
// each point's taps added in order, eight frames side by side with AVX2
// (no multiply and add fused: this file is built with -ffp-contract=off).
__attribute__((target_clones("avx2", "default"))) void PhasePeaks(const float* __restrict e,
                                                                  const float* __restrict h,
                                                                  float* __restrict y,
                                                                  float* __restrict need, int n) {
  for (int i = 0; i < n; ++i) y[i] = 0.0f;
  for (int k = 0; k < TRUE_PEAK_TAPS; ++k)
    for (int i = 0; i < n; ++i) y[i] += e[i + k] * h[k];
  for (int i = 0; i < n; ++i) need[i] = std::max(need[i], std::fabs(y[i]));
}
}  // namespace

// The gains frames [0, n) of the block in need, from the channels' last
// TAPS frames each (history_, then the block's): need[i] for the interval
// whose last sample is frame i. The same sums as one frame at a time (each
// point's taps added in order), many frames side by side.
void TruePeakLimiter::NeededGains(const float* in, int n, float* need) {
  constexpr int HISTORY = TRUE_PEAK_TAPS - 1;
  for (int i = 0; i < n; ++i) need[i] = 0.0f;  // the peaks, at first
  for (int c = 0; c < channels_; ++c) {
    float* e = history_[c].data();
    for (int i = 0; i < n; ++i) e[HISTORY + i] = in[static_cast<std::size_t>(i) * channels_ + c];
    for (int i = 0; i < n; ++i) need[i] = std::max(need[i], std::fabs(e[i + CENTRE]));
    for (int p = 0; p < TRUE_PEAK_PHASES - 1; ++p) PhasePeaks(e, h_[p], sums_.data(), need, n);
    std::copy(e + n, e + n + HISTORY, e);
  }
  for (int i = 0; i < n; ++i)
    need[i] = need[i] > threshold_ ? static_cast<float>(threshold_ / need[i]) : 1.0f;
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

void TruePeakLimiter::Detect(const float* in, int n, std::vector<float>& need) {
  need.resize(static_cast<std::size_t>(n));
  for (int a = 0; a < n; a += CHUNK)
    NeededGains(in + static_cast<std::size_t>(a) * channels_, std::min(CHUNK, n - a), &need[a]);
}

void TruePeakLimiter::Apply(const float* in, const float* need, int n, std::vector<float>& out) {
  out.resize(static_cast<std::size_t>(n) * channels_);
  for (int i = 0; i < n; ++i, ++t_) {
    std::copy(in + i * channels_, in + (i + 1) * channels_, &ring_[(t_ & mask_) * channels_]);
    const long long s = t_ - SPREAD;  // the interval whose last sample came in
    const float g = SmoothedGain(s, need[i]);
    const float* leaving = Frame(t_ - delay_);
    for (int c = 0; c < channels_; ++c) out[i * channels_ + c] = leaving[c] * g;
    if (g < COUNTED_GAIN) ++limited_;
    lowest_ = std::min(lowest_, static_cast<double>(g));
  }
}

void TruePeakLimiter::Process(const float* in, int n, std::vector<float>& out) {
  Detect(in, n, need_);
  Apply(in, need_.data(), n, out);
}

}  // namespace sonbus
