/*
 * Copies each stem's bus block by block and turns the copies into frames that line up with the
 * master's output. After Setup, a block needs a Take for each stem, then one Deliver with the same
 * n. Deliver delays the copies in place, so a stem not taken again would start from leftovers of
 * the block before.
 */
#include "console/stems.h"

#include <algorithm>

#include "model/model.h"

namespace sonbus {

namespace {
constexpr float MONO_SUM_GAIN = 0.70710678f;  // -3 dB per side, as the master folds
}  // namespace

void StemTap::Setup(int count, int channels, int delay, long long discard, int block) {
  channels_ = channels;
  discard_ = discard;
  buses_.assign(count, Stereo());
  delays_.assign(count, DelayLine());
  for (int i = 0; i < count; ++i) {
    buses_[i].Allocate(block);
    delays_[i].Setup(2, delay);
  }
}

void StemTap::Take(int i, const Stereo& bus, int n) {
  std::copy(bus.l.begin(), bus.l.begin() + n, buses_[i].l.begin());
  std::copy(bus.r.begin(), bus.r.begin() + n, buses_[i].r.begin());
}

void StemTap::Deliver(int n, OutputBlock& out) {
  // With discard_ at 300 and blocks of 256 frames, the first block delivers 0 frames and the
  // second skips 44 and delivers 212.
  const int skip = static_cast<int>(std::min<long long>(discard_, n));
  discard_ -= skip;
  const int frames = n - skip;
  out.stems.resize(buses_.size());
  for (std::size_t i = 0; i < buses_.size(); ++i) {
    // The delay also runs over the frames about to be skipped, since they are the history of the
    // later ones.
    delays_[i].Process(buses_[i].Ptrs(), n);
    std::vector<float>& f = out.stems[i];
    f.resize(static_cast<std::size_t>(frames) * channels_);
    const float* l = buses_[i].l.data() + skip;
    const float* r = buses_[i].r.data() + skip;
    for (int k = 0; k < frames; ++k) {
      if (channels_ == 1) {
        f[k] = (l[k] + r[k]) * MONO_SUM_GAIN;
      } else {
        f[2 * k] = l[k];
        f[2 * k + 1] = r[k];
      }
    }
    ZeroNonFinite(f.data(), frames * channels_);
  }
}

std::string StemPath(const std::string& mix_path, const std::string& bus) {
  return ::StemFilePath(mix_path, bus);
}

}  // namespace sonbus
