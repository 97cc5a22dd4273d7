/*
 * Runs the channel and submix strips: an effect chain, then fader and pan or balance, all in place
 * on a stereo buffer, then the gains of the reverb sends. A channel strip is primed once and then
 * reads its track block by block, while a submix strip works on the sum it is handed. For each
 * block a gain is either one constant or a value per frame, and the helpers choose their loop by
 * that. The fader step also detects samples that are not finite, which the strip then replaces by
 * 0. Channel buffers and send gains are kept per set, so AddTo needs the set that Block was given.
 */
#include "console/strips.h"

#include <algorithm>

#include "model/model.h"
#include "project/routing.h"

namespace sonbus {

void Stereo::Allocate(int n) {
  l.assign(n, 0.0f);
  r.assign(n, 0.0f);
}

void Stereo::Zero(int a, int b) {
  std::fill(l.begin() + a, l.begin() + b, 0.0f);
  std::fill(r.begin() + a, r.begin() + b, 0.0f);
}

namespace {
// Eight samples at a time where the processor has AVX (never FMA: each sum
// rounds as the plain loop's does).
__attribute__((target_clones("avx", "default"))) void AddScaledSide(float* __restrict d,
                                                                    const float* __restrict s,
                                                                    float g, int a, int b) {
  if (g == 1.0f) {
    for (int i = a; i < b; ++i) d[i] += s[i];
  } else {
    for (int i = a; i < b; ++i) d[i] += s[i] * g;
  }
}
}  // namespace

void AddScaled(Stereo& dst, const Stereo& src, float g, int a, int b) {
  AddScaledSide(dst.l.data(), src.l.data(), g, a, b);
  AddScaledSide(dst.r.data(), src.r.data(), g, a, b);
}

// A switched-off send becomes gain 0, the value on which SendStage::AddTo skips the fixed send
// altogether.
float SendGain(const float* row) {
  return row[0] == 1.0f ? static_cast<float>(DbToGain(row[1])) : 0.0f;
}

// g is indexed by the block's frame, like src and dst: with a = 100 the first frame added uses
// g[100], not g[0].
void AddScaledFrames(Stereo& dst, const Stereo& src, const float* g, int a, int b) {
  for (int i = a; i < b; ++i) {
    dst.l[i] += src.l[i] * g[i];
    dst.r[i] += src.r[i] * g[i];
  }
}

// ---------------------------------------------------------------------------
// Moving pans and sends
// ---------------------------------------------------------------------------

bool MovingPan::Setup(int slot, double fs, double law, bool balance) {
  // Without pan points nothing else is set up, and the strip stays with its fixed gl_ and gr_.
  on_ = HasPoints(slot, PointParam::Pan);
  if (!on_) return false;
  // Filled in before the two Setup calls below, which take its address; Left and Right get it back
  // as an untyped pointer.
  law_ = {law, balance};
  const Envelope pans(SlotPoints(slot, PointParam::Pan));
  left_.Setup(fs, {pans}, &MovingPan::Left, &law_);
  right_.Setup(fs, {pans}, &MovingPan::Right, &law_);
  return true;
}

void MovingPan::LawGains(double pan, const void* law, float& gl, float& gr) {
  const Law& l = *static_cast<const Law*>(law);
  if (l.balance)
    BalanceGains(pan, l.db, gl, gr);
  else
    PanGains(pan, l.db, gl, gr);
}

// A gain envelope maps a pan to a single number, so Left and Right each work out both sides and
// keep one.
double MovingPan::Left(double pan, const void* law) {
  float gl, gr;
  LawGains(pan, law, gl, gr);
  return gl;
}

double MovingPan::Right(double pan, const void* law) {
  float gl, gr;
  LawGains(pan, law, gl, gr);
  return gr;
}

// A side that is constant over the block is spread over all n frames, because FaderAndMovingPan
// multiplies the fader into these arrays frame by frame.
void MovingPan::Gains(long long frame, int n, float* gl, float* gr) const {
  float c;
  if (left_.Gains(frame, n, gl, c)) std::fill(gl, gl + n, c);
  if (right_.Gains(frame, n, gr, c)) std::fill(gr, gr + n, c);
}

bool MovingSend::Setup(int slot, PointParam send, double fs, int block) {
  on_ = HasPoints(slot, send);
  if (!on_) return false;
  gain_.Setup(fs, {Envelope(SlotPoints(slot, send))});
  for (std::vector<float>& g : gains_) g.assign(block, 0.0f);
  return true;
}

// Keeps the result under its set until AddTo uses it: either constant_ with one level_, or a gain
// per frame in gains_. Two blocks in work at once thus don't overwrite each other's gains.
void MovingSend::Block(int set, long long frame, int n) {
  constant_[set] = gain_.Gains(frame, n, gains_[set].data(), level_[set]);
}

void MovingSend::AddTo(int set, Stereo& dst, const Stereo& src, int a, int b) const {
  // Only a constant level can be skipped as silent; a moving one is added even where its gains are
  // 0.
  if (!constant_[set])
    AddScaledFrames(dst, src, gains_[set].data(), a, b);
  else if (level_[set] > 0)
    AddScaled(dst, src, level_[set], a, b);
}

// For each reverb either the fixed gain or the moving send is in use. Setting the fixed gain to 0
// for a send with points keeps AddTo from adding the signal twice.
void SendStage::Setup(int slot, double fs, int block) {
  // a send with points moves from them; the others are as switched
  fixed.rev = rev.Setup(slot, PointParam::Send1, fs, block) ? 0.0f : SendGain(Prev[slot]);
  fixed.trev = trev.Setup(slot, PointParam::Send2, fs, block) ? 0.0f : SendGain(Ptrev[slot]);
}

void SendStage::Block(int set, long long frame, int n) {
  if (rev.On()) rev.Block(set, frame, n);
  if (trev.On()) trev.Block(set, frame, n);
}

void SendStage::AddTo(int set, Stereo& rev_in, Stereo& trev_in, const Stereo& src, int a,
                      int b) const {
  if (fixed.rev > 0) AddScaled(rev_in, src, fixed.rev, a, b);
  if (rev.On()) rev.AddTo(set, rev_in, src, a, b);
  if (fixed.trev > 0) AddScaled(trev_in, src, fixed.trev, a, b);
  if (trev.On()) trev.AddTo(set, trev_in, src, a, b);
}

namespace {

// Applies the gains to n frames of l and r and tells whether every sample
// written is finite; for a mono source, l holds the source and both sides
// are written. Constant gains: a and b are the gains of the two sides. A
// gain per frame (kRamp): gs, times a and b, the pan gains. The test for
// non-finite samples is summed in lanes along the way: x * 0 is 0 for
// every finite x and NaN otherwise. The pointers never overlap, which lets
// the loops vectorise.
// Built for AVX too, like AddScaledSide: eight samples at a time, each
// product rounded as in the plain loop.
template <bool kMono, bool kRamp>
__attribute__((target_clones("avx", "default"))) bool ApplyGains(float* __restrict l,
                                                                 float* __restrict r,
                                                                 const float* __restrict gs,
                                                                 float a, float b, int n) {
  constexpr int kLanes = 8;
  float acc[kLanes] = {};
  // Both sides are computed before either is written, because with a mono source l[i] feeds both
  // and is then overwritten by the left output.
  auto frame = [=](int i) {
    float yl, yr;
    if (kMono && kRamp) {
      yr = l[i] * gs[i] * b;
      yl = l[i] * (gs[i] * a);
    } else if (kMono) {
      yr = l[i] * b;
      yl = l[i] * a;
    } else if (kRamp) {
      yl = l[i] * (gs[i] * a);
      yr = r[i] * (gs[i] * b);
    } else {
      yl = l[i] * a;
      yr = r[i] * b;
    }
    l[i] = yl;
    r[i] = yr;
    return yl * 0.0f + yr * 0.0f;
  };
  // With n = 20, two rounds of eight frames fill the lanes and the last four frames go into sum
  // one by one.
  int i = 0;
  for (; i + kLanes <= n; i += kLanes)
    for (int k = 0; k < kLanes; ++k) acc[k] += frame(i + k);
  float sum = 0.0f;
  for (; i < n; ++i) sum += frame(i);
  for (float v : acc) sum += v;
  // One NaN in any lane makes the whole sum NaN, which compares unequal to 0, so a single bad
  // sample gives false.
  return sum == 0.0f;
}

}  // namespace

bool FaderAndPan(const FaderGain& fader, std::vector<float>& gains, long long frame, float* l,
                 float* r, bool mono_source, float gl, float gr, int n) {
  float g;
  const float* gs = gains.data();
  // When the fader stands still over the block, it is folded into the pan gains once: fader 0.5
  // with gl 0.8 gives a = 0.4 for all frames. Otherwise gains, which must hold at least n values,
  // carries the fader per frame.
  if (fader.Gains(frame, n, gains.data(), g)) {
    const float a = g * gl, b = g * gr;
    return mono_source ? ApplyGains<true, false>(l, r, gs, a, b, n)
                       : ApplyGains<false, false>(l, r, gs, a, b, n);
  }
  return mono_source ? ApplyGains<true, true>(l, r, gs, gl, gr, n)
                     : ApplyGains<false, true>(l, r, gs, gl, gr, n);
}

// Overwrites pl and pr with the products of pan and fader, so the caller has to refill them for
// each block, as MovingPan::Gains does.
bool FaderAndMovingPan(const FaderGain& fader, std::vector<float>& gains, long long frame, float* l,
                       float* r, bool mono_source, float* pl, float* pr, int n) {
  float g;
  if (fader.Gains(frame, n, gains.data(), g)) {
    for (int i = 0; i < n; ++i) {
      pl[i] *= g;
      pr[i] *= g;
    }
  } else {
    for (int i = 0; i < n; ++i) {
      pl[i] *= gains[i];
      pr[i] *= gains[i];
    }
  }
  float check = 0.0f;
  for (int i = 0; i < n; ++i) {
    const float yl = l[i] * pl[i];
    // With a mono source this still needs the untouched l[i], so the writes come after both
    // products.
    const float yr = (mono_source ? l[i] : r[i]) * pr[i];
    l[i] = yl;
    r[i] = yr;
    check += yl * 0.0f + yr * 0.0f;
  }
  return check == 0.0f;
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
  // A mono source is panned between the sides, a stereo one is balanced; the moving pan below
  // follows the same choice.
  const int c = source_->Slot();
  chain_.Setup(c, fs, source_->Channels());
  fader_.Setup(fs, automation::FaderEnvelopes(c, true));
  if (source_->Channels() == 1)
    PanGains(Pan[c], law, gl_, gr_);
  else
    BalanceGains(Pan[c], law, gl_, gr_);
  if (pan_.Setup(c, fs, law, source_->Channels() != 1)) {
    pan_l_.resize(block);
    pan_r_.resize(block);
  }
  // a channel that feeds submixes reaches the master only through them
  bool feeds_any = false;
  // Feeds counts submixes from 1, while sub_heard and subs_ count from 0. A channel feeding
  // submixes 2 and 4, of which only 4 is heard, gets subs_ = {3}; if it feeds only the silent 2,
  // it gets {-1}, which keeps it distinct from a channel that feeds no submix.
  for (int k = 0; k < NUM_GROUPS; ++k) {
    if (!Feeds(c, k + 1)) continue;
    feeds_any = true;
    if (sub_heard[k]) subs_.push_back(k);
  }
  if (feeds_any && subs_.empty()) subs_.push_back(-1);  // only silent submixes: goes nowhere
  sends_.Setup(c, fs, block);
  for (Stereo& s : out_) s.Allocate(block);
  gains_.resize(block);
}

// Runs the first Latency() frames of the track through the chain and drops what comes out, so that
// the next block read yields the output for frame start. This is why FaderStage can use clock as
// it is. With a latency of 1000 and blocks of 512, the loop takes 512 and then 488 frames. out_[0]
// serves only as scratch space here. If the seek fails, the chain is left unprimed.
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

void ChannelStrip::ProcessGroup(ChannelStrip* const* strips, int count, int set, long long clock,
                                int n, long long limit) {
  // Peels off full groups until at most LANES strips remain, the size of the arrays below: LANES +
  // 3 strips run as LANES and then 3.
  for (; count > LANES; count -= LANES, strips += LANES)
    ProcessGroup(strips, LANES, set, clock, n, limit);
  EffectChain* chains[LANES] = {};
  float* const* ch[LANES] = {};
  for (int k = 0; k < count; ++k) {
    ChannelStrip& s = *strips[k];
    ch[k] = s.out_[set].Ptrs();
    s.source_->Read(ch[k], n, limit);
    chains[k] = &s.chain_;
  }
  // The chains work in place on the buffers just read, so each read has to be done before this
  // call and the faders have to wait until after it.
  EffectChain::ProcessLanes(chains, ch, count, n);
  for (int k = 0; k < count; ++k) strips[k]->FaderStage(set, clock, n);
}

// Allocating these buffers is also the switch: FaderStage keeps a copy only when they are not
// empty.
void ChannelStrip::KeepPreFader(int block) {
  for (Stereo& s : pre_) s.Allocate(block);
}

void ChannelStrip::FaderStage(int set, long long clock, int n) {
  float* const* p = out_[set].Ptrs();
  const bool mono = source_->Channels() == 1;
  // Taken before the fader, which overwrites p. A mono source has only its left side filled at
  // this point, so that side is copied to both. Only the copy is cleaned here; a bad sample stays
  // in p, where the fader step still detects it.
  if (!pre_[set].l.empty()) {
    std::copy(p[0], p[0] + n, pre_[set].l.begin());
    std::copy(p[mono ? 0 : 1], p[mono ? 0 : 1] + n, pre_[set].r.begin());
    ZeroNonFiniteStereo(pre_[set].Ptrs(), n);
  }
  bool finite;
  if (pan_.On()) {
    pan_.Gains(clock, n, pan_l_.data(), pan_r_.data());
    finite =
        FaderAndMovingPan(fader_, gains_, clock, p[0], p[1], mono, pan_l_.data(), pan_r_.data(), n);
  } else {
    finite = FaderAndPan(fader_, gains_, clock, p[0], p[1], mono, gl_, gr_, n);
  }
  if (!finite) {
    ZeroNonFiniteStereo(p, n);
    // Counts blocks, not samples: a block with many bad samples adds 1.
    ++fader_overflows_;
  }
  // Measured after the cleaning, so the meters show what the strip hands on.
  if (metered_) levels_[set].Measure(p[0], p[1], n);
  sends_.Block(set, clock, n);
}

Overflow ChannelStrip::Overflows() const {
  Overflow o;
  o.Note(chain_.FirstOverflow(), chain_.Overflows());
  o.Note("fader", fader_overflows_);
  return o;
}

// ---------------------------------------------------------------------------
// Submix strip
// ---------------------------------------------------------------------------

SubmixStrip::SubmixStrip(int k, double fs, double law, int block) : k_(k) {
  // k counts from 0 and SubmixSlot from 1. A submix is always stereo, so both its fixed and its
  // moving pan act as a balance.
  const int slot = SubmixSlot(k + 1);
  chain_.Setup(slot, fs, 2);
  fader_.Setup(fs, automation::FaderEnvelopes(slot, false));
  BalanceGains(Pan[slot], law, gl_, gr_);
  if (pan_.Setup(slot, fs, law, true)) {
    pan_l_.resize(block);
    pan_r_.resize(block);
  }
  sends_.Setup(slot, fs, block);
  gains_.resize(block);
}

void SubmixStrip::Process(Stereo& in, long long clock, int n) {
  SubmixStrip* self = this;
  Stereo* ins = &in;
  ProcessAll(&self, &ins, 1, clock, n);
}

void SubmixStrip::ProcessAll(SubmixStrip* const* subs, Stereo* const* in, int count,
                             long long clock, int n) {
  if (count <= 0) return;
  std::vector<EffectChain*> chains(count);
  std::vector<float* const*> ptrs(count);
  for (int k = 0; k < count; ++k) chains[k] = &subs[k]->chain_, ptrs[k] = in[k]->Ptrs();
  // Chains run together first, each in place on its own input; the steps after them then go strip
  // by strip.
  EffectChain::ProcessLanes(chains.data(), ptrs.data(), count, n);
  for (int k = 0; k < count; ++k) subs[k]->AfterChain(*in[k], clock, n);
}

void SubmixStrip::AfterChain(Stereo& in, long long clock, int n) {
  float* const* p = in.Ptrs();
  // Unlike a channel, a submix is not primed: its chain's output trails the input by the latency.
  // At clock 48000 with a latency of 480, the first frame in p belongs to frame 47520, and the
  // fader and pan have to be read there. In the first blocks this lies before the start of the
  // render.
  const long long frame = clock - chain_.Latency();
  bool finite;
  if (pan_.On()) {
    pan_.Gains(frame, n, pan_l_.data(), pan_r_.data());
    finite = FaderAndMovingPan(fader_, gains_, frame, p[0], p[1], false, pan_l_.data(),
                               pan_r_.data(), n);
  } else {
    finite = FaderAndPan(fader_, gains_, frame, p[0], p[1], false, gl_, gr_, n);
  }
  if (!finite) {
    ZeroNonFiniteStereo(p, n);
    ++fader_overflows_;
  }
  // The alignment delay comes after the fader and pan, whose gains were read for the undelayed
  // frames.
  align_.Process(p, n);
  sends_.Block(0, frame, n);
}

Overflow SubmixStrip::Overflows() const {
  Overflow o;
  o.Note(chain_.FirstOverflow(), chain_.Overflows());
  o.Note("fader", fader_overflows_);
  return o;
}

}  // namespace sonbus
