// The effect chain of a channel, submix or the master, set up from the
// slot's rows of the effect blocks.
#pragma once

#include <memory>
#include <vector>

#include "dsp.h"

namespace sonbus {

class EffectChain {
 public:
  // Builds the chain of `slot` for nch channels at sample rate fs: EQ High
  // Pass, Low Shelf, Band 1, Band 2, High Shelf, Peak Comp, RMS Comp, Non
  // Lin Comp, Limiter, Effects Gain; only the effects switched on.
  void Setup(int slot, double fs, int nch);
  void Process(float* const* ch, int n);
  // Samples by which the look-ahead stages delay the signal.
  int Latency() const { return latency_; }
  bool Empty() const {
    return biquads_.empty() && comps_.empty() && lookahead_.empty() && gain_ == 1.0f;
  }

 private:
  int nch_ = 1, latency_ = 0;
  std::vector<Biquad> biquads_;
  std::vector<Compressor> comps_;
  std::vector<std::unique_ptr<LookAheadGain>> lookahead_;
  float gain_ = 1.0f;
};

}  // namespace sonbus
