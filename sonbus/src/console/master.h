// The master section: the reverbs, the master's sum, a mono fold-down, the
// master's effect chain, level and balance, and the output's look-ahead
// delay trimmed off. Hands out interleaved frames for the output stage.
#pragma once

#include <vector>

#include "console/chain.h"
#include "console/strips.h"
#include "dsp/reverb.h"
#include "output/sink.h"
#include "plan/plan.h"

namespace sonbus {

class MasterSection {
 public:
  // align: delay of the submixes' alignment, which the output trails by.
  void Setup(const RenderPlan& plan, int align, bool rev_used, bool trev_used);
  // Samples by which the output trails project time: the submixes'
  // alignment and the master chain's look-ahead.
  long long Latency() const { return latency_; }
  // The two reverbs: sends in, returns kept for Process.
  void Reverbs(Stereo& rev_in, Stereo& trev_in, int n);
  // The master's sum of `direct` and the reverb returns for frames
  // [clock, clock + n) of the buses, through the master strip, into out
  // (without the first Latency() frames of the render).
  void Process(const Stereo& direct, long long clock, int n, OutputBlock& out);
  // Overflows of the reverbs, the master's chain, fader and sum.
  Overflow Overflows() const;
  // The reverbs' returns of the last block (after their return level), as
  // they enter the master's sum.
  const Stereo& RoomReturn() const { return rev_out_; }
  const Stereo& TapReturn() const { return trev_out_; }
  // Look-ahead of the master's chain alone.
  int ChainLatency() const { return chain_.Latency(); }

 private:
  void Deliver(int n, OutputBlock& out);
  bool mono_ = false, rev_used_ = false, trev_used_ = false;
  RoomReverb reverb_;
  TapReverb tap_reverb_;
  Stereo rev_out_, trev_out_, sum_;
  EffectChain chain_;
  FaderGain fader_;
  std::vector<float> gains_;
  float gl_ = 1, gr_ = 1;
  long long latency_ = 0, discard_ = 0;
  Overflow own_;  // the reverbs, the fader and the output
};

}  // namespace sonbus
