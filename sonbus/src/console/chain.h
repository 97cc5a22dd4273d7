// The effect chain of a channel, submix or the master, set up from the
// slot's rows of the effect blocks.
#pragma once

#include <memory>
#include <vector>

#include "dsp/dsp.h"

namespace sonbus {

class EffectChain {
 public:
  // Builds the chain of `slot` for nch channels at sample rate fs: EQ High
  // Pass, Low Shelf, Band 1, Band 2, High Shelf, Peak Comp, RMS Comp, Non
  // Lin Comp, Limiter, Effects Gain; only the effects switched on.
  void Setup(int slot, double fs, int nch);
  // Runs the block through the stages. A stage whose output turns out not
  // finite (an overflow of its arithmetic or state) is reset at once, the
  // samples replaced by 0, and the event counted.
  void Process(float* const* ch, int n);
  // Runs count chains on their blocks ch[k] (n samples each), each the same
  // as its Process, with the stages of one kind side by side: the k-th
  // filters of all chains together, then the k-th compressors, and so on.
  static void ProcessLanes(EffectChain* const* chains, float* const* const* ch, int count, int n);
  // How many times a stage overflowed, and the first that did ("EQ band
  // 1"); nullptr when none did.
  long long Overflows() const { return overflows_; }
  const char* FirstOverflow() const { return first_overflow_; }
  // Samples by which the look-ahead stages delay the signal.
  int Latency() const { return latency_; }
  // Whether the chain has stages that run side by side with other chains'.
  bool HasLaneStages() const { return !biquads_.empty() || !comps_.empty() || !lookahead_.empty(); }
  bool Empty() const {
    return biquads_.empty() && comps_.empty() && lookahead_.empty() && gain_ == 1.0f;
  }

 private:
  // After a stage: false (the samples mended, the event noted) when its
  // output is not finite.
  bool Sound(float* const* ch, int n, const char* stage);
  static void RunBiquads(EffectChain* const* chains, float* const* const* ch, int count, int n);
  static bool RunBiquadsInSeries(EffectChain* const* chains, float* const* const* ch, int count,
                                 int n);
  static Biquad* FilterOfLane(EffectChain* const* chains, int count, int l, std::size_t j);
  static void RunCompressors(EffectChain* const* chains, float* const* const* ch, int count, int n);
  static void RunLookAheads(EffectChain* const* chains, float* const* const* ch, int count, int n);
  // The effects gain.
  void RunGain(float* const* ch, int n);
  int nch_ = 1, latency_ = 0;
  std::vector<Biquad> biquads_;
  std::vector<Compressor> comps_;
  std::vector<std::unique_ptr<LookAheadGain>> lookahead_;
  // the stages' names, in the order of the vectors above
  std::vector<const char*> biquad_names_, comp_names_, lookahead_names_;
  float gain_ = 1.0f;
  // the block as it was before the filters ran in series
  std::vector<float> kept_;
  long long overflows_ = 0;
  const char* first_overflow_ = nullptr;
};

}  // namespace sonbus
