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

// The K-weighting of a channel (V = double) or of two side by side (V = a
// vector of two), two samples per step: both outputs of a filter's step
// depend only on the two before it, which halves the chain of dependent
// operations that bounds a recursive filter's speed. st holds x1, x2, y1,
// y2 of the shelf and u1, u2, z1, z2 of the high-pass; sum gathers the
// squares; in(i) is sample i.
template <typename V, typename In>
void Weigh(const double* s, const double* p, V* st, V& sum, int n, In in) {
  V x1 = st[0], x2 = st[1], y1 = st[2], y2 = st[3], u1 = st[4], u2 = st[5], z1 = st[6], z2 = st[7];
  const double s5 = s[3] * s[3] - s[4], s6 = s[3] * s[4];
  const double p5 = p[3] * p[3] - p[4], p6 = p[3] * p[4];
  int i = 0;
  for (; i + 1 < n; i += 2) {
    const V xa = in(i), xb = in(i + 1);
    const V fa = s[0] * xa + s[1] * x1 + s[2] * x2, fb = s[0] * xb + s[1] * xa + s[2] * x1;
    const V ya = fa - s[3] * y1 - s[4] * y2, yb = (fb - s[3] * fa) + s5 * y1 + s6 * y2;
    x2 = xa, x1 = xb, y2 = ya, y1 = yb;
    const V ga = p[0] * ya + p[1] * u1 + p[2] * u2, gb = p[0] * yb + p[1] * ya + p[2] * u1;
    const V za = ga - p[3] * z1 - p[4] * z2, zb = (gb - p[3] * ga) + p5 * z1 + p6 * z2;
    u2 = ya, u1 = yb, z2 = za, z1 = zb;
    sum += za * za + zb * zb;
  }
  for (; i < n; ++i) {
    const V x = in(i);
    const V y = s[0] * x + s[1] * x1 + s[2] * x2 - s[3] * y1 - s[4] * y2;
    x2 = x1, x1 = x, y2 = y1, y1 = y;
    const V z = p[0] * y + p[1] * u1 + p[2] * u2 - p[3] * z1 - p[4] * z2;
    u2 = u1, u1 = y, z2 = z1, z1 = z;
    sum += z * z;
  }
  st[0] = x1, st[1] = x2, st[2] = y1, st[3] = y2, st[4] = u1, st[5] = u2, st[6] = z1, st[7] = z2;
}
}  // namespace

void LoudnessGate::Add(const float* frames, int n) {
  if (channels_ == 2 && weight_[0] != 0.0 && weight_[1] != 0.0) {
    Two st[8], sum = {sum_[0], sum_[1]};
    for (int j = 0; j < 8; ++j) st[j] = Two{state_[j], state_[8 + j]};
    Weigh(shelf_, pass_, st, sum, n, [frames](int i) {
      return Two{frames[2 * i], frames[2 * i + 1]};
    });
    for (int j = 0; j < 8; ++j) state_[j] = st[j][0], state_[8 + j] = st[j][1];
    sum_[0] = sum[0], sum_[1] = sum[1];
    return Flush();
  }
  for (int c = 0; c < channels_; ++c) {
    if (weight_[c] == 0.0) continue;
    const float* x = frames + c;
    const long step = channels_;
    Weigh(shelf_, pass_, &state_[8 * c], sum_[c], n,
          [x, step](int i) { return static_cast<double>(x[i * step]); });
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
