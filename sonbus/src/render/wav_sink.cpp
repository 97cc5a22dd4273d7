#include "render/wav_sink.h"

#include <algorithm>
#include <cmath>

#include "render/metadata.h"
#include "render/meters.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define SONBUS_X86 1
#endif

namespace sonbus {

Quantizer::Quantizer(int bits, int dither_bits, int channels, uint64_t seed, bool shaped)
    : bits_(bits),
      dither_(std::clamp(dither_bits, 0, 16)),
      channels_(std::clamp(channels, 1, 2)),
      shaped_(shaped),
      noise_source_(seed) {
  scale_ = std::ldexp(1.0, bits - 1);
}

namespace {
// floor(t) for |t| < 2^63, without a call into the maths library.
inline double Floor(double t) {
  const double q = static_cast<double>(static_cast<long long>(t));
  return q > t ? q - 1 : q;
}

#ifdef SONBUS_X86
// The same arithmetic as the plain loop, four samples at a time (in double,
// the noise added, floor, the codes held between lo and hi); returns the
// samples done and adds the clipped ones to `clipped`. noise: the dither of
// each sample, or null for none.
__attribute__((target("avx"))) int QuantizeAvx(const float* in, const double* noise, int* out,
                                               int count, double scale, int shift,
                                               long long& clipped) {
  const __m256d s = _mm256_set1_pd(scale), half = _mm256_set1_pd(0.5);
  const __m256d hi = _mm256_set1_pd(scale - 1), lo = _mm256_set1_pd(-scale);
  const __m256d beyond = _mm256_set1_pd(scale + 1);
  const __m128i sh = _mm_cvtsi32_si128(shift);
  long long cut = 0;
  int i = 0;
  for (; i + 4 <= count; i += 4) {
    const __m256d x = _mm256_mul_pd(_mm256_cvtps_pd(_mm_loadu_ps(in + i)), s);
    const __m256d t0 = _mm256_add_pd(x, half);
    const int over = _mm256_movemask_pd(_mm256_cmp_pd(t0, beyond, _CMP_GE_OQ));
    const int under = _mm256_movemask_pd(_mm256_cmp_pd(t0, lo, _CMP_LT_OQ));
    cut += __builtin_popcount(over) + __builtin_popcount(under);
    const __m256d t =
        noise ? _mm256_add_pd(_mm256_add_pd(x, _mm256_loadu_pd(noise + i)), half) : t0;
    const __m256d q = _mm256_max_pd(_mm256_min_pd(_mm256_floor_pd(t), hi), lo);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_sll_epi32(_mm256_cvtpd_epi32(q), sh));
  }
  clipped += cut;
  return i;
}

bool HasAvx() {
  static const bool has = __builtin_cpu_supports("avx");
  return has;
}
#endif

}  // namespace

// The dither of count consecutive samples (at most NOISE_CHUNK), the first
// numbered `index` (DitherNoise::Index): a mono mix's samples are the left
// side's numbers.
void Quantizer::Draw(uint64_t index, int count) {
  const uint64_t step = channels_ == 1 ? 2 : 1;
  for (int i = 0; i < count; ++i)
    noise_[i] = noise_source_.At(index + step * i) * dither_;  // TPDF, +-dither LSB
}

void Quantizer::Run(const float* in, int* out, int n, long long frame) {
  const int count = n * channels_;
  if (dither_ == 0) {
    Quantize(in, nullptr, out, count);
    return;
  }
  // the numbers first, for a stretch of samples, and the rest then four
  // samples at a time (a stretch is a whole number of frames)
  const uint64_t first = DitherNoise::Index(frame, 0);
  for (int a = 0; a < count; a += NOISE_CHUNK) {
    const int m = std::min(NOISE_CHUNK, count - a);
    Draw(first + static_cast<uint64_t>(a) * (channels_ == 1 ? 2 : 1), m);
    Quantize(in + a, noise_, out + a, m);
  }
}

// count samples from a frame's first: the channels alternate from 0.
void Quantizer::QuantizeShaped(const float* in, const double* noise, int* out, int count) {
  const double hi = scale_ - 1, lo = -scale_;
  const int shift = 32 - bits_;
  for (int i = 0; i < count; ++i) {
    double* e = error_[channels_ == 1 ? 0 : i & 1];
    const double x = in[i] * scale_;
    if (x + 0.5 >= scale_ + 1 || x + 0.5 < lo) ++clipped_;
    const double v = x - (SHAPING[0] * e[0] + SHAPING[1] * e[1] + SHAPING[2] * e[2] +
                          SHAPING[3] * e[3] + SHAPING[4] * e[4]);
    const double t = Floor(v + (noise ? noise[i] : 0) + 0.5);
    for (int k = 4; k > 0; --k) e[k] = e[k - 1];
    e[0] = t - v;
    out[i] = static_cast<int>(std::clamp(t, lo, hi)) * (1 << shift);
  }
}

void Quantizer::Quantize(const float* in, const double* noise, int* out, int count) {
  if (shaped_) {
    QuantizeShaped(in, noise, out, count);
    return;
  }
  const double hi = scale_ - 1, lo = -scale_;
  const int shift = 32 - bits_;
  int i = 0;
#ifdef SONBUS_X86
  if (HasAvx()) i = QuantizeAvx(in, noise, out, count, scale_, shift, clipped_);
#endif
  for (; i < count; ++i) {
    const double x = in[i] * scale_;
    // Clipping is counted on the mix itself, before the dither: full scale
    // itself (+1.0) has no code of its own at the top and is written as the
    // highest code, one step below, like any rounding; only what lies
    // beyond full scale is clipped. Dither that carries a sample at full
    // scale past it is no clipping of the mix.
    const double t0 = x + 0.5;
    if (t0 >= scale_ + 1 || t0 < lo) ++clipped_;
    const double v = noise ? x + noise[i] : x;
    // rounded to the nearest code: floor(v + 0.5), held to the codes there are
    const double t = v + 0.5;
    double q;
    if (t >= scale_) {
      q = hi;
    } else if (t < lo) {
      q = lo;
    } else {
      q = Floor(t);
    }
    out[i] = static_cast<int>(q) * (1 << shift);
  }
}

bool WavFileSink::SetLoudness(const RenderSummary& figures, std::string& error) {
  if (!wav_) return true;
  SetBroadcastLoudness(bext_, figures);
  if (file_.SetBroadcastInfo(bext_)) return true;
  error = "cannot write " + target_ + ": its broadcast chunk was refused";
  return false;
}

WavFileSink::WavFileSink(const RenderPlan& plan)
    : WavFileSink(plan, plan.target, Quantizer::DITHER_SEED, nullptr) {}

WavFileSink::WavFileSink(const RenderPlan& plan, const std::string& target, uint64_t seed,
                         Meters* written)
    : plan_(plan),
      target_(target),
      written_(written),
      file_(plan.force),
      quantizer_(plan.bits, plan.dither, plan.out_channels, seed, plan.shaped_dither) {
  ints_.resize(static_cast<std::size_t>(plan.block) * plan.out_channels);
}

bool WavFileSink::Open(std::string& error, const std::string& title) {
  if (!file_.Open(target_, plan_.container, plan_.out_channels, plan_.rate, plan_.bits, error,
                  plan_.Total()))
    return false;
  file_.SetEncoding(plan_.vbr);
  wav_ = plan_.container == SF_FORMAT_WAV || plan_.container == SF_FORMAT_RF64;
  if (!wav_) {
    file_.SetTitle(title);
    return true;
  }
  // a WAV file's description is in its broadcast chunk; its time
  // reference is the file's first frame (the head's start) on the
  // project's clock
  bext_ = BroadcastInfo(title, plan_.start - plan_.head, RenderTime());
  if (file_.SetBroadcastInfo(bext_)) return true;
  error = "cannot write " + target_ + ": its broadcast chunk was refused";
  return false;
}

bool WavFileSink::Write(const float* frames, int n, std::string& error) {
  const int count = n * plan_.out_channels;
  if (plan_.float_out) {
    // float samples as they are: no word length to cut them to
    floats_.assign(frames, frames + count);
    if (trim_ != 1.0f)
      for (float& x : floats_) x *= trim_;
    frames_ += n;
    if (written_) written_->Add(floats_.data(), n);
    return file_.Write(floats_.data(), n, error);
  }
  if (ints_.size() < static_cast<std::size_t>(count)) ints_.resize(count);
  // the file's first frame is the head's: that many frames before the range
  quantizer_.Run(frames, ints_.data(), n, plan_.start - plan_.head + frames_);
  frames_ += n;
  last_count_ = count;
  if (written_) {
    Written(as_written_);
    written_->Add(as_written_.data(), n);
  }
  return file_.Write(ints_.data(), n, error);
}

bool WavFileSink::Written(std::vector<float>& into) const {
  if (plan_.float_out) {
    into = floats_;
    return true;
  }
  // the codes as a reader of the file gets them back
  into.resize(last_count_);
  for (int i = 0; i < last_count_; ++i) into[i] = static_cast<float>(ints_[i] * 0x1p-31);
  return true;
}

}  // namespace sonbus
