// The effects as the engine computed them before they ran in vectors across
// channels: one filter, compressor or look-ahead stage at a time, sample by
// sample, in plain scalar code. The comparison test holds the engine's
// faster forms to these samples. Built with the engine's dsp flags (no
// fused multiply-add), so that it rounds as the engine did.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "dsp/dsp.h"

namespace sonbus::reference {

// Holds scalar forms of a recursive filter, a compressor and a look-ahead gain stage, each working
// in place on float blocks. The compressor and the gain stage go from level to decibels through
// the series logarithm and back to a factor through the polynomial power of two, so both functions
// shape the exact bits. Every stage carries its state from one Process call to the next.
// Coefficients must be set first, and the gain stage's Setup methods also size the rings that
// Process indexes.
inline float Log2(float x) {
  uint32_t bits;
  std::memcpy(&bits, &x, 4);
  int e = static_cast<int>((bits >> 23) & 0xff) - 127;
  bits = (bits & 0x007fffffu) | 0x3f800000u;
  float m;
  std::memcpy(&m, &bits, 4);
  const bool high = m > 1.41421356f;
  m *= high ? 0.5f : 1.0f;
  e += high ? 1 : 0;
  // With m brought to between about 0.707 and 1.414, t stays within 0.172 of zero and the short
  // series suffices. For x = 3, e is 1 and m is 1.5; halving gives m = 0.75 and e = 2, so t is
  // -0.1429 and the result 2 - 0.415 = 1.585.
  const float t = (m - 1.0f) / (m + 1.0f);
  const float t2 = t * t;
  const float ln = 2.0f * t * (1.0f + t2 * (1.0f / 3 + t2 * (1.0f / 5 + t2 * (1.0f / 7))));
  return static_cast<float>(e) + ln * 1.44269504f;
}

inline float Exp2(float x) {
  const bool under = x < -126.0f;
  x = std::min(std::max(x, -127.0f), 126.0f);
  // Adding half with the sign of x before the truncating cast rounds to the nearest integer, which
  // keeps f within about 0.347. For x = 2.75, i is 3, s is 8, p is 0.841 and y is 6.727.
  const int32_t i = static_cast<int32_t>(x + (x >= 0.0f ? 0.5f : -0.5f));
  const float f = (x - static_cast<float>(i)) * 0.69314718f;
  const float p =
      1.0f + f * (1.0f + f * (0.5f + f * (1.0f / 6 + f * (1.0f / 24 + f * (1.0f / 120)))));
  const uint32_t bits = static_cast<uint32_t>(i + 127) << 23;
  float s;
  std::memcpy(&s, &bits, 4);
  const float y = s * p;
  return under ? 0.0f : y;
}

constexpr float kDbPerOctave = 6.0205999f;

// Direct form I in double, two samples per step (the form the engine's
// filters have always used), one channel.
struct Biquad {
  BiquadCoeffs c;
  double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
  void Process(float* x, int n) {
    // Putting ya's formula into yb's leaves only y1 and y2 from before the pair: -a1 * ya - a2 *
    // y1 becomes -a1 * fa + (a1 * a1 - a2) * y1 + a1 * a2 * y2.
    const double p1 = c.a1 * c.a1 - c.a2, p2 = c.a1 * c.a2;
    int i = 0;
    for (; i + 1 < n; i += 2) {
      const double xa = x[i], xb = x[i + 1];
      const double fa = c.b0 * xa + c.b1 * x1 + c.b2 * x2;
      const double fb = c.b0 * xb + c.b1 * xa + c.b2 * x1;
      const double ya = fa - c.a1 * y1 - c.a2 * y2;
      const double yb = (fb - c.a1 * fa) + p1 * y1 + p2 * y2;
      x2 = xa, x1 = xb, y2 = ya, y1 = yb;
      x[i] = static_cast<float>(ya);
      x[i + 1] = static_cast<float>(yb);
    }
    for (; i < n; ++i) {
      const double xa = x[i];
      const double ya = c.b0 * xa + c.b1 * x1 + c.b2 * x2 - c.a1 * y1 - c.a2 * y2;
      x2 = x1, x1 = xa, y2 = y1, y1 = ya;
      x[i] = static_cast<float>(ya);
    }
  }
};

// Feed-forward compressor, linked channels.
struct Compressor {
  bool rms = false;
  float thr_db = 0, slope = 0, thr_lin = 1, thr_pow = 1;
  float a_att = 0, a_rel = 0, a_rms = 0;
  float y1 = 0, yl = 0, ms = 0;

  void Setup(double fs, double threshold_db, double attack_ms, double release_ms, double ratio,
             bool use_rms) {
    rms = use_rms;
    ratio = std::max(ratio, 1.0);
    thr_db = static_cast<float>(threshold_db);
    slope = static_cast<float>(1.0 - 1.0 / ratio);
    thr_lin = static_cast<float>(std::pow(10.0, threshold_db / 20.0));
    thr_pow = thr_lin * thr_lin;
    // 10 ms at 44100 Hz is 441 samples, so the factor is exp(-1/441) = 0.9977. The floor of 0.01
    // ms keeps a time of 0 from dividing by zero.
    a_att = static_cast<float>(std::exp(-1.0 / (std::max(attack_ms, 0.01) * 0.001 * fs)));
    a_rel = static_cast<float>(std::exp(-1.0 / (std::max(release_ms, 0.01) * 0.001 * fs)));
    a_rms = static_cast<float>(std::exp(-1.0 / (20.0 * 0.001 * fs)));
  }

  // The gain reduction (dB) the static curve asks for at level v.
  float Curve(float v) const {
    const float thr = rms ? thr_pow : thr_lin;
    const float db_per_octave = rms ? 0.5f * kDbPerOctave : kDbPerOctave;
    return v > thr ? (db_per_octave * Log2(v) - thr_db) * slope : 0.0f;
  }

  void Process(float* const* ch, int nch, int n) {
    for (int i = 0; i < n; ++i) {
      float v = std::fabs(ch[0][i]);
      if (nch > 1) v = std::max(v, std::fabs(ch[1][i]));
      if (rms) {
        ms = a_rms * ms + (1.0f - a_rms) * v * v;
        v = ms;
      }
      const float xl = Curve(v);
      // The reduction jumps up to xl at once but falls back with the release factor; the attack
      // factor then smooths the result in yl.
      const float rel = a_rel * y1 + (1.0f - a_rel) * xl;
      y1 = xl > rel ? xl : rel;
      yl = a_att * yl + (1.0f - a_att) * y1;
      if (yl > 1e-6f)
        for (int c = 0; c < nch; ++c) ch[c][i] *= Exp2(-yl * (1.0f / kDbPerOctave));
    }
    Flush();
  }
  // the state is kept out of the denormal range at the end of each block
  void Flush() {
    y1 = y1 < 1e-12f ? 0.0f : y1;
    yl = yl < 1e-12f ? 0.0f : yl;
    ms = ms < 1e-30f ? 0.0f : ms;
  }
};

// Look-ahead gain stage with a monotonic queue for the sliding minimum.
struct LookAheadGain {
  bool limiter = true;
  int window = 1;
  float ceiling = 1, thr_db = 0, ratio = 1, knee_lo_lin = 1;
  float a_rel = 0, released = 1;
  std::vector<float> q_val;
  std::vector<int64_t> q_pos;
  int q_head = 0, q_size = 0;
  int64_t pos = 0;
  std::vector<float> avg_ring;
  double avg_sum = 0;
  // There are two delay lines, so Process must not be given more than two channels.
  std::vector<float> delay[2];
  int ring_pos = 0;

  void Allocate(int w) {
    window = std::max(1, w);
    // One slot more than the window, because Minimum adds the new entry before it drops the
    // expired one.
    q_val.assign(window + 1, 1.0f);
    q_pos.assign(window + 1, 0);
    q_head = q_size = 0;
    pos = 0;
    avg_ring.assign(window, 1.0f);
    avg_sum = window;
    for (auto& d : delay) d.assign(window, 0.0f);
    ring_pos = 0;
    released = 1.0f;
  }
  void SetupLimiter(double fs, double ceiling_db) {
    limiter = true;
    ceiling = static_cast<float>(std::pow(10.0, ceiling_db / 20.0));
    a_rel = static_cast<float>(std::exp(-1.0 / (60.0 * 0.001 * fs)));
    Allocate(static_cast<int>(std::lround(1.5 * 0.001 * fs)));
  }
  void SetupPeakWindow(double fs, double threshold_db, int w, double r) {
    limiter = false;
    thr_db = static_cast<float>(threshold_db);
    ratio = static_cast<float>(std::max(r, 1.0));
    knee_lo_lin = static_cast<float>(std::pow(10.0, (threshold_db - 3.0) / 20.0));
    a_rel = 0.0f;
    Allocate(std::clamp(w, 1, static_cast<int>(fs)));
  }
  double StaticGainDb(double x) const {
    const double k = 6.0, t = thr_db, s = 1.0 / ratio - 1.0;
    if (x < t - k / 2) return 0.0;
    // Threshold -20 and ratio 4 make s -0.75. At the threshold the gain is -0.75 * 9 / 12 = -0.56
    // dB, and at the knee's upper edge -2.25 dB, where the straight line continues without a step.
    if (x <= t + k / 2) return s * (x - t + k / 2) * (x - t + k / 2) / (2 * k);
    return s * (x - t);
  }
  float Target(float level) const {
    if (limiter) return level > ceiling ? ceiling / level : 1.0f;
    if (level <= knee_lo_lin) return 1.0f;
    const double g = StaticGainDb(kDbPerOctave * Log2(level));
    return Exp2(static_cast<float>(g) * (1.0f / kDbPerOctave));
  }
  // Queue values rise from head to tail, so the head is the minimum. Earlier entries no smaller
  // than t can never be the minimum again and are dropped. With a window of 3, the targets 1, 0.5,
  // 0.8, 0.9, 0.9 return 1, 0.5, 0.5, 0.5, 0.8.
  float Minimum(float t) {
    const int cap = window + 1;
    while (q_size > 0 && q_val[(q_head + q_size - 1) % cap] >= t) --q_size;
    const int slot = (q_head + q_size) % cap;
    q_val[slot] = t;
    q_pos[slot] = pos;
    ++q_size;
    while (q_pos[q_head] <= pos - window) {
      q_head = (q_head + 1) % cap;
      --q_size;
    }
    ++pos;
    return q_val[q_head];
  }
  void Process(float* const* ch, int nch, int n) {
    for (int i = 0; i < n; ++i) {
      float lvl = std::fabs(ch[0][i]);
      if (nch > 1) lvl = std::max(lvl, std::fabs(ch[1][i]));
      const float m = Minimum(Target(lvl));
      released = m < released ? m : released + (m - released) * (1.0f - a_rel);
      avg_sum += static_cast<double>(released) - avg_ring[ring_pos];
      avg_ring[ring_pos] = released;
      // A sample leaves the delay window - 1 steps after it came in. The values averaged at that
      // moment all come from minima that covered its target, so apart from rounding the mean is no
      // greater than that target.
      const float g = static_cast<float>(avg_sum / window);
      // The next slot is the oldest one. Writing before reading lets a window of 1 pass the sample
      // through undelayed.
      const int read = ring_pos + 1 == window ? 0 : ring_pos + 1;
      for (int c = 0; c < nch; ++c) {
        delay[c][ring_pos] = ch[c][i];
        float y = delay[c][read] * g;
        if (limiter) y = std::clamp(y, -ceiling, ceiling);
        ch[c][i] = y;
      }
      ring_pos = read;
      // Adding up the ring afresh once per turn stops rounding errors from building up in the
      // running sum.
      if (ring_pos == 0) {
        double s = 0;
        for (float v : avg_ring) s += v;
        avg_sum = s;
      }
    }
  }
};

}  // namespace sonbus::reference
