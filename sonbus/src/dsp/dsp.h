// Signal-processing building blocks of the engine: level conversions, pan
// laws, RBJ biquads, compressors, look-ahead gain stages and a delay line.
// Everything works on blocks of planar float channels (one or two).
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "model/levels.h"

namespace sonbus {

constexpr int MAX_CH = 2;
// The most filters or compressors run side by side (their samples
// interleaved, so that their recursions overlap in the processor).
constexpr int LANES = 8;
// dB to linear gain and the silence level (DbToGain, SILENCE_DB) are the
// editor's, in model/levels.h above, shared with its automation.

// Linear amplitude to dB (-inf for 0).
inline double GainToDb(double g) { return 20.0 * std::log10(g); }

// Fast base-2 logarithm and power for the per-sample detectors (error below
// 0.001 dB when used for level conversions). Written without branches so
// that loops over blocks of them vectorise.
inline float FastLog2(float x) {
  uint32_t bits;
  std::memcpy(&bits, &x, 4);
  int e = static_cast<int>((bits >> 23) & 0xff) - 127;
  bits = (bits & 0x007fffffu) | 0x3f800000u;
  float m;
  std::memcpy(&m, &bits, 4);  // mantissa in [1, 2)
  const bool high = m > 1.41421356f;
  m *= high ? 0.5f : 1.0f;
  e += high ? 1 : 0;
  // ln(m) = 2 atanh(t), t = (m - 1) / (m + 1), |t| < 0.172
  const float t = (m - 1.0f) / (m + 1.0f);
  const float t2 = t * t;
  const float ln = 2.0f * t * (1.0f + t2 * (1.0f / 3 + t2 * (1.0f / 5 + t2 * (1.0f / 7))));
  return static_cast<float>(e) + ln * 1.44269504f;
}
inline float FastExp2(float x) {
  const bool under = x < -126.0f;  // 0; the clamps keep the integer in range
  x = std::min(std::max(x, -127.0f), 126.0f);
  const int32_t i = static_cast<int32_t>(x + (x >= 0.0f ? 0.5f : -0.5f));
  const float f = (x - static_cast<float>(i)) * 0.69314718f;  // |f| <= 0.347
  const float p =
      1.0f + f * (1.0f + f * (0.5f + f * (1.0f / 6 + f * (1.0f / 24 + f * (1.0f / 120)))));
  const uint32_t bits = static_cast<uint32_t>(i + 127) << 23;
  float s;
  std::memcpy(&s, &bits, 4);
  const float y = s * p;
  return under ? 0.0f : y;
}
constexpr float DB_PER_OCTAVE = 6.0205999f;  // 20 log10(2)

// Pan of a mono source: gains of the left and right side for pan -100..100
// and the pan law in dB (the level at centre is -law dB on each side). Law 0
// is a plain balance: 0 dB at centre, the far side fading linearly.
void PanGains(double pan, double law_db, float& gl, float& gr);
// Balance of a stereo signal (stereo sources, submixes, master): the same
// law's curve, scaled so that centre is 0 dB on both sides, never above 0 dB.
void BalanceGains(double pan, double law_db, float& gl, float& gr);

// ---------------------------------------------------------------------------
// RBJ Audio EQ Cookbook biquads
// ---------------------------------------------------------------------------

struct BiquadCoeffs {
  double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;  // normalised by a0
};
enum class BiquadKind { HighPass, LowShelf, Peaking, HighShelf, LowPass };
// Coefficients for a cookbook filter; frequencies are kept inside
// (0, 0.49 fs) and Q above 0.01 so that any value of a file gives a stable
// filter.
BiquadCoeffs DesignBiquad(BiquadKind kind, double fs, double freq, double db, double q);

class Biquad {
 public:
  void Set(const BiquadCoeffs& c) { c_ = c; }
  // Filters n samples of each of nch channels in place (state per channel).
  void Process(float* const* ch, int nch, int n);
  // Runs count (1..LANES) filters side by side, filter f[k] on channel
  // side[k] of its state over x[k][0..n): the same samples as Process.
  static void ProcessLanes(Biquad* const* f, const int* side, float* const* x, int count, int n);
  // Runs `stages` filters in series on each of count lanes, f[s * count +
  // k] the s-th of lane k (on side side[k] of its state): the same samples
  // as ProcessLanes for each stage in turn.
  static void ProcessSeries(Biquad* const* f, const int* side, float* const* x, int count,
                            int stages, int n);
  static constexpr int MOST_IN_SERIES = 5;
  // Forgets the past input and output: silence before.
  void Reset();
  // For filters run side by side: the coefficients (b0, b1, b2, a1, a2 and
  // the two-step terms a1^2 - a2, a1 a2) and the state of side s (x1, x2,
  // y1, y2), and the state back.
  void Export(int s, double* c, double* st) const;
  void Import(int s, const double* st);

 private:
  template <int K>
  static void RunLanes(Biquad* const* f, const int* side, float* const* x, int n);
  static void RunSets(Biquad* const* f, const int* side, float* const* x, int sets, int n);
  BiquadCoeffs c_;
  double x1_[MAX_CH] = {0, 0}, x2_[MAX_CH] = {0, 0}, y1_[MAX_CH] = {0, 0}, y2_[MAX_CH] = {0, 0};
};

// ---------------------------------------------------------------------------
// Feed-forward compressor with its gain smoothed in the dB domain (smooth
// decoupled peak detector on the level-corrected gain reduction). The
// channels are linked: one gain for all, from the loudest channel.
// ---------------------------------------------------------------------------

class Compressor {
 public:
  // threshold dB; attack, release ms; ratio (>= 1); rms: detector on the
  // mean square over RMS_WINDOW_MS instead of the instantaneous peak.
  void Setup(double fs, double threshold_db, double attack_ms, double release_ms, double ratio,
             bool rms);
  void Process(float* const* ch, int nch, int n);
  // Runs count (1..LANES) compressors side by side, c[k] on the nch[k]
  // channels ch[k]: the same samples as each one's Process.
  static void ProcessLanes(Compressor* const* c, float* const* const* ch, const int* nch, int count,
                           int n);
  // Forgets the detector and gain state.
  void Reset();
  // Steady gain in dB of the static curve for a detector level in dB.
  double StaticGainDb(double level_db) const;
  static constexpr double RMS_WINDOW_MS = 20.0;
  // Samples worked on at a time by ProcessLanes.
  static constexpr int CHUNK = 256;

 private:
  template <int K>
  static void MeanSquares(Compressor* const* c, float (*v)[CHUNK], int n);
  template <int K>
  static void Smooth(Compressor* const* c, float (*v)[CHUNK], int n);
  static void SmoothFour(Compressor* const* c, float (*v)[CHUNK], int n);
  static void SmoothEight(Compressor* const* c, float (*v)[CHUNK], int n);
  static void MeanSquaresRuns(Compressor* const* c, float (*v)[CHUNK], int count, int m);
  static void SmoothRuns(Compressor* const* c, float (*v)[CHUNK], int count, int m);
  void Detect(float* __restrict v, int n) const;
  bool rms_ = false;
  float thr_db_ = 0, slope_ = 0, thr_lin_ = 1, thr_pow_ = 1;
  float a_att_ = 0, a_rel_ = 0, a_rms_ = 0;
  float y1_ = 0, yl_ = 0, ms_ = 0;
};

// ---------------------------------------------------------------------------
// Look-ahead gain stage: a target gain per input sample, the minimum over
// the last `window` samples, an optional release, then a moving average over
// the same window, applied to the input delayed by window - 1 samples. Each
// output sample's gain is therefore never above the target of that very
// sample, which makes the limiter a true brick wall.
// ---------------------------------------------------------------------------

class LookAheadGain {
 public:
  // Brick-wall limiter: output never above ceiling_db (dBFS).
  void SetupLimiter(double fs, double ceiling_db);
  // Compressor whose detector is the peak over `window` samples, with a
  // soft knee of KNEE_DB around the threshold.
  void SetupPeakWindow(double fs, double threshold_db, int window, double ratio);
  void Process(float* const* ch, int nch, int n);
  // Runs count stages side by side, g[k] on the nch[k] channels ch[k]: the
  // same samples as each one's Process. The stages may differ in kind and
  // window.
  static void ProcessLanes(LookAheadGain* const* g, float* const* const* ch, const int* nch,
                           int count, int n);
  // Forgets the look-ahead: silence before, no gain reduction.
  void Reset() { Allocate(window_); }
  // Delay of the output in samples.
  int Latency() const { return window_ - 1; }
  // Static gain (dB) of the window compressor for a peak level in dB.
  double StaticGainDb(double level_db) const;
  static constexpr double KNEE_DB = 6.0;
  static constexpr double LIMITER_LOOKAHEAD_MS = 1.5;
  static constexpr double LIMITER_RELEASE_MS = 60.0;
  // Samples worked on at a time by ProcessLanes.
  static constexpr int CHUNK = 256;

 private:
  void Allocate(int window);
  // The targets of the chunk's samples [a, a + m) of the channels, in t.
  void Targets(float* const* ch, int nch, int a, int m, float* t) const;
  void WindowTargets(float* t, int m) const;
  // The targets in t replaced by their minimum over the window.
  void SlidingMinimum(float* t, int m);
  void MinimumRun(float* t, float* blk, const float* suf, int run);
  void SuffixMinima();
  // The released minima in v, their moving averages in place, for count
  // stages side by side.
  static void Average(LookAheadGain* const* g, int count, float (*v)[CHUNK], int m);
  // The gains g applied to the delayed input, in place.
  void Apply(float* const* ch, int nch, int a, int m, const float* g);
  bool limiter_ = true;
  int window_ = 1;
  float ceiling_ = 1, thr_db_ = 0, ratio_ = 1, knee_lo_lin_ = 1;
  float a_rel_ = 0, released_ = 1;
  // sliding minimum over blocks of window_ samples counted from the start
  // (van Herk, Gil and Werman): the targets of the current block so far,
  // the minimum of every suffix of the block before (past its end: the
  // largest float) and the minimum of the current block so far
  std::vector<float> block_, suffix_;
  float prefix_ = 0;
  int in_block_ = 0;
  // moving average of the released minimum: the last window_ values, oldest
  // first, then room for a chunk's; their sum, kept as a running sum and
  // added anew once every window_ samples (ring_pos_ counts to it)
  std::vector<float> history_;
  double avg_sum_ = 0;
  int ring_pos_ = 0;
  // the smallest nonzero and the largest magnitude written since the last
  // re-addition: whether the sum may be added in any order
  float lo_ = 0, hi_ = 0;
  // input delay per channel: the last window_ - 1 samples, oldest first,
  // then room for a chunk's
  std::vector<float> delay_[MAX_CH];
};

// Fixed delay of a block of channels, in place.
class DelayLine {
 public:
  void Setup(int nch, int delay);
  void Process(float* const* ch, int n);
  int Delay() const { return delay_; }

 private:
  int delay_ = 0, nch_ = 0, pos_ = 0;
  std::vector<float> ring_[MAX_CH];
};

// Replaces every NaN and infinity in x[0..n) by 0; returns how many there
// were.
long long ZeroNonFinite(float* x, int n);
// Whether every sample of x[0..n) is finite.
bool AllFinite(const float* x, int n);
// The largest of `from` and the magnitudes |x[i]| over x[0..n); NaN samples
// are passed over. The same value as std::max(from, std::fabs(x[i])) taken
// sample by sample, four samples at a time.
float PeakMagnitude(const float* x, int n, float from = 0.0f);

// The largest sample a track may hold: +60 dBFS. A float file's samples
// beyond it are damage, not sound.
constexpr float TRACK_SAMPLE_BOUND = 1000.0f;
// Replaces every sample of x[0..n) that is NaN, infinite or larger than
// bound in magnitude by 0; returns how many there were.
long long ZeroDamaged(float* x, int n, float bound);

// Deterministic pseudo-random numbers (xorshift64*), uniform in [0, 1).
class Random {
 public:
  explicit Random(uint64_t seed) : s_(seed ? seed : 0x9e3779b97f4a7c15ull) {}
  double Next() {
    s_ ^= s_ >> 12;
    s_ ^= s_ << 25;
    s_ ^= s_ >> 27;
    return static_cast<double>((s_ * 0x2545F4914F6CDD1Dull) >> 11) * (1.0 / 9007199254740992.0);
  }

 private:
  uint64_t s_;
};

}  // namespace sonbus
