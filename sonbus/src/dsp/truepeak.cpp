#include "dsp/truepeak.h"

#include <algorithm>
#include <cmath>

#include "dsp/dsp.h"

namespace sonbus {

float TruePeakTaps(float h[TRUE_PEAK_PHASES - 1][TRUE_PEAK_TAPS]) {
  constexpr double kPi = 3.14159265358979323846;
  constexpr int TAPS = TRUE_PEAK_TAPS, PHASES = TRUE_PEAK_PHASES;
  const int centre = TAPS / 2 - 1;  // interpolating between ext[i + centre] and the next
  float reach = 1;
  for (int p = 1; p < PHASES; ++p) {
    const double frac = static_cast<double>(p) / PHASES;
    double sum = 0, abs_sum = 0;
    for (int k = 0; k < TAPS; ++k) {
      const double x = frac - (k - centre);  // distance from the tap, samples
      const double sinc = std::fabs(x) < 1e-12 ? 1.0 : std::sin(kPi * x) / (kPi * x);
      const double w = 0.5 * (1 + std::cos(kPi * x / (TAPS / 2 + 0.5)));  // Hann
      h[p - 1][k] = static_cast<float>(sinc * w);
      sum += sinc * w;
    }
    for (int k = 0; k < TAPS; ++k) {
      h[p - 1][k] = static_cast<float>(h[p - 1][k] / sum);  // unity gain at DC
      abs_sum += std::fabs(h[p - 1][k]);
    }
    reach = std::max(reach, static_cast<float>(abs_sum));
  }
  return reach;
}

namespace {
// The largest |y[i]| of the points y[i] of phase h after frames i of e,
// i in [0, n <= 64): each point's taps added in order, eight frames side
// by side with AVX2 (no multiply and add fused: this file is built with
// -ffp-contract=off), so the same points as one frame at a time.
__attribute__((target_clones("avx2", "default"))) float PhasePeak(const float* __restrict e,
                                                                  const float* __restrict h,
                                                                  int n) {
  float y[64] = {};
  for (int k = 0; k < TRUE_PEAK_TAPS; ++k)
    for (int i = 0; i < n; ++i) y[i] += e[i + k] * h[k];
  float peak = 0;
  for (int i = 0; i < n; ++i) peak = std::max(peak, std::fabs(y[i]));
  return peak;
}
}  // namespace

TruePeakMeter::TruePeakMeter(int channels) : channels_(channels), ext_(channels) {
  reach_ = TruePeakTaps(h_);
  for (auto& e : ext_) e.assign(TAPS - 1, 0.0f);
}

void TruePeakMeter::Add(const float* frames, int n) {
  constexpr int kChunk = 64;
  const int centre = TAPS / 2 - 1;
  for (int c = 0; c < channels_; ++c) {
    std::vector<float>& e = ext_[c];
    e.resize(TAPS - 1 + n);
    for (int i = 0; i < n; ++i) e[TAPS - 1 + i] = frames[i * channels_ + c];
    for (int a = 0; a < n; a += kChunk) {
      const int b = std::min(n, a + kChunk);
      const float m = PeakMagnitude(e.data() + a, b + TAPS - 1 - a);
      if (static_cast<double>(m) * reach_ <= peak_) continue;  // cannot raise the peak
      float pk = 0;
      for (int i = a; i < b; ++i) pk = std::max(pk, std::fabs(e[i + centre]));
      for (int p = 0; p < PHASES - 1; ++p) pk = std::max(pk, PhasePeak(e.data() + a, h_[p], b - a));
      peak_ = std::max(peak_, static_cast<double>(pk));
    }
    std::copy(e.end() - (TAPS - 1), e.end(), e.begin());
    e.resize(TAPS - 1);
  }
}

void TruePeakMeter::Flush() {
  const std::vector<float> silence(static_cast<std::size_t>(TAPS) * channels_, 0.0f);
  Add(silence.data(), TAPS);
}

}  // namespace sonbus
