#include "dsp/reverb.h"

#include <algorithm>
#include <cmath>

namespace sonbus {

namespace {
// Freeverb's tunings at 44.1 kHz, for a room of REFERENCE_FT.
constexpr int kCombTuning[8] = {1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617};
constexpr int kAllpassTuning[4] = {556, 441, 341, 225};
constexpr int kStereoSpread = 23;
constexpr double REFERENCE_FT = 150.0;
constexpr float kInputGain = 0.015f, kWetGain = 3.0f, kAllpassFeedback = 0.5f;

// Index of the sample `delay` samples before pos in a circular line.
inline int Delayed(int pos, int delay, int size) {
  const int p = pos - delay;
  return p < 0 ? p + size : p;
}

// Sums the taps of a circular delay line into a left and a right value.
inline void SumTaps(const std::vector<float>& line, int pos, const std::vector<DelayTap>& taps,
                    float& l, float& r) {
  const int size = static_cast<int>(line.size());
  l = 0;
  r = 0;
  for (const DelayTap& t : taps) {
    const float x = line[Delayed(pos, t.delay, size)];
    l += x * t.gl;
    r += x * t.gr;
  }
}
}  // namespace

double RoomReverb::DecaySeconds(double room_ft) {
  return std::clamp(0.25 + room_ft / 180.0, 0.25, 8.0);
}

void RoomReverb::Setup(double fs, const ReverbSettings& s) {
  const double room = std::clamp(s.room_ft, 10.0, 2000.0);
  const double size = std::clamp(room / REFERENCE_FT, 0.5, 2.5);
  const double rt60 = DecaySeconds(room);
  const double rate = fs / 44100.0;
  for (int side = 0; side < 2; ++side) {
    for (int k = 0; k < 8; ++k) {
      const int len =
          std::max(1, static_cast<int>((kCombTuning[k] + side * kStereoSpread) * rate * size));
      Comb& c = combs_[side][k];
      c.buf.assign(len, 0.0f);
      c.pos = 0;
      c.store = 0;
      // feedback so that one loop loses 60 dB * loop / rt60
      c.feedback = static_cast<float>(std::pow(10.0, -3.0 * (len / fs) / rt60));
    }
    for (int k = 0; k < 4; ++k) {
      const int len =
          std::max(1, static_cast<int>((kAllpassTuning[k] + side * kStereoSpread) * rate));
      allpasses_[side][k].buf.assign(len, 0.0f);
      allpasses_[side][k].pos = 0;
    }
  }

  // Early reflections: first-order image sources of a shoebox room whose
  // length is the room length, with the listener at the position setting
  // and the source a quarter into the room, centred, at ear height.
  const double dim[3] = {room, room * 0.6, std::max(10.0, room * 0.3)};
  double lis[3], src[3] = {dim[0] * 0.25, dim[1] * 0.5, std::min(5.0, dim[2] * 0.5)};
  for (int a = 0; a < 3; ++a) lis[a] = std::clamp(s.position[a], 0.0, 100.0) / 100.0 * dim[a];
  auto dist = [&](const double* p) {
    return std::sqrt((p[0] - lis[0]) * (p[0] - lis[0]) + (p[1] - lis[1]) * (p[1] - lis[1]) +
                     (p[2] - lis[2]) * (p[2] - lis[2]));
  };
  const double direct = std::max(1.0, dist(src));
  taps_.clear();
  int max_delay = 1;
  for (int a = 0; a < 3; ++a) {
    for (int wall = 0; wall < 2; ++wall) {
      double img[3] = {src[0], src[1], src[2]};
      img[a] = wall == 0 ? -src[a] : 2 * dim[a] - src[a];
      const double d = std::max(direct, dist(img));
      const int delay = std::max(1, static_cast<int>((d - direct) / SPEED_OF_SOUND_FT * fs));
      const double g = 0.7 * direct / d;
      const double lr = std::clamp((img[1] - lis[1]) / d, -1.0, 1.0);
      taps_.push_back({delay, static_cast<float>(g * std::sqrt((1 - lr) / 2)),
                       static_cast<float>(g * std::sqrt((1 + lr) / 2))});
      max_delay = std::max(max_delay, delay);
    }
  }
  late_delay_ = max_delay;
  for (const DelayTap& t : taps_) late_delay_ = std::min(late_delay_, t.delay);
  pre_.assign(max_delay + 1 + EARLY_STRETCH, 0.0f);
  pre_pos_ = 0;
  shortest_ = static_cast<int>(allpasses_[0][0].buf.size());
  for (const auto& side : combs_)
    for (const Comb& c : side) shortest_ = std::min(shortest_, static_cast<int>(c.buf.size()));
  for (const auto& side : allpasses_)
    for (const Allpass& a : side) shortest_ = std::min(shortest_, static_cast<int>(a.buf.size()));

  const double width = std::clamp(s.width, 0.0, 100.0) / 100.0;
  w1_ = static_cast<float>((1 + width) / 2);
  w2_ = static_cast<float>((1 - width) / 2);
  gain_ = static_cast<float>(DbToGain(s.return_db));
  hp_on_ = s.hp_on;
  lp_on_ = s.lp_on;
  hp_.Set(DesignBiquad(BiquadKind::HighPass, fs, s.hp_hz, 0, 0.70710678));
  lp_.Set(DesignBiquad(BiquadKind::LowPass, fs, s.lp_hz, 0, 0.70710678));
}

void RoomReverb::Process(const float* in_l, const float* in_r, float* out_l, float* out_r, int n) {
  if (static_cast<int>(x_.size()) < n) {
    x_.resize(n);
    late_[0].resize(n);
    late_[1].resize(n);
  }
  Early(in_l, in_r, out_l, out_r, n);
  // the late part in stretches no longer than the shortest line, so that
  // within one every line gives out what it held before the stretch
  for (int a = 0; a < n; a += shortest_) {
    const int m = std::min(shortest_, n - a);
    for (int side = 0; side < 2; ++side) Late(side, x_.data() + a, late_[side].data() + a, m);
  }
  for (int i = 0; i < n; ++i) {
    const float wl = out_l[i] + late_[0][i] * kWetGain, wr = out_r[i] + late_[1][i] * kWetGain;
    out_l[i] = (wl * w1_ + wr * w2_) * gain_;
    out_r[i] = (wr * w1_ + wl * w2_) * gain_;
  }
  for (Comb* side : {combs_[0], combs_[1]})
    for (int k = 0; k < 8; ++k)
      if (std::fabs(side[k].store) < 1e-20f) side[k].store = 0;
  float* ch[2] = {out_l, out_r};
  if (hp_on_) hp_.Process(ch, 2, n);
  if (lp_on_) lp_.Process(ch, 2, n);
}

// The pre-delay line: early reflections into er_l and er_r, and the input
// of the combs into x_, in stretches of EARLY_STRETCH samples.
void RoomReverb::Early(const float* in_l, const float* in_r, float* er_l, float* er_r, int n) {
  for (int a = 0; a < n; a += EARLY_STRETCH) {
    const int m = std::min(EARLY_STRETCH, n - a);
    EarlyStretch(in_l + a, in_r + a, er_l + a, er_r + a, x_.data() + a, m);
  }
}

namespace {
// out[j] += line[from + j] * g (kAdd) or out[j] = line[from + j] * g over m
// samples of a circular line, in the runs up to its wrap.
template <bool kAdd>
void FromLine(const std::vector<float>& line, int from, float g, float* out, int m) {
  const int size = static_cast<int>(line.size());
  for (int j = 0; j < m;) {
    const int run = std::min(m - j, size - from);
    const float* src = line.data() + from;
    for (int k = 0; k < run; ++k) out[j + k] = kAdd ? out[j + k] + src[k] * g : src[k] * g;
    j += run;
    from = 0;
  }
}
}  // namespace

// m samples, at most EARLY_STRETCH: the line is that much longer than the
// longest delay, so the stretch's input can go in first and every tap still
// reads what it would read sample by sample. Each output sample sums the
// taps in their order, from 0, as one sample at a time would.
void RoomReverb::EarlyStretch(const float* in_l, const float* in_r, float* er_l, float* er_r,
                              float* x, int m) {
  const int size = static_cast<int>(pre_.size());
  const int start = pre_pos_;
  for (int j = 0; j < m; ++j) {
    pre_[pre_pos_] = 0.5f * (in_l[j] + in_r[j]);
    if (++pre_pos_ == size) pre_pos_ = 0;
  }
  std::fill(er_l, er_l + m, 0.0f);
  std::fill(er_r, er_r + m, 0.0f);
  for (const DelayTap& t : taps_) {
    FromLine<true>(pre_, Delayed(start, t.delay, size), t.gl, er_l, m);
    FromLine<true>(pre_, Delayed(start, t.delay, size), t.gr, er_r, m);
  }
  FromLine<false>(pre_, Delayed(start, late_delay_, size), kInputGain, x, m);
}

// An all-pass over m samples of out, in place, in runs up to its line's wrap.
void RoomReverb::AllpassRun(Allpass& a, float* out, int m) {
  const int len = static_cast<int>(a.buf.size());
  int pos = a.pos;
  for (int i = 0; i < m;) {
    const int run = std::min(m - i, len - pos);
    float* b = a.buf.data() + pos;
    for (int j = 0; j < run; ++j) {
      const float v = b[j];
      b[j] = out[i + j] + v * kAllpassFeedback;
      out[i + j] = v - out[i + j];
    }
    i += run;
    if ((pos += run) == len) pos = 0;
  }
  a.pos = pos;
}

// One side's combs (four at a time, so that their feedback loops run side
// by side) and all-passes over m samples, m no more than any line's
// length: out gets the sum, added up comb after comb as one sample at a
// time would.
void RoomReverb::Late(int side, const float* x, float* out, int m) {
  Comb* combs = combs_[side];
  const float damp = damp_, keep = 1 - damp;
  std::fill(out, out + m, 0.0f);
  for (int g = 0; g < 8; g += 4) {
    Comb* c = combs + g;
    float st[4], fb[4];
    float* buf[4];
    int pos[4], len[4];
    for (int k = 0; k < 4; ++k) {
      st[k] = c[k].store;
      fb[k] = c[k].feedback;
      buf[k] = c[k].buf.data();
      pos[k] = c[k].pos;
      len[k] = static_cast<int>(c[k].buf.size());
    }
    // in runs up to the next line's wrap, so that the loop keeps no count
    for (int i = 0; i < m;) {
      int run = m - i;
      for (int k = 0; k < 4; ++k) run = std::min(run, len[k] - pos[k]);
      float* b[4] = {buf[0] + pos[0], buf[1] + pos[1], buf[2] + pos[2], buf[3] + pos[3]};
      for (int j = 0; j < run; ++j) {
        float acc = out[i + j];
        for (int k = 0; k < 4; ++k) {
          const float y = b[k][j];
          st[k] = y * keep + st[k] * damp;
          b[k][j] = x[i + j] + st[k] * fb[k];
          acc += y;
        }
        out[i + j] = acc;
      }
      i += run;
      for (int k = 0; k < 4; ++k)
        if ((pos[k] += run) == len[k]) pos[k] = 0;
    }
    for (int k = 0; k < 4; ++k) {
      c[k].store = st[k];
      c[k].pos = pos[k];
    }
  }
  for (Allpass& a : allpasses_[side]) AllpassRun(a, out, m);
}

void TapReverb::Setup(double fs, double room_ft, int taps, double return_db) {
  taps = std::clamp(taps, 1, 11);
  const double cross = std::clamp(room_ft, 10.0, 2000.0) / SPEED_OF_SOUND_FT;  // seconds
  taps_.clear();
  float g = 1.0f;
  for (int k = 1; k <= taps; ++k) {
    g *= TAP_DECAY;
    const int delay = std::max(1, static_cast<int>(std::lround(cross * fs * k / taps)));
    // alternate the taps between the sides, slightly spread
    const bool left = (k % 2) == 1;
    taps_.push_back({delay, g * (left ? 0.85f : 0.45f), g * (left ? 0.45f : 0.85f)});
  }
  last_delay_ = taps_.back().delay;
  line_.assign(last_delay_ + 1, 0.0f);
  pos_ = 0;
  last_ = 0;
  gain_ = static_cast<float>(DbToGain(return_db));
}

void TapReverb::Process(const float* in_l, const float* in_r, float* out_l, float* out_r, int n) {
  const int size = static_cast<int>(line_.size());
  for (int i = 0; i < n; ++i) {
    line_[pos_] = 0.5f * (in_l[i] + in_r[i]) + FEEDBACK * last_;
    float l, r;
    SumTaps(line_, pos_, taps_, l, r);
    last_ = line_[Delayed(pos_, last_delay_, size)] *
            taps_.back().gl;  // the last, quietest tap feeds back
    if (std::fabs(last_) < 1e-20f) last_ = 0;
    if (++pos_ == size) pos_ = 0;
    out_l[i] = l * gain_;
    out_r[i] = r * gain_;
  }
}

void RoomReverb::Reset() {
  std::fill(pre_.begin(), pre_.end(), 0.0f);
  for (auto& side : combs_)
    for (Comb& c : side) {
      std::fill(c.buf.begin(), c.buf.end(), 0.0f);
      c.store = 0;
    }
  for (auto& side : allpasses_)
    for (Allpass& a : side) std::fill(a.buf.begin(), a.buf.end(), 0.0f);
  hp_.Reset();
  lp_.Reset();
}

void TapReverb::Reset() {
  std::fill(line_.begin(), line_.end(), 0.0f);
  last_ = 0;
}

}  // namespace sonbus
