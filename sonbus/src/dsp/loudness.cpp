#include "dsp/loudness.h"

#include <algorithm>
#include <cmath>

namespace sonbus {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr int MOMENTARY_STEPS = 4, SHORT_TERM_STEPS = 30, SHORT_TERM_HOP = 10;

// An energy (mean square) and a loudness in LUFS, one from the other.
double LoudnessOf(double energy) { return 10 * std::log10(energy) - 0.691; }
double EnergyOf(double lufs) { return std::pow(10.0, (lufs + 0.691) / 10); }

}  // namespace

LoudnessGate::LoudnessGate(int channels, int rate, bool dual_mono)
    : channels_(channels), weight_(channels, 0.0), state_(8 * channels, 0.0), sum_(channels, 0.0) {
  for (int c = 0; c < channels; ++c) weight_[c] = c < 3 ? 1.0 : c == 4 || c == 5 ? 1.41 : 0.0;
  if (channels == 1 && dual_mono) weight_[0] = 2.0;
  // BS.1770's pre-filter (a high shelf of +4 dB above 1.7 kHz) and its
  // revised low-frequency B-curve (a high-pass at 38 Hz), from their
  // analogue parameters through the bilinear transform at this rate
  double f0 = 1681.974450955533, g = 3.999843853973347, q = 0.7071752369554196;
  double k = std::tan(kPi * f0 / rate);
  const double vh = std::pow(10.0, g / 20.0), vb = std::pow(vh, 0.4996667741545416);
  double a0 = 1.0 + k / q + k * k;
  shelf_[0] = (vh + vb * k / q + k * k) / a0;
  shelf_[1] = 2.0 * (k * k - vh) / a0;
  shelf_[2] = (vh - vb * k / q + k * k) / a0;
  shelf_[3] = 2.0 * (k * k - 1.0) / a0;
  shelf_[4] = (1.0 - k / q + k * k) / a0;
  f0 = 38.13547087602444, q = 0.5003270373238773;
  k = std::tan(kPi * f0 / rate);
  a0 = 1.0 + k / q + k * k;
  pass_[0] = 1.0, pass_[1] = -2.0, pass_[2] = 1.0;
  pass_[3] = 2.0 * (k * k - 1.0) / a0;
  pass_[4] = (1.0 - k / q + k * k) / a0;
  recent_.assign(SHORT_TERM_STEPS, 0.0);
}

namespace {
typedef double Two __attribute__((vector_size(16)));

// The K-weighting of both channels of a stereo block side by side, in the
// lanes of a vector (the same operations on each lane as Add's loop);
// state holds x1, x2, y1, y2, u1, u2, z1, z2 of each channel in turn.
void WeighStereo(const double* s, const double* p, double* state, double* sums, const float* x,
                 int n) {
  Two v[8], sum = {sums[0], sums[1]};
  for (int j = 0; j < 8; ++j) v[j] = Two{state[j], state[8 + j]};
  Two x1 = v[0], x2 = v[1], y1 = v[2], y2 = v[3], u1 = v[4], u2 = v[5], z1 = v[6], z2 = v[7];
  for (int i = 0; i < n; ++i) {
    const Two in = {x[2 * i], x[2 * i + 1]};
    const Two y = s[0] * in + s[1] * x1 + s[2] * x2 - s[3] * y1 - s[4] * y2;
    x2 = x1, x1 = in, y2 = y1, y1 = y;
    const Two z = p[0] * y + p[1] * u1 + p[2] * u2 - p[3] * z1 - p[4] * z2;
    u2 = u1, u1 = y, z2 = z1, z1 = z;
    sum += z * z;
  }
  const Two out[8] = {x1, x2, y1, y2, u1, u2, z1, z2};
  for (int j = 0; j < 8; ++j) state[j] = out[j][0], state[8 + j] = out[j][1];
  sums[0] = sum[0], sums[1] = sum[1];
}
}  // namespace

void LoudnessGate::Add(const float* frames, int n) {
  const double *s = shelf_, *p = pass_;
  if (channels_ == 2 && weight_[0] != 0.0 && weight_[1] != 0.0) {
    WeighStereo(s, p, state_.data(), sum_.data(), frames, n);
    return Flush();
  }
  for (int c = 0; c < channels_; ++c) {
    if (weight_[c] == 0.0) continue;
    double* st = &state_[8 * c];
    double x1 = st[0], x2 = st[1], y1 = st[2], y2 = st[3];
    double u1 = st[4], u2 = st[5], z1 = st[6], z2 = st[7];
    double sum = sum_[c];
    const float* x = frames + c;
    for (int i = 0; i < n; ++i) {
      const double in = x[static_cast<long>(i) * channels_];
      const double y = s[0] * in + s[1] * x1 + s[2] * x2 - s[3] * y1 - s[4] * y2;
      x2 = x1, x1 = in, y2 = y1, y1 = y;
      const double z = p[0] * y + p[1] * u1 + p[2] * u2 - p[3] * z1 - p[4] * z2;
      u2 = u1, u1 = y, z2 = z1, z1 = z;
      sum += z * z;
    }
    const double v[8] = {x1, x2, y1, y2, u1, u2, z1, z2};
    std::copy(v, v + 8, st);
    sum_[c] = sum;
  }
  Flush();
}

// A long silence lets the state decay towards the denormal range, where
// the arithmetic is many times slower: it is silence by then.
void LoudnessGate::Flush() {
  for (double& v : state_) v = std::fabs(v) < 1e-250 ? 0.0 : v;
}

double LoudnessGate::EndStep(int frames) {
  double step = 0;
  for (int c = 0; c < channels_; ++c) {
    step += sum_[c] * weight_[c];
    sum_[c] = 0;
  }
  last_ = (last_ + 1) % SHORT_TERM_STEPS;
  recent_[last_] = step;
  ++steps_;
  // the sum of the newest `count` steps, over their frames
  auto window = [&](int count) {
    double sum = 0;
    for (int k = 0; k < count; ++k)
      sum += recent_[(last_ - k + SHORT_TERM_STEPS) % SHORT_TERM_STEPS];
    return sum / (static_cast<double>(frames) * count);
  };
  const double gate = EnergyOf(-70.0);
  if (steps_ >= MOMENTARY_STEPS) {
    const double block = window(MOMENTARY_STEPS);
    if (block >= gate) blocks_.push_back(block);
  }
  if (++short_term_count_ == SHORT_TERM_STEPS) {
    const double block = window(SHORT_TERM_STEPS);
    if (block >= gate) short_term_.push_back(block);
    short_term_count_ = SHORT_TERM_STEPS - SHORT_TERM_HOP;
  }
  return step / frames;
}

double LoudnessGate::Integrated() const {
  if (blocks_.empty()) return -INFINITY;
  double mean = 0;
  for (double b : blocks_) mean += b;
  const double relative = mean / static_cast<double>(blocks_.size()) * std::pow(10.0, -1.0);
  double sum = 0;
  long long count = 0;
  for (double b : blocks_)
    if (b >= relative) sum += b, ++count;
  return count > 0 ? LoudnessOf(sum / static_cast<double>(count)) : -INFINITY;
}

double LoudnessGate::Range() const {
  if (short_term_.empty()) return 0.0;
  std::vector<double> v = short_term_;
  std::sort(v.begin(), v.end());
  double mean = 0;
  for (double b : v) mean += b;
  const double relative = mean / static_cast<double>(v.size()) * std::pow(10.0, -2.0);
  const auto first = std::lower_bound(v.begin(), v.end(), relative);
  const std::size_t n = static_cast<std::size_t>(v.end() - first);
  if (n == 0) return 0.0;
  const double high = first[static_cast<std::size_t>((n - 1) * 0.95 + 0.5)];
  const double low = first[static_cast<std::size_t>((n - 1) * 0.1 + 0.5)];
  return LoudnessOf(high) - LoudnessOf(low);
}

}  // namespace sonbus
