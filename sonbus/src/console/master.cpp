#include "console/master.h"

#include <algorithm>

#include "model/model.h"

namespace sonbus {

namespace {

constexpr float MONO_SUM_GAIN = 0.70710678f;  // -3 dB per side

ReverbSettings RoomSettings() {
  ReverbSettings rs;
  rs.room_ft = Prtn[1];
  rs.width = Prev_width;
  for (int a = 0; a < 3; ++a) rs.position[a] = Prev_position[a];
  rs.hp_on = Prhp[0] == 1.0f;
  rs.hp_hz = Prhp[1];
  rs.lp_on = Prlp[0] == 1.0f;
  rs.lp_hz = Prlp[1];
  rs.return_db = Prtn[0];
  return rs;
}

}  // namespace

void MasterSection::Setup(const RenderPlan& plan, int align, bool rev_used, bool trev_used) {
  const double fs = plan.fs;
  mono_ = plan.mono;
  // the master's own sends are not taken: they would feed the reverbs'
  // returns back into themselves
  rev_used_ = rev_used;
  trev_used_ = trev_used;
  if (rev_used_) reverb_.Setup(fs, RoomSettings());
  if (trev_used_) tap_reverb_.Setup(fs, Ptrtn[1], static_cast<int>(Ptrtn[2]), Ptrtn[0]);
  for (Stereo* s : {&rev_out_, &trev_out_, &sum_}) s->Allocate(plan.block);
  // a mono mix is folded down before the master chain, so that the master
  // limiter's ceiling holds for what is written
  chain_.Setup(MASTER_SLOT, fs, plan.out_channels);
  fader_.Setup(fs, automation::FaderEnvelopes(MASTER_SLOT, false));
  BalanceGains(Pan[MASTER_SLOT], plan.law, gl_, gr_);
  gains_.resize(plan.block);
  latency_ = discard_ = align + chain_.Latency();
  own_ = Overflow();
}

namespace {
// After a stage that writes both sides of out: false, with the samples
// replaced by 0, when its output is not finite.
bool Sound(Stereo& out, int n) {
  if (AllFinite(out.l.data(), n) && AllFinite(out.r.data(), n)) return true;
  ZeroNonFinite(out.l.data(), n);
  ZeroNonFinite(out.r.data(), n);
  return false;
}
}  // namespace

void MasterSection::Reverbs(Stereo& rev_in, Stereo& trev_in, int n) {
  // a reverb whose state overflowed would ring with it for ever: reset
  if (rev_used_) {
    reverb_.Process(rev_in.l.data(), rev_in.r.data(), rev_out_.l.data(), rev_out_.r.data(), n);
    if (!Sound(rev_out_, n)) {
      reverb_.Reset();
      own_.Note("reverb");
    }
  }
  if (trev_used_) {
    tap_reverb_.Process(trev_in.l.data(), trev_in.r.data(), trev_out_.l.data(), trev_out_.r.data(),
                        n);
    if (!Sound(trev_out_, n)) {
      tap_reverb_.Reset();
      own_.Note("tap reverb");
    }
  }
}

Overflow MasterSection::Overflows() const {
  Overflow o;
  o.Note(chain_.FirstOverflow(), chain_.Overflows());
  o.Note(own_.first, own_.count);
  return o;
}

void MasterSection::Process(const Stereo& direct, long long clock, int n, OutputBlock& out) {
  std::copy(direct.l.begin(), direct.l.begin() + n, sum_.l.begin());
  std::copy(direct.r.begin(), direct.r.begin() + n, sum_.r.begin());
  if (rev_used_) AddScaled(sum_, rev_out_, 1.0f, 0, n);
  if (trev_used_) AddScaled(sum_, trev_out_, 1.0f, 0, n);
  float* const* p = sum_.Ptrs();
  if (mono_) {
    // the balance still picks the side heard, then one channel at -3 dB
    // per side runs through the chain and the fader
    for (int i = 0; i < n; ++i) p[0][i] = (p[0][i] * gl_ + p[1][i] * gr_) * MONO_SUM_GAIN;
    chain_.Process(p, n);
    if (!FaderAndPan(fader_, gains_, clock - latency_, p[0], p[1], false, 1.0f, 0.0f, n))
      own_.Note("fader");
  } else {
    chain_.Process(p, n);
    if (!FaderAndPan(fader_, gains_, clock - latency_, p[0], p[1], false, gl_, gr_, n))
      own_.Note("fader");
  }
  Deliver(n, out);
}

// Interleaves what follows the look-ahead delay into out; no NaN or
// infinity reaches the output (the strips let none through; this catches
// what an overflow of the sums could still make).
void MasterSection::Deliver(int n, OutputBlock& out) {
  const int skip = static_cast<int>(std::min<long long>(discard_, n));
  discard_ -= skip;
  out.n = n - skip;
  const int channels = mono_ ? 1 : 2;
  out.frames.resize(static_cast<std::size_t>(out.n) * channels);
  float* f = out.frames.data();
  const float* l = sum_.l.data() + skip;
  const float* r = sum_.r.data() + skip;
  if (channels == 1) {
    std::copy(l, l + out.n, f);
  } else {
    for (int i = 0; i < out.n; ++i) {
      f[2 * i] = l[i];
      f[2 * i + 1] = r[i];
    }
  }
  if (ZeroNonFinite(f, out.n * channels) > 0) own_.Note("sum");
}

}  // namespace sonbus
