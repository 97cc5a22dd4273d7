#include "console/levels.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace sonbus {

namespace {

// The largest magnitude of x[0, count), eight lanes at a time in vectors
// of the compiler's own (AVX registers where the processor has them).
typedef float Lanes8 __attribute__((vector_size(32)));
typedef int Bits8 __attribute__((vector_size(32)));

__attribute__((target_clones("avx", "default"))) float Peak(const float* x, int count) {
  Lanes8 m = {};
  int i = 0;
  for (; i + 8 <= count; i += 8) {
    Lanes8 v;
    std::memcpy(&v, x + i, sizeof v);
    const Lanes8 a = reinterpret_cast<Lanes8>(reinterpret_cast<Bits8>(v) & 0x7fffffff);
    m = a > m ? a : m;
  }
  float peak = 0;
  for (int k = 0; k < 8; ++k) peak = std::max(peak, m[k]);
  for (; i < count; ++i) peak = std::max(peak, std::fabs(x[i]));
  return peak;
}

// The peak of x[0, count) into peak, and the samples beyond full scale
// into over: counted only where there are any (rarely).
void PeakAndOver(const float* x, int count, float& peak, int& over) {
  const float p = Peak(x, count);
  peak = std::max(peak, p);
  if (p <= 1.0f) return;
  for (int i = 0; i < count; ++i) over += std::fabs(x[i]) > 1.0f ? 1 : 0;
}

}  // namespace

void LevelChunks::Measure(const float* l, const float* r, int n) {
  chunks = (n + frames - 1) / frames;
  peak.assign(chunks, 0.0f);
  over.assign(chunks, 0);
  for (int c = 0; c < chunks; ++c) {
    const int a = c * frames, len = std::min(frames, n - a);
    PeakAndOver(l + a, len, peak[c], over[c]);
    if (r) PeakAndOver(r + a, len, peak[c], over[c]);
  }
}

void LevelChunks::MeasureInterleaved(const float* x, int channels, int n) {
  chunks = (n + frames - 1) / frames;
  peak.assign(chunks, 0.0f);
  over.assign(chunks, 0);
  for (int c = 0; c < chunks; ++c) {
    const int a = c * frames, len = std::min(frames, n - a);
    PeakAndOver(x + static_cast<long>(a) * channels, len * channels, peak[c], over[c]);
  }
}

}  // namespace sonbus
