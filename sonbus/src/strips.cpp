#include "strips.h"

#include <algorithm>

#include "core/core.h"
#include "routing.h"

namespace sonbus {

void Stereo::Allocate(int n) {
  l.assign(n, 0.0f);
  r.assign(n, 0.0f);
}

void Stereo::Zero(int a, int b) {
  std::fill(l.begin() + a, l.begin() + b, 0.0f);
  std::fill(r.begin() + a, r.begin() + b, 0.0f);
}

void AddScaled(Stereo& dst, const Stereo& src, float g, int a, int b) {
  float* dl = dst.l.data();
  float* dr = dst.r.data();
  const float* sl = src.l.data();
  const float* sr = src.r.data();
  if (g == 1.0f) {
    for (int i = a; i < b; ++i) {
      dl[i] += sl[i];
      dr[i] += sr[i];
    }
  } else {
    for (int i = a; i < b; ++i) {
      dl[i] += sl[i] * g;
      dr[i] += sr[i] * g;
    }
  }
}

float SendGain(const float* row) {
  return row[0] == 1.0f ? static_cast<float>(DbToGain(row[1])) : 0.0f;
}

namespace {

// Runs op(0) .. op(n - 1), each of which stores one frame and returns
// x * 0 summed over the samples x it stored; true when every sample was
// finite (x * 0 is 0 for every finite x and NaN otherwise). The partial
// sums run in lanes, so the loop vectorises.
template <typename Op>
bool AllFinite(int n, Op op) {
  constexpr int kLanes = 8;
  float acc[kLanes] = {};
  int i = 0;
  for (; i + kLanes <= n; i += kLanes)
    for (int k = 0; k < kLanes; ++k) acc[k] += op(i + k);
  float sum = 0.0f;
  for (; i < n; ++i) sum += op(i);
  for (float a : acc) sum += a;
  return sum == 0.0f;
}

// Constant gains a and b on the two sides.
bool ScaleChecked(float* l, float* r, bool mono_source, float a, float b, int n) {
  if (mono_source)
    return AllFinite(n, [=](int i) {
      r[i] = l[i] * b;
      l[i] *= a;
      return l[i] * 0.0f + r[i] * 0.0f;
    });
  return AllFinite(n, [=](int i) {
    l[i] *= a;
    r[i] *= b;
    return l[i] * 0.0f + r[i] * 0.0f;
  });
}

// A gain per frame, gs, times the pan gains gl and gr.
bool RampChecked(float* l, float* r, const float* gs, bool mono_source, float gl, float gr, int n) {
  if (mono_source)
    return AllFinite(n, [=](int i) {
      r[i] = l[i] * gs[i] * gr;
      l[i] *= gs[i] * gl;
      return l[i] * 0.0f + r[i] * 0.0f;
    });
  return AllFinite(n, [=](int i) {
    l[i] *= gs[i] * gl;
    r[i] *= gs[i] * gr;
    return l[i] * 0.0f + r[i] * 0.0f;
  });
}

}  // namespace

bool FaderAndPan(const FaderGain& fader, std::vector<float>& gains, long long frame, float* l,
                 float* r, bool mono_source, float gl, float gr, int n) {
  float g;
  if (fader.Gains(frame, n, gains.data(), g))
    return ScaleChecked(l, r, mono_source, g * gl, g * gr, n);
  return RampChecked(l, r, gains.data(), mono_source, gl, gr, n);
}

namespace {
// No NaN leaves a strip, whatever overflowed inside it: what is not finite
// becomes 0. Returns how many samples were replaced.
long long ZeroNonFiniteStereo(float* const* p, int n) {
  return ZeroNonFinite(p[0], n) + ZeroNonFinite(p[1], n);
}
}  // namespace

// ---------------------------------------------------------------------------
// Channel strip
// ---------------------------------------------------------------------------

ChannelStrip::ChannelStrip(std::unique_ptr<TrackSource> source, double fs, double law,
                           const bool* sub_heard, int block)
    : source_(std::move(source)) {
  const int c = source_->Slot();
  chain_.Setup(c, fs, source_->Channels());
  fader_.Setup(fs, automation::FaderEnvelopes(c, true));
  if (source_->Channels() == 1)
    PanGains(Pan[c], law, gl_, gr_);
  else
    BalanceGains(Pan[c], law, gl_, gr_);
  // a channel that feeds submixes reaches the master only through them
  bool feeds_any = false;
  for (int k = 0; k < NUM_GROUPS; ++k) {
    if (!Feeds(c, k + 1)) continue;
    feeds_any = true;
    if (sub_heard[k]) subs_.push_back(k);
  }
  if (feeds_any && subs_.empty()) subs_.push_back(-1);  // only silent submixes: goes nowhere
  sends_.rev = SendGain(Prev[c]);
  sends_.trev = SendGain(Ptrev[c]);
  for (Stereo& s : out_) s.Allocate(block);
  gains_.resize(block);
}

bool ChannelStrip::Prime(long long start, long long limit, int block, std::string& error) {
  if (!source_->Seek(start, error)) return false;
  for (int left = chain_.Latency(); left > 0;) {
    const int n = std::min(left, block);
    float* const* p = out_[0].Ptrs();
    source_->Read(p, n, limit);
    chain_.Process(p, n);
    left -= n;
  }
  return true;
}

void ChannelStrip::Process(int set, long long clock, int n, long long limit) {
  float* const* p = out_[set].Ptrs();
  source_->Read(p, n, limit);
  chain_.Process(p, n);
  if (!FaderAndPan(fader_, gains_, clock, p[0], p[1], source_->Channels() == 1, gl_, gr_, n))
    nonfinite_ += ZeroNonFiniteStereo(p, n);
}

// ---------------------------------------------------------------------------
// Submix strip
// ---------------------------------------------------------------------------

SubmixStrip::SubmixStrip(int k, double fs, double law, int block) : k_(k) {
  const int slot = SubmixSlot(k + 1);
  chain_.Setup(slot, fs, 2);
  fader_.Setup(fs, automation::FaderEnvelopes(slot, false));
  BalanceGains(Pan[slot], law, gl_, gr_);
  sends_.rev = SendGain(Prev[slot]);
  sends_.trev = SendGain(Ptrev[slot]);
  gains_.resize(block);
}

long long SubmixStrip::Process(Stereo& in, long long clock, int n) {
  float* const* p = in.Ptrs();
  chain_.Process(p, n);
  long long replaced = 0;
  if (!FaderAndPan(fader_, gains_, clock - chain_.Latency(), p[0], p[1], false, gl_, gr_, n))
    replaced = ZeroNonFiniteStereo(p, n);
  align_.Process(p, n);
  return replaced;
}

}  // namespace sonbus
