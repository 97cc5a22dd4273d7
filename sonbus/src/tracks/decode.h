// Decoding little-endian PCM samples (16 and 24 bits, as WAV files store
// them) to float, one planar buffer per channel.
#pragma once

namespace sonbus {

// n frames of `channels` (1 or 2) interleaved samples of `bytes` bytes (2
// or 3) at p into dst[0 .. channels), from frame `at` of each. Full scale
// is 1.0: a sample s of b bits becomes s / 2^(b - 1), exactly.
void DecodePcm(const unsigned char* p, int bytes, int channels, int n, float* const* dst, int at);

}  // namespace sonbus
