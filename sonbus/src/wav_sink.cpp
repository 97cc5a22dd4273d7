#include "wav_sink.h"

#include <algorithm>
#include <cmath>

namespace sonbus {

namespace {
constexpr uint64_t DITHER_SEED = 0x5eedf00dcafe1234ull;
}  // namespace

Quantizer::Quantizer(int bits, int dither_bits)
    : bits_(bits), dither_(std::clamp(dither_bits, 0, 16)), random_(DITHER_SEED) {
  scale_ = std::ldexp(1.0, bits - 1);
}

void Quantizer::Run(const float* in, int* out, int count) {
  const double hi = scale_ - 1, lo = -scale_;
  const int shift = 32 - bits_;
  for (int i = 0; i < count; ++i) {
    double v = in[i] * scale_;
    if (dither_ > 0) v += (random_.Next() - random_.Next()) * dither_;  // TPDF, +-dither LSB
    double q = std::floor(v + 0.5);
    // Full scale itself (+1.0) has no code of its own at the top: it is
    // written as the highest code, one step below, like any rounding.
    // Only what lies beyond full scale is clipped.
    if (q > hi) {
      if (q > scale_) ++clipped_;
      q = hi;
    } else if (q < lo) {
      q = lo;
      ++clipped_;
    }
    out[i] = static_cast<int>(q) * (1 << shift);
  }
}

WavFileSink::WavFileSink(const RenderPlan& plan)
    : plan_(plan), quantizer_(plan.bits, plan.dither) {
  ints_.resize(static_cast<std::size_t>(plan.block) * plan.out_channels);
}

bool WavFileSink::Open(std::string& error) {
  return file_.Open(plan_.target, plan_.container, plan_.out_channels, plan_.rate, plan_.bits,
                    error);
}

bool WavFileSink::Write(const float* frames, int n, std::string& error) {
  const int count = n * plan_.out_channels;
  if (ints_.size() < static_cast<std::size_t>(count)) ints_.resize(count);
  quantizer_.Run(frames, ints_.data(), count);
  frames_ += n;
  return file_.Write(ints_.data(), n, error);
}

}  // namespace sonbus
