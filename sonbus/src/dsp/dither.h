// TPDF dither noise drawn from a sample's position alone: a counter-based
// generator (SplitMix64's mixing function over the seed, the frame and the
// channel), so that a frame's noise never depends on where a render or a
// playback began, nor on how the samples were split into blocks.
#pragma once

#include <cstdint>

namespace sonbus {

// SplitMix64's finaliser: every bit of z reaches every bit of the result.
inline uint64_t Mix64(uint64_t z) {
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
  return z ^ (z >> 31);
}

class DitherNoise {
 public:
  // Streams of different seeds are unrelated (the stems' noises must not
  // add up coherently in their sum).
  explicit DitherNoise(uint64_t seed) : key_(Mix64(seed)) {}
  // The sample numbered `index` (frame * 2 + channel): the difference of
  // two uniform numbers in [0, 1), triangular over (-1, 1).
  double At(uint64_t index) const {
    const uint64_t h = Mix64(key_ + index * 0x9e3779b97f4a7c15ull);
    const double a = static_cast<double>(h >> 32), b = static_cast<double>(h & 0xffffffffu);
    return (a - b) * 0x1p-32;
  }
  static uint64_t Index(long long frame, int channel) {
    return static_cast<uint64_t>(frame) * 2 + static_cast<uint64_t>(channel);
  }

 private:
  uint64_t key_;
};

}  // namespace sonbus
