#include "tracks/decode.h"

#include <cstdint>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define SONBUS_X86 1
#endif

namespace sonbus {

namespace {

constexpr float INT32_SCALE = 1.0f / 2147483648.0f;
constexpr float INT16_SCALE = 1.0f / 32768.0f;

// Sample i of a stream of 24-bit samples, left-aligned in 32 bits.
inline int32_t Sample24(const unsigned char* q) {
  return static_cast<int32_t>((static_cast<uint32_t>(q[0]) << 8) |
                              (static_cast<uint32_t>(q[1]) << 16) |
                              (static_cast<uint32_t>(q[2]) << 24));
}

// The plain loops: one sample at a time, frames [from, n).
void DecodeScalar(const unsigned char* p, int bytes, int channels, int from, int n,
                  float* const* dst) {
  const int fb = bytes * channels;
  for (int c = 0; c < channels; ++c) {
    float* d = dst[c];
    const unsigned char* q = p + from * fb + c * bytes;
    if (bytes == 3) {
      for (int i = from; i < n; ++i, q += fb) d[i] = static_cast<float>(Sample24(q)) * INT32_SCALE;
    } else {
      for (int i = from; i < n; ++i, q += fb) {
        const int16_t v = static_cast<int16_t>(q[0] | (q[1] << 8));
        d[i] = static_cast<float>(v) * INT16_SCALE;
      }
    }
  }
}

#ifdef SONBUS_X86

// The same numbers four samples at a time: the bytes of each sample are
// moved into the top three bytes of a 32-bit lane, converted (exactly: 24
// significant bits) and scaled by a power of two (exactly). Every load of
// 16 bytes stays inside the n frames at p; the frames left over go through
// the plain loop. Returns the frames done.
__attribute__((target("ssse3"))) int Decode24Ssse3(const unsigned char* p, int channels, int n,
                                                   float* const* dst) {
  const __m128 scale = _mm_set1_ps(INT32_SCALE);
  int i = 0;
  if (channels == 1) {
    const __m128i mono = _mm_setr_epi8(-1, 0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11);
    for (; 3 * i + 16 <= 3 * n; i += 4) {
      const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 3 * i));
      _mm_storeu_ps(dst[0] + i, _mm_mul_ps(_mm_cvtepi32_ps(_mm_shuffle_epi8(x, mono)), scale));
    }
    return i;
  }
  // two frames per 12 bytes: left, left, right, right
  const __m128i split = _mm_setr_epi8(-1, 0, 1, 2, -1, 6, 7, 8, -1, 3, 4, 5, -1, 9, 10, 11);
  for (; 6 * i + 28 <= 6 * n; i += 4) {
    const unsigned char* q = p + 6 * i;
    const __m128i a = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(q)), split);
    const __m128i b =
        _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(q + 12)), split);
    _mm_storeu_ps(dst[0] + i, _mm_mul_ps(_mm_cvtepi32_ps(_mm_unpacklo_epi64(a, b)), scale));
    _mm_storeu_ps(dst[1] + i, _mm_mul_ps(_mm_cvtepi32_ps(_mm_unpackhi_epi64(a, b)), scale));
  }
  return i;
}

// Mono 24-bit samples eight at a time: two groups of four as above, in the
// two halves of one register. Returns the frames done.
__attribute__((target("avx2"))) int Decode24MonoAvx2(const unsigned char* p, int n, float* d) {
  const __m256 scale = _mm256_set1_ps(INT32_SCALE);
  const __m256i mono = _mm256_setr_epi8(-1, 0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1, 0,
                                        1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11);
  int i = 0;
  for (; 3 * i + 12 + 16 <= 3 * n; i += 8) {
    const unsigned char* q = p + 3 * i;
    const __m256i x = _mm256_inserti128_si256(
        _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(q))),
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(q + 12)), 1);
    _mm256_storeu_ps(d + i, _mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_shuffle_epi8(x, mono)), scale));
  }
  return i;
}

// 16-bit samples, eight (mono) or four frames (stereo) at a time.
int Decode16Sse2(const unsigned char* p, int channels, int n, float* const* dst) {
  const __m128 scale = _mm_set1_ps(INT16_SCALE);
  int i = 0;
  if (channels == 1) {
    for (; i + 8 <= n; i += 8) {
      const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 2 * i));
      const __m128i lo = _mm_srai_epi32(_mm_unpacklo_epi16(x, x), 16);
      const __m128i hi = _mm_srai_epi32(_mm_unpackhi_epi16(x, x), 16);
      _mm_storeu_ps(dst[0] + i, _mm_mul_ps(_mm_cvtepi32_ps(lo), scale));
      _mm_storeu_ps(dst[0] + i + 4, _mm_mul_ps(_mm_cvtepi32_ps(hi), scale));
    }
    return i;
  }
  for (; i + 4 <= n; i += 4) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 4 * i));
    const __m128i left = _mm_srai_epi32(_mm_slli_epi32(x, 16), 16);
    const __m128i right = _mm_srai_epi32(x, 16);
    _mm_storeu_ps(dst[0] + i, _mm_mul_ps(_mm_cvtepi32_ps(left), scale));
    _mm_storeu_ps(dst[1] + i, _mm_mul_ps(_mm_cvtepi32_ps(right), scale));
  }
  return i;
}

bool HasSsse3() {
  static const bool has = __builtin_cpu_supports("ssse3");
  return has;
}

bool HasAvx2() {
  static const bool has = __builtin_cpu_supports("avx2");
  return has;
}

int Decode24(const unsigned char* p, int channels, int n, float* const* dst) {
  if (channels == 1 && HasAvx2()) {
    const int done = Decode24MonoAvx2(p, n, dst[0]);
    float* rest[1] = {dst[0] + done};
    return done + Decode24Ssse3(p + 3 * done, 1, n - done, rest);
  }
  return HasSsse3() ? Decode24Ssse3(p, channels, n, dst) : 0;
}

#endif

}  // namespace

void DecodePcm(const unsigned char* p, int bytes, int channels, int n, float* const* dst, int at) {
  float* d[2] = {dst[0] + at, channels > 1 ? dst[1] + at : nullptr};
  int done = 0;
#ifdef SONBUS_X86
  done = bytes == 2 ? Decode16Sse2(p, channels, n, d) : Decode24(p, channels, n, d);
#endif
  DecodeScalar(p, bytes, channels, done, n, d);
}

}  // namespace sonbus
