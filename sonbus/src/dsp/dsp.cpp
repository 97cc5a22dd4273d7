#include "dsp/dsp.h"

#include <algorithm>
#include <cstring>
#include <limits>
#if defined(__SSE__)
#include <xmmintrin.h>
#endif
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace sonbus {

namespace {
constexpr double kPi = 3.14159265358979323846;

double PanPosition(double pan) { return std::clamp((pan + 100.0) / 200.0, 0.0, 1.0); }
}  // namespace

void PanGains(double pan, double law_db, float& gl, float& gr) {
  const double p = PanPosition(pan);
  if (law_db <= 0.0) {
    gl = static_cast<float>(std::min(1.0, 2.0 * (1.0 - p)));
    gr = static_cast<float>(std::min(1.0, 2.0 * p));
    return;
  }
  const double e = law_db / 3.0;
  gl = p >= 1.0 ? 0.0f : static_cast<float>(std::pow(std::cos(kPi / 2 * p), e));
  gr = p <= 0.0 ? 0.0f : static_cast<float>(std::pow(std::sin(kPi / 2 * p), e));
}

void BalanceGains(double pan, double law_db, float& gl, float& gr) {
  PanGains(pan, law_db, gl, gr);
  if (law_db <= 0.0) return;
  const double centre = std::pow(std::cos(kPi / 4), law_db / 3.0);
  gl = static_cast<float>(std::min(1.0, gl / centre));
  gr = static_cast<float>(std::min(1.0, gr / centre));
}

BiquadCoeffs DesignBiquad(BiquadKind kind, double fs, double freq, double db, double q) {
  freq = std::clamp(freq, 1.0, 0.49 * fs);
  q = std::max(q, 0.01);
  const double A = std::pow(10.0, db / 40.0);
  const double w0 = 2.0 * kPi * freq / fs;
  const double cw = std::cos(w0), sw = std::sin(w0);
  const double alpha = sw / (2.0 * q);
  const double sa = 2.0 * std::sqrt(A) * alpha;
  double b0 = 1, b1 = 0, b2 = 0, a0 = 1, a1 = 0, a2 = 0;
  switch (kind) {
    case BiquadKind::HighPass:
      b0 = (1 + cw) / 2;
      b1 = -(1 + cw);
      b2 = (1 + cw) / 2;
      a0 = 1 + alpha;
      a1 = -2 * cw;
      a2 = 1 - alpha;
      break;
    case BiquadKind::LowPass:
      b0 = (1 - cw) / 2;
      b1 = 1 - cw;
      b2 = (1 - cw) / 2;
      a0 = 1 + alpha;
      a1 = -2 * cw;
      a2 = 1 - alpha;
      break;
    case BiquadKind::Peaking:
      b0 = 1 + alpha * A;
      b1 = -2 * cw;
      b2 = 1 - alpha * A;
      a0 = 1 + alpha / A;
      a1 = -2 * cw;
      a2 = 1 - alpha / A;
      break;
    case BiquadKind::LowShelf:
      b0 = A * ((A + 1) - (A - 1) * cw + sa);
      b1 = 2 * A * ((A - 1) - (A + 1) * cw);
      b2 = A * ((A + 1) - (A - 1) * cw - sa);
      a0 = (A + 1) + (A - 1) * cw + sa;
      a1 = -2 * ((A - 1) + (A + 1) * cw);
      a2 = (A + 1) + (A - 1) * cw - sa;
      break;
    case BiquadKind::HighShelf:
      b0 = A * ((A + 1) + (A - 1) * cw + sa);
      b1 = -2 * A * ((A - 1) + (A + 1) * cw);
      b2 = A * ((A + 1) + (A - 1) * cw - sa);
      a0 = (A + 1) - (A - 1) * cw + sa;
      a1 = 2 * ((A - 1) - (A + 1) * cw);
      a2 = (A + 1) - (A - 1) * cw - sa;
      break;
  }
  BiquadCoeffs c;
  c.b0 = b0 / a0;
  c.b1 = b1 / a0;
  c.b2 = b2 / a0;
  c.a1 = a1 / a0;
  c.a2 = a2 / a0;
  return c;
}

void Biquad::Reset() {
  for (int c = 0; c < MAX_CH; ++c) x1_[c] = x2_[c] = y1_[c] = y2_[c] = 0;
}

void Biquad::Process(float* const* ch, int nch, int n) {
  Biquad* const f[MAX_CH] = {this, this};
  const int side[MAX_CH] = {0, 1};
  ProcessLanes(f, side, ch, std::clamp(nch, 0, MAX_CH), n);
}

void Biquad::ProcessLanes(Biquad* const* f, const int* side, float* const* x, int count, int n) {
  for (; count >= 8; f += 8, side += 8, x += 8, count -= 8) RunSets(f, side, x, 2, n);
  if (count >= 4) {
    RunSets(f, side, x, 1, n);
    f += 4, side += 4, x += 4, count -= 4;
  }
  switch (count) {
    case 1:
      return RunLanes<1>(f, side, x, n);
    case 2:
      return RunLanes<2>(f, side, x, n);
    case 3:
      return RunLanes<3>(f, side, x, n);
    default:
      break;
  }
}

namespace {

// Four and eight doubles, in as many registers as the processor needs for
// them (one with AVX or AVX-512, two or four without).
typedef double Four __attribute__((vector_size(32)));
typedef double Eight __attribute__((vector_size(64)));
typedef float FourF __attribute__((vector_size(16)));
typedef float EightF __attribute__((vector_size(32)));

// Rows a, b, c, d of a 4 x 4 block become its columns.
__attribute__((always_inline)) inline void Transpose(FourF& a, FourF& b, FourF& c, FourF& d) {
  const FourF ab0 = __builtin_shufflevector(a, b, 0, 4, 1, 5);
  const FourF ab1 = __builtin_shufflevector(a, b, 2, 6, 3, 7);
  const FourF cd0 = __builtin_shufflevector(c, d, 0, 4, 1, 5);
  const FourF cd1 = __builtin_shufflevector(c, d, 2, 6, 3, 7);
  a = __builtin_shufflevector(ab0, cd0, 0, 1, 4, 5);
  b = __builtin_shufflevector(ab0, cd0, 2, 3, 6, 7);
  c = __builtin_shufflevector(ab1, cd1, 0, 1, 4, 5);
  d = __builtin_shufflevector(ab1, cd1, 2, 3, 6, 7);
}

// Samples i .. i + 3 of four channels as four vectors of one sample each, in
// double (exactly), and back (rounded to float as a cast rounds).
__attribute__((always_inline)) inline void LoadFour(float* const* q, int i, Four* v) {
  FourF r[4];
  for (int k = 0; k < 4; ++k) std::memcpy(&r[k], q[k] + i, sizeof(FourF));
  Transpose(r[0], r[1], r[2], r[3]);
  for (int t = 0; t < 4; ++t) v[t] = __builtin_convertvector(r[t], Four);
}
__attribute__((always_inline)) inline void StoreFour(const Four* v, float* const* q, int i) {
  FourF r[4];
  for (int t = 0; t < 4; ++t) r[t] = __builtin_convertvector(v[t], FourF);
  Transpose(r[0], r[1], r[2], r[3]);
  for (int k = 0; k < 4; ++k) std::memcpy(q[k] + i, &r[k], sizeof(FourF));
}

// The same for the L (4 or 8) channels of a vector V.
template <typename V, int L>
__attribute__((always_inline)) inline void LoadBlock(float* const* q, int i, V* v) {
  if constexpr (L == 4) {
    LoadFour(q, i, v);
  } else {
    Four a[4], b[4];
    LoadFour(q, i, a);
    LoadFour(q + 4, i, b);
    for (int t = 0; t < 4; ++t) v[t] = __builtin_shufflevector(a[t], b[t], 0, 1, 2, 3, 4, 5, 6, 7);
  }
}
template <typename V, int L>
__attribute__((always_inline)) inline void StoreBlock(const V* v, float* const* q, int i) {
  if constexpr (L == 4) {
    StoreFour(v, q, i);
  } else {
    Four a[4], b[4];
    for (int t = 0; t < 4; ++t) {
      a[t] = __builtin_shufflevector(v[t], v[t], 0, 1, 2, 3);
      b[t] = __builtin_shufflevector(v[t], v[t], 4, 5, 6, 7);
    }
    StoreFour(a, q, i);
    StoreFour(b, q + 4, i);
  }
}

// A double rounded to float and back, in each lane: what writing a
// filter's output and reading it as the next one's input does.
template <typename V>
__attribute__((always_inline)) inline void Round(V& v) {
  if constexpr (sizeof(V) == sizeof(Four))
    v = __builtin_convertvector(__builtin_convertvector(v, FourF), Four);
  else
    v = __builtin_convertvector(__builtin_convertvector(v, EightF), Eight);
}

// The step of RunLanes (below) on L lanes at once, each lane a channel of a
// vector V: the same operations on each lane, so the same samples. coef
// holds b0, b1, b2, a1, a2, p1, p2; state x1, x2, y1, y2. Two samples per
// call, xa and xb in, ya and yb out.
template <typename V>
__attribute__((always_inline)) inline void FilterTwo(const V* c, V* state, const V& in_a,
                                                     const V& in_b, V& ya, V& yb) {
  const V xa = in_a, xb = in_b;
  V& x1 = state[0];
  V& x2 = state[1];
  V& y1 = state[2];
  V& y2 = state[3];
  const V fa = c[0] * xa + c[1] * x1 + c[2] * x2;
  const V fb = c[0] * xb + c[1] * xa + c[2] * x1;
  ya = fa - c[3] * y1 - c[4] * y2;
  yb = (fb - c[3] * fa) + c[5] * y1 + c[6] * y2;
  x2 = xa, x1 = xb, y2 = ya, y1 = yb;
}

// The samples of x from `from` on that do not fill a block of four: pairs,
// then one.
template <typename V, int L>
__attribute__((always_inline)) inline void FilterTail(const V* c, V* state, float* const* x,
                                                      int from, int n) {
  int i = from;
  for (; i + 1 < n; i += 2) {
    V xa, xb, ya, yb;
    for (int k = 0; k < L; ++k) xa[k] = x[k][i], xb[k] = x[k][i + 1];
    FilterTwo(c, state, xa, xb, ya, yb);
    for (int k = 0; k < L; ++k) x[k][i] = static_cast<float>(ya[k]);
    for (int k = 0; k < L; ++k) x[k][i + 1] = static_cast<float>(yb[k]);
  }
  for (; i < n; ++i) {
    V& x1 = state[0];
    V& x2 = state[1];
    V& y1 = state[2];
    V& y2 = state[3];
    V xa;
    for (int k = 0; k < L; ++k) xa[k] = x[k][i];
    const V ya = c[0] * xa + c[1] * x1 + c[2] * x2 - c[3] * y1 - c[4] * y2;
    x2 = x1, x1 = xa, y2 = y1, y1 = ya;
    for (int k = 0; k < L; ++k) x[k][i] = static_cast<float>(ya[k]);
  }
}

// S filters in series on L lanes (S = 1: one filter): coef and state hold
// each filter's in turn. Blocks of four samples are read once, go through
// every filter (rounded to float between them, as a filter's output is),
// and are written once; the filters' recursions overlap in the processor.
// The samples that do not fill a block go through the filters one after
// the other. The same samples as the filters run one at a time.
template <typename V, int L, int S>
__attribute__((always_inline)) inline void FilterLanes(const V* c, V* state, float* const* x,
                                                       int n) {
  V st[S][4];
  for (int s = 0; s < S; ++s)
    for (int j = 0; j < 4; ++j) st[s][j] = state[4 * s + j];
  int i = 0;
  for (; i + 3 < n; i += 4) {
    V v[4];
    LoadBlock<V, L>(x, i, v);
    for (int s = 0; s < S; ++s) {
      if (s > 0)
        for (int t = 0; t < 4; ++t) Round(v[t]);
      FilterTwo(c + 7 * s, st[s], v[0], v[1], v[0], v[1]);
      FilterTwo(c + 7 * s, st[s], v[2], v[3], v[2], v[3]);
    }
    StoreBlock<V, L>(v, x, i);
  }
  for (int s = 0; s < S; ++s) FilterTail<V, L>(c + 7 * s, st[s], x, i, n);
  for (int s = 0; s < S; ++s)
    for (int j = 0; j < 4; ++j) state[4 * s + j] = st[s][j];
}

// FilterLanes built for several processors; the processor picks. None
// fuses a multiply and an add (this file is built with -ffp-contract=off),
// which would round differently.
__attribute__((target_clones("avx", "default"))) void Filter4(const Four* coef, Four* state,
                                                              float* const* x, int n) {
  FilterLanes<Four, 4, 1>(coef, state, x, n);
}
__attribute__((target_clones("avx512f", "avx", "default"))) void Filter8(const Eight* coef,
                                                                         Eight* state,
                                                                         float* const* x, int n) {
  FilterLanes<Eight, 8, 1>(coef, state, x, n);
}
// Two to five filters in series on eight lanes.
template <int S>
__attribute__((target_clones("avx512f", "avx", "default"))) void Series8(const Eight* coef,
                                                                         Eight* state,
                                                                         float* const* x, int n) {
  FilterLanes<Eight, 8, S>(coef, state, x, n);
}

// The coefficients and state of the L filters f (sides `side`) in the lanes
// of vectors V, run over x, and the state back; S filters in series, f[s *
// L + k] the s-th of lane k.
template <typename V, int L>
void RunVector(Biquad* const* f, const int* side, float* const* x, int n,
               void (*run)(const V*, V*, float* const*, int), int S = 1) {
  alignas(64) V coef[7 * Biquad::MOST_IN_SERIES] = {}, state[4 * Biquad::MOST_IN_SERIES] = {};
  for (int s = 0; s < S; ++s)
    for (int l = 0; l < L; ++l) {
      double c[7], st[4];
      f[s * L + l]->Export(side[l], c, st);
      for (int j = 0; j < 7; ++j) coef[7 * s + j][l] = c[j];
      for (int j = 0; j < 4; ++j) state[4 * s + j][l] = st[j];
    }
  run(coef, state, x, n);
  for (int s = 0; s < S; ++s)
    for (int l = 0; l < L; ++l) {
      double st[4];
      for (int j = 0; j < 4; ++j) st[j] = state[4 * s + j][l];
      f[s * L + l]->Import(side[l], st);
    }
}

}  // namespace

void Biquad::Export(int s, double* c, double* st) const {
  c[0] = c_.b0, c[1] = c_.b1, c[2] = c_.b2, c[3] = c_.a1, c[4] = c_.a2;
  c[5] = c_.a1 * c_.a1 - c_.a2, c[6] = c_.a1 * c_.a2;
  st[0] = x1_[s], st[1] = x2_[s], st[2] = y1_[s], st[3] = y2_[s];
}

void Biquad::Import(int s, const double* st) {
  x1_[s] = st[0], x2_[s] = st[1], y1_[s] = st[2], y2_[s] = st[3];
}

void Biquad::ProcessSeries(Biquad* const* f, const int* side, float* const* x, int count,
                           int stages, int n) {
  if (count == 8 && stages >= 2 && stages <= MOST_IN_SERIES) {
    void (*const run[])(const Eight*, Eight*, float* const*, int) = {Series8<2>, Series8<3>,
                                                                     Series8<4>, Series8<5>};
    RunVector<Eight, 8>(f, side, x, n, run[stages - 2], stages);
    return;
  }
  for (int s = 0; s < stages; ++s) ProcessLanes(f + s * count, side, x, count, n);
}

// Sets of four lanes: sets = 1 or 2.
void Biquad::RunSets(Biquad* const* f, const int* side, float* const* x, int sets, int n) {
  if (sets == 2)
    RunVector<Eight, 8>(f, side, x, n, Filter8);
  else
    RunVector<Four, 4>(f, side, x, n, Filter4);
}

template <int K>
void Biquad::RunLanes(Biquad* const* f, const int* side, float* const* x, int n) {
  // Direct form I in double, two samples per step: both outputs of a step
  // depend only on the two outputs before it, which halves the chain of
  // dependent multiplications that bounds the speed of a recursive filter.
  // The K lanes' chains are independent and overlap.
  double b0[K], b1[K], b2[K], a1[K], a2[K], p1[K], p2[K], x1[K], x2[K], y1[K], y2[K];
  for (int k = 0; k < K; ++k) {
    const BiquadCoeffs& c = f[k]->c_;
    b0[k] = c.b0, b1[k] = c.b1, b2[k] = c.b2, a1[k] = c.a1, a2[k] = c.a2;
    p1[k] = c.a1 * c.a1 - c.a2, p2[k] = c.a1 * c.a2;
    const int s = side[k];
    x1[k] = f[k]->x1_[s], x2[k] = f[k]->x2_[s], y1[k] = f[k]->y1_[s], y2[k] = f[k]->y2_[s];
  }
  int i = 0;
  for (; i + 1 < n; i += 2)
    for (int k = 0; k < K; ++k) {
      const double xa = x[k][i], xb = x[k][i + 1];
      const double fa = b0[k] * xa + b1[k] * x1[k] + b2[k] * x2[k];  // feed-forward parts
      const double fb = b0[k] * xb + b1[k] * xa + b2[k] * x1[k];
      const double ya = fa - a1[k] * y1[k] - a2[k] * y2[k];
      const double yb = (fb - a1[k] * fa) + p1[k] * y1[k] + p2[k] * y2[k];
      x2[k] = xa, x1[k] = xb, y2[k] = ya, y1[k] = yb;
      x[k][i] = static_cast<float>(ya);
      x[k][i + 1] = static_cast<float>(yb);
    }
  for (; i < n; ++i)
    for (int k = 0; k < K; ++k) {
      const double xa = x[k][i];
      const double ya = b0[k] * xa + b1[k] * x1[k] + b2[k] * x2[k] - a1[k] * y1[k] - a2[k] * y2[k];
      x2[k] = x1[k], x1[k] = xa, y2[k] = y1[k], y1[k] = ya;
      x[k][i] = static_cast<float>(ya);
    }
  for (int k = 0; k < K; ++k) {
    const int s = side[k];
    f[k]->x1_[s] = x1[k], f[k]->x2_[s] = x2[k], f[k]->y1_[s] = y1[k], f[k]->y2_[s] = y2[k];
  }
}

void Compressor::Setup(double fs, double threshold_db, double attack_ms, double release_ms,
                       double ratio, bool rms) {
  rms_ = rms;
  ratio = std::max(ratio, 1.0);
  thr_db_ = static_cast<float>(threshold_db);
  slope_ = static_cast<float>(1.0 - 1.0 / ratio);
  thr_lin_ = static_cast<float>(std::pow(10.0, threshold_db / 20.0));
  thr_pow_ = thr_lin_ * thr_lin_;
  a_att_ = static_cast<float>(std::exp(-1.0 / (std::max(attack_ms, 0.01) * 0.001 * fs)));
  a_rel_ = static_cast<float>(std::exp(-1.0 / (std::max(release_ms, 0.01) * 0.001 * fs)));
  a_rms_ = static_cast<float>(std::exp(-1.0 / (RMS_WINDOW_MS * 0.001 * fs)));
}

double Compressor::StaticGainDb(double level_db) const {
  return level_db > thr_db_ ? -(level_db - thr_db_) * slope_ : 0.0;
}

void Compressor::Reset() { y1_ = yl_ = ms_ = 0; }

void Compressor::Process(float* const* ch, int nch, int n) {
  Compressor* self = this;
  ProcessLanes(&self, &ch, &nch, 1, n);
}

namespace {

// The detector's input: the larger magnitude of the channels, per sample.
void Levels(float* const* ch, int nch, int a, int n, float* __restrict lvl) {
  const float* __restrict x0 = ch[0] + a;
  for (int i = 0; i < n; ++i) lvl[i] = std::fabs(x0[i]);
  if (nch < 2) return;
  const float* __restrict x1 = ch[1] + a;
  for (int i = 0; i < n; ++i) lvl[i] = std::max(lvl[i], std::fabs(x1[i]));
}

// Samples looked at together when deciding whether any of them needs the
// curve or a gain: most of a block is below a compressor's threshold, where
// there is nothing to work out.
constexpr int PIECE = 32;

// Whether any of v[0, n) is above t (false for NaN).
bool AnyAbove(const float* v, int n, float t) {
  int any = 0;
  for (int i = 0; i < n; ++i) any |= v[i] > t;
  return any != 0;
}

typedef int32_t EightI __attribute__((vector_size(32)));

// FastExp2 on eight values in place, the same operations in every lane.
__attribute__((always_inline)) inline void FastExp2Eight(EightF& x) {
  const EightF zero = {}, lo = zero - 127.0f, hi = zero + 126.0f;
  const EightI under = x < lo + 1.0f;
  x = x < lo ? lo : x;
  x = hi < x ? hi : x;
  const EightF half = x >= zero ? zero + 0.5f : zero - 0.5f;
  const EightI i = __builtin_convertvector(x + half, EightI);
  const EightF f = (x - __builtin_convertvector(i, EightF)) * 0.69314718f;
  const EightF p =
      1.0f + f * (1.0f + f * (0.5f + f * (1.0f / 6 + f * (1.0f / 24 + f * (1.0f / 120)))));
  const EightI bits = (i + 127) << 23;
  EightF s;
  std::memcpy(&s, &bits, sizeof s);
  const EightF y = s * p;
  x = under ? zero : y;
}

// x[0, m) times the gains of the reduction yl (dB); where it is below
// 1e-6 dB, times 1 (the same sample). Eight samples at a time in vectors
// (one register with AVX2, two without); no multiply and add is fused, so
// every clone gives the same samples.
__attribute__((target_clones("avx2", "default"))) void ReduceRun(float* __restrict x,
                                                                 const float* __restrict yl,
                                                                 int m) {
  int i = 0;
  for (; i + 8 <= m; i += 8) {
    EightF v, r;
    std::memcpy(&v, x + i, sizeof v);
    std::memcpy(&r, yl + i, sizeof r);
    EightF g = -r * (1.0f / DB_PER_OCTAVE);
    FastExp2Eight(g);
    const EightF one = EightF{} + 1.0f;
    v *= r > 1e-6f ? g : one;
    std::memcpy(x + i, &v, sizeof v);
  }
  for (; i < m; ++i) {
    const float g = FastExp2(-yl[i] * (1.0f / DB_PER_OCTAVE));
    x[i] *= yl[i] > 1e-6f ? g : 1.0f;
  }
}

// Applies the smoothed gain reduction yl (dB) to the channels.
void ApplyReduction(float* const* ch, int nch, int a, int n, const float* __restrict yl) {
  for (int p = 0; p < n; p += PIECE) {
    const int m = std::min(PIECE, n - p);
    if (!AnyAbove(yl + p, m, 1e-6f)) continue;
    for (int c = 0; c < nch; ++c) ReduceRun(ch[c] + a + p, yl + p, m);
  }
}

}  // namespace

// The mean squares of the levels in v, in place (the RMS detector).
template <int K>
void Compressor::MeanSquares(Compressor* const* c, float (*v)[CHUNK], int n) {
  float a[K], ms[K];
  for (int k = 0; k < K; ++k) a[k] = c[k]->a_rms_, ms[k] = c[k]->ms_;
  for (int i = 0; i < n; ++i)
    for (int k = 0; k < K; ++k) {
      ms[k] = a[k] * ms[k] + (1.0f - a[k]) * v[k][i] * v[k][i];
      v[k][i] = ms[k];
    }
  for (int k = 0; k < K; ++k) c[k]->ms_ = ms[k];
}

namespace {
// The curve worked out for every sample, then kept where it applies: the
// loop has no branch and vectorises (eight samples at a time with AVX2).
__attribute__((target_clones("avx2", "default"))) void CurveRun(float* __restrict x, int m,
                                                                float thr, float thr_db,
                                                                float slope, float db_per_octave) {
  for (int i = 0; i < m; ++i) {
    const float xl = (db_per_octave * FastLog2(x[i]) - thr_db) * slope;
    x[i] = x[i] > thr ? xl : 0.0f;
  }
}
}  // namespace

// The gain reduction the static curve asks for (dB), in place of the
// detector's levels (or mean squares).
void Compressor::Detect(float* __restrict v, int n) const {
  const float thr_db = thr_db_, slope = slope_, thr = rms_ ? thr_pow_ : thr_lin_;
  // 20 log10 of the level; of the mean square, half as much
  const float db_per_octave = rms_ ? 0.5f * DB_PER_OCTAVE : DB_PER_OCTAVE;
  for (int p = 0; p < n; p += PIECE) {
    float* __restrict x = v + p;
    const int m = std::min(PIECE, n - p);
    if (!AnyAbove(x, m, thr)) {
      std::fill(x, x + m, 0.0f);
      continue;
    }
    CurveRun(x, m, thr, thr_db, slope, db_per_octave);
  }
}

namespace {
typedef float FourF __attribute__((vector_size(16)));

// a > b ? a : b in each lane (b where either is NaN), in one instruction
// where there is one for it.
inline FourF Larger(FourF a, FourF b) {
#if defined(__SSE__)
  return reinterpret_cast<FourF>(
      _mm_max_ps(reinterpret_cast<__m128>(a), reinterpret_cast<__m128>(b)));
#else
  return a > b ? a : b;
#endif
}
}  // namespace

// Smooth on four lanes in the lanes of SSE vectors: the same operations on
// each lane, so the same values.
void Compressor::SmoothFour(Compressor* const* c, float (*v)[CHUNK], int n) {
  FourF ar, aa, y1, yl;
  for (int k = 0; k < 4; ++k)
    ar[k] = c[k]->a_rel_, aa[k] = c[k]->a_att_, y1[k] = c[k]->y1_, yl[k] = c[k]->yl_;
  const FourF one = {1.0f, 1.0f, 1.0f, 1.0f};
  const FourF br = one - ar, ba = one - aa;
  float *v0 = v[0], *v1 = v[1], *v2 = v[2], *v3 = v[3];
  for (int i = 0; i < n; ++i) {
    const FourF xl = {v0[i], v1[i], v2[i], v3[i]};
    const FourF rel = ar * y1 + br * xl;
    y1 = Larger(xl, rel);
    yl = aa * yl + ba * y1;
    v0[i] = yl[0], v1[i] = yl[1], v2[i] = yl[2], v3[i] = yl[3];
  }
  for (int k = 0; k < 4; ++k) c[k]->y1_ = y1[k], c[k]->yl_ = yl[k];
}

namespace {

// SmoothFour's loop on eight lanes: one AVX register each where there is
// AVX, two SSE registers (two chains that overlap) where not. p holds the
// release and attack coefficients, their complements and the two states.
__attribute__((target_clones("avx", "default"))) void SmoothLanes8(EightF* p, float* const* v,
                                                                   int n) {
  const EightF ar = p[0], aa = p[1], br = p[2], ba = p[3];
  EightF y1 = p[4], yl = p[5];
  for (int i = 0; i < n; ++i) {
    const EightF xl = {v[0][i], v[1][i], v[2][i], v[3][i], v[4][i], v[5][i], v[6][i], v[7][i]};
    const EightF rel = ar * y1 + br * xl;
    y1 = xl > rel ? xl : rel;
    yl = aa * yl + ba * y1;
    for (int k = 0; k < 8; ++k) v[k][i] = yl[k];
  }
  p[4] = y1, p[5] = yl;
}
}  // namespace

void Compressor::SmoothEight(Compressor* const* c, float (*v)[CHUNK], int n) {
  alignas(32) EightF p[6];
  float* rows[8];
  for (int k = 0; k < 8; ++k) {
    p[0][k] = c[k]->a_rel_, p[1][k] = c[k]->a_att_;
    p[2][k] = 1.0f - c[k]->a_rel_, p[3][k] = 1.0f - c[k]->a_att_;
    p[4][k] = c[k]->y1_, p[5][k] = c[k]->yl_;
    rows[k] = v[k];
  }
  SmoothLanes8(p, rows, n);
  for (int k = 0; k < 8; ++k) c[k]->y1_ = p[4][k], c[k]->yl_ = p[5][k];
}

// The smoothed gain reduction, in place of the static one: the release
// follows from below, the attack smooths the result.
template <int K>
void Compressor::Smooth(Compressor* const* c, float (*v)[CHUNK], int n) {
  float ar[K], aa[K], y1[K], yl[K];
  for (int k = 0; k < K; ++k)
    ar[k] = c[k]->a_rel_, aa[k] = c[k]->a_att_, y1[k] = c[k]->y1_, yl[k] = c[k]->yl_;
  for (int i = 0; i < n; ++i)
    for (int k = 0; k < K; ++k) {
      const float xl = v[k][i];
      const float rel = ar[k] * y1[k] + (1.0f - ar[k]) * xl;
      y1[k] = xl > rel ? xl : rel;
      yl[k] = aa[k] * yl[k] + (1.0f - aa[k]) * y1[k];
      v[k][i] = yl[k];
    }
  for (int k = 0; k < K; ++k) c[k]->y1_ = y1[k], c[k]->yl_ = yl[k];
}

void Compressor::MeanSquaresRuns(Compressor* const* c, float (*v)[CHUNK], int count, int m) {
  for (; count >= 4; c += 4, v += 4, count -= 4) MeanSquares<4>(c, v, m);
  if (count == 3) MeanSquares<3>(c, v, m);
  if (count == 2) MeanSquares<2>(c, v, m);
  if (count == 1) MeanSquares<1>(c, v, m);
}

void Compressor::SmoothRuns(Compressor* const* c, float (*v)[CHUNK], int count, int m) {
  for (; count >= 8; c += 8, v += 8, count -= 8) SmoothEight(c, v, m);
  if (count >= 4) {
    SmoothFour(c, v, m);
    c += 4, v += 4, count -= 4;
  }
  if (count == 3) Smooth<3>(c, v, m);
  if (count == 2) Smooth<2>(c, v, m);
  if (count == 1) Smooth<1>(c, v, m);
}

void Compressor::ProcessLanes(Compressor* const* c, float* const* const* ch, const int* nch,
                              int count, int n) {
  for (int k = 1; k < count; ++k)
    if (c[k]->rms_ != c[0]->rms_) {  // one detector kind at a time
      for (int j = 0; j < count; ++j) ProcessLanes(&c[j], &ch[j], &nch[j], 1, n);
      return;
    }
  if (count > LANES) {
    ProcessLanes(c, ch, nch, LANES, n);
    ProcessLanes(c + LANES, ch + LANES, nch + LANES, count - LANES, n);
    return;
  }
  float v[LANES][CHUNK];
  for (int a = 0; a < n; a += CHUNK) {
    const int m = std::min(CHUNK, n - a);
    for (int k = 0; k < count; ++k) Levels(ch[k], nch[k], a, m, v[k]);
    if (c[0]->rms_) MeanSquaresRuns(c, v, count, m);
    for (int k = 0; k < count; ++k) c[k]->Detect(v[k], m);
    SmoothRuns(c, v, count, m);
    for (int k = 0; k < count; ++k) ApplyReduction(ch[k], nch[k], a, m, v[k]);
  }
  // keep the state out of the denormal range
  for (int k = 0; k < count; ++k) {
    Compressor& s = *c[k];
    s.y1_ = s.y1_ < 1e-12f ? 0.0f : s.y1_;
    s.yl_ = s.yl_ < 1e-12f ? 0.0f : s.yl_;
    s.ms_ = s.ms_ < 1e-30f ? 0.0f : s.ms_;
  }
}

void LookAheadGain::Allocate(int window) {
  window_ = std::max(1, window);
  block_.assign(window_, 0.0f);
  suffix_.assign(window_ + 1, std::numeric_limits<float>::max());
  prefix_ = std::numeric_limits<float>::max();
  in_block_ = 0;
  history_.assign(window_ + CHUNK, 1.0f);
  avg_sum_ = window_;
  lo_ = std::numeric_limits<float>::max(), hi_ = 0.0f;
  ring_pos_ = 0;
  for (auto& d : delay_) d.assign(window_ - 1 + CHUNK, 0.0f);
  released_ = 1.0f;
}

void LookAheadGain::SetupLimiter(double fs, double ceiling_db) {
  limiter_ = true;
  ceiling_ = static_cast<float>(std::pow(10.0, ceiling_db / 20.0));
  a_rel_ = static_cast<float>(std::exp(-1.0 / (LIMITER_RELEASE_MS * 0.001 * fs)));
  Allocate(static_cast<int>(std::lround(LIMITER_LOOKAHEAD_MS * 0.001 * fs)));
}

void LookAheadGain::SetupPeakWindow(double fs, double threshold_db, int window, double ratio) {
  limiter_ = false;
  thr_db_ = static_cast<float>(threshold_db);
  ratio_ = static_cast<float>(std::max(ratio, 1.0));
  knee_lo_lin_ = static_cast<float>(std::pow(10.0, (threshold_db - KNEE_DB / 2) / 20.0));
  a_rel_ = 0.0f;
  Allocate(std::clamp(window, 1, static_cast<int>(fs)));
}

double LookAheadGain::StaticGainDb(double x) const {
  const double k = KNEE_DB, t = thr_db_, s = 1.0 / ratio_ - 1.0;
  if (x < t - k / 2) return 0.0;
  if (x <= t + k / 2) return s * (x - t + k / 2) * (x - t + k / 2) / (2 * k);
  return s * (x - t);
}

void LookAheadGain::Process(float* const* ch, int nch, int n) {
  LookAheadGain* self = this;
  ProcessLanes(&self, &ch, &nch, 1, n);
}

void LookAheadGain::ProcessLanes(LookAheadGain* const* g, float* const* const* ch, const int* nch,
                                 int count, int n) {
  if (count > LANES) {
    ProcessLanes(g, ch, nch, LANES, n);
    ProcessLanes(g + LANES, ch + LANES, nch + LANES, count - LANES, n);
    return;
  }
  float v[LANES][CHUNK];
  for (int a = 0; a < n; a += CHUNK) {
    const int m = std::min(CHUNK, n - a);
    for (int k = 0; k < count; ++k) {
      g[k]->Targets(ch[k], nch[k], a, m, v[k]);
      g[k]->SlidingMinimum(v[k], m);
    }
    Average(g, count, v, m);
    for (int k = 0; k < count; ++k) g[k]->Apply(ch[k], nch[k], a, m, v[k]);
  }
}

void LookAheadGain::Targets(float* const* ch, int nch, int a, int m, float* __restrict t) const {
  Levels(ch, nch, a, m, t);
  if (!limiter_) return WindowTargets(t, m);
  const float ceiling = ceiling_;
  for (int i = 0; i < m; ++i) t[i] = t[i] > ceiling ? ceiling / t[i] : 1.0f;
}

// The soft-knee curve of StaticGainDb worked out for every sample and kept
// where it applies, in the same operations: the loop has no branch.
void LookAheadGain::WindowTargets(float* __restrict t, int m) const {
  const double k = KNEE_DB, thr = thr_db_, s = 1.0 / ratio_ - 1.0;
  const float knee = knee_lo_lin_;
  for (int p = 0; p < m; p += PIECE) {
    float* __restrict x = t + p;
    const int q = std::min(PIECE, m - p);
    if (!AnyAbove(x, q, knee)) {
      std::fill(x, x + q, 1.0f);
      continue;
    }
    for (int i = 0; i < q; ++i) {
      const double db = DB_PER_OCTAVE * FastLog2(x[i]);
      const double u = db - thr + k / 2;
      const double curve = db < thr - k / 2    ? 0.0
                           : db <= thr + k / 2 ? s * u * u / (2 * k)
                                               : s * (db - thr);
      const float y = FastExp2(static_cast<float>(curve) * (1.0f / DB_PER_OCTAVE));
      x[i] = x[i] <= knee ? 1.0f : y;
    }
  }
}

namespace {
// a < b ? a : b, in one instruction where there is one for it (the
// compiler may otherwise pick between them through integer registers).
inline float Smaller(float a, float b) {
#if defined(__SSE__)
  return _mm_cvtss_f32(_mm_min_ss(_mm_set_ss(a), _mm_set_ss(b)));
#else
  return a < b ? a : b;
#endif
}
}  // namespace

#if defined(__SSE2__)
namespace {
// The largest float in lane L, 0 (no bits) in the others: or-ed into a
// vector shifted by one lane, it fills the lane the shift emptied. The
// minimum of a set of targets does not depend on the order it is taken in
// (they are finite and never -0).
template <int L>
inline __m128 MinimumLane() {
  float v[4] = {0, 0, 0, 0};
  v[L] = std::numeric_limits<float>::max();
  return _mm_loadu_ps(v);
}
}  // namespace
#endif

void LookAheadGain::SlidingMinimum(float* __restrict t, int m) {
  const int w = window_;
  for (int i = 0; i < m;) {
    const int run = std::min(m - i, w - in_block_);
    MinimumRun(t + i, block_.data() + in_block_, suffix_.data() + in_block_ + 1, run);
    in_block_ += run;
    i += run;
    if (in_block_ < w) continue;
    SuffixMinima();
    prefix_ = std::numeric_limits<float>::max();
    in_block_ = 0;
  }
}

// The block is whole: the minima of its suffixes, which the next block
// looks back on.
void LookAheadGain::SuffixMinima() {
  const float* __restrict b = block_.data();
  float* __restrict suf = suffix_.data();
  int j = window_ - 1;
#if defined(__SSE2__)
  // four at a time from the end: each group's own suffix minima in two
  // shifted minimums, then the minimum of what lies after the group
  __m128 s = _mm_set1_ps(std::numeric_limits<float>::max());
  for (; j >= 0 && (j + 1) % 4 != 0; --j) {
    s = _mm_min_ss(_mm_load_ss(b + j), s);
    _mm_store_ss(suf + j, s);
  }
  s = _mm_shuffle_ps(s, s, 0);
  for (; j >= 3; j -= 4) {
    __m128 v = _mm_loadu_ps(b + j - 3);
    v = _mm_min_ps(
        v, _mm_or_ps(_mm_castsi128_ps(_mm_srli_si128(_mm_castps_si128(v), 4)), MinimumLane<3>()));
    v = _mm_min_ps(v, _mm_movehl_ps(_mm_set1_ps(std::numeric_limits<float>::max()), v));
    v = _mm_min_ps(v, s);
    _mm_storeu_ps(suf + j - 3, v);
    s = _mm_shuffle_ps(v, v, 0);
  }
#else
  float s = std::numeric_limits<float>::max();
  for (; j >= 0; --j) suf[j] = s = Smaller(b[j], s);
#endif
}

// Along one block: t's values kept in blk, and each replaced by the
// smaller of the block's minimum so far and suf's.
void LookAheadGain::MinimumRun(float* __restrict t, float* __restrict blk,
                               const float* __restrict suf, int run) {
  int j = 0;
#if defined(__SSE2__)
  // four at a time: the group's own prefix minima in two shifted
  // minimums, then the minimum of the block before the group
  __m128 p = _mm_set1_ps(prefix_);
  for (; j + 4 <= run; j += 4) {
    __m128 v = _mm_loadu_ps(t + j);
    _mm_storeu_ps(blk + j, v);
    v = _mm_min_ps(
        v, _mm_or_ps(_mm_castsi128_ps(_mm_slli_si128(_mm_castps_si128(v), 4)), MinimumLane<0>()));
    v = _mm_min_ps(v, _mm_movelh_ps(_mm_set1_ps(std::numeric_limits<float>::max()), v));
    v = _mm_min_ps(v, p);
    p = _mm_shuffle_ps(v, v, _MM_SHUFFLE(3, 3, 3, 3));
    _mm_storeu_ps(t + j, _mm_min_ps(_mm_loadu_ps(suf + j), v));
  }
  for (; j < run; ++j) {
    const __m128 v = _mm_load_ss(t + j);
    _mm_store_ss(blk + j, v);
    p = _mm_min_ss(v, p);
    _mm_store_ss(t + j, _mm_min_ss(_mm_load_ss(suf + j), p));
  }
  prefix_ = _mm_cvtss_f32(p);
#else
  float p = prefix_;
  for (; j < run; ++j) {
    blk[j] = t[j];
    p = Smaller(t[j], p);
    t[j] = Smaller(suf[j], p);
  }
  prefix_ = p;
#endif
}

void LookAheadGain::Apply(float* const* ch, int nch, int a, int m, const float* __restrict g) {
  const int d = window_ - 1;
  const float ceiling = ceiling_;
  for (int c = 0; c < nch; ++c) {
    float* __restrict h = delay_[c].data();
    float* __restrict x = ch[c] + a;
    std::memcpy(h + d, x, sizeof(float) * m);
    if (limiter_)
      for (int i = 0; i < m; ++i) x[i] = std::clamp(h[i] * g[i], -ceiling, ceiling);
    else
      for (int i = 0; i < m; ++i) x[i] = h[i] * g[i];
    std::memmove(h, h + m, sizeof(float) * d);
  }
}

namespace {

// The release and the moving average of eight stages side by side (lanes
// of vectors), between two of their re-additions; lo and hi follow the
// smallest nonzero and the largest magnitude of the released values.
struct AverageLanes {
  EightF r, keep;     // the released minima, 1 - release coefficient
  EightF lo, hi;      // of the values since the last re-addition
  Eight s, w;         // the running sums, the windows
  const float* m[8];  // the minima of the chunk
  float* history[8];  // the last w released values, oldest first, then the chunk's
  float* g[8];        // the moving averages out
  int window[8];
  int least_window;
};

// Rows r[0..8) of an 8 x 8 block become its columns.
__attribute__((always_inline)) inline void Transpose8(EightF* r) {
  EightF a[8], c[8];
  for (int k = 0; k < 8; k += 2) {
    a[k] = __builtin_shufflevector(r[k], r[k + 1], 0, 8, 1, 9, 4, 12, 5, 13);
    a[k + 1] = __builtin_shufflevector(r[k], r[k + 1], 2, 10, 3, 11, 6, 14, 7, 15);
  }
  for (int k = 0; k < 8; k += 4)
    for (int h = 0; h < 2; ++h) {
      c[k + 2 * h] = __builtin_shufflevector(a[k + h], a[k + h + 2], 0, 1, 8, 9, 4, 5, 12, 13);
      c[k + 2 * h + 1] =
          __builtin_shufflevector(a[k + h], a[k + h + 2], 2, 3, 10, 11, 6, 7, 14, 15);
    }
  for (int t = 0; t < 4; ++t) {
    r[t] = __builtin_shufflevector(c[t], c[t + 4], 0, 1, 2, 3, 8, 9, 10, 11);
    r[t + 4] = __builtin_shufflevector(c[t], c[t + 4], 4, 5, 6, 7, 12, 13, 14, 15);
  }
}

// One sample of the eight stages: the released minimum r from the minimum
// m, the running sum s with the value old leaving it, the average g.
struct AverageStep {
  EightF keep, lo, hi;
  Eight w;
  __attribute__((always_inline)) void operator()(EightF m, Eight old, EightF& r, Eight& s,
                                                 EightF& g) {
    const EightF zero = {}, none = zero + std::numeric_limits<float>::max();
    r = m < r ? m : r + (m - r) * keep;
    s = s + (__builtin_convertvector(r, Eight) - old);
    g = __builtin_convertvector(s / w, EightF);
    const EightF a = r < zero ? -r : r, nonzero = a > zero ? a : none;
    lo = nonzero < lo ? nonzero : lo;
    hi = a > hi ? a : hi;
  }
};

// Samples i .. i + 7 of the eight stages, read and written as 8 x 8
// blocks; every window is at least 8, so none of them reads a value
// written in the same block.
__attribute__((always_inline)) inline void AverageBlock(AverageLanes& p, AverageStep& step, int i,
                                                        EightF& r, Eight& s) {
  EightF m[8], old[8], out[8];
  for (int k = 0; k < 8; ++k) {
    std::memcpy(&m[k], p.m[k] + i, sizeof m[k]);
    std::memcpy(&old[k], p.history[k] + i, sizeof old[k]);
  }
  Transpose8(m);
  Transpose8(old);
  for (int t = 0; t < 8; ++t) {
    step(m[t], __builtin_convertvector(old[t], Eight), r, s, out[t]);
    m[t] = r;
  }
  Transpose8(m);
  Transpose8(out);
  for (int k = 0; k < 8; ++k) {
    std::memcpy(p.history[k] + p.window[k] + i, &m[k], sizeof m[k]);
    std::memcpy(p.g[k] + i, &out[k], sizeof out[k]);
  }
}

__attribute__((target_clones("avx512f", "avx", "default"))) void AverageRun(AverageLanes& p, int i0,
                                                                            int i1) {
  EightF r = p.r;
  Eight s = p.s;
  AverageStep step{p.keep, p.lo, p.hi, p.w};
  int i = i0;
  if (p.least_window >= 8)
    for (; i + 8 <= i1; i += 8) AverageBlock(p, step, i, r, s);
  for (; i < i1; ++i) {
    EightF m, g;
    Eight old;
    for (int k = 0; k < 8; ++k) m[k] = p.m[k][i], old[k] = p.history[k][i];
    step(m, old, r, s, g);
    for (int k = 0; k < 8; ++k) p.history[k][p.window[k] + i] = r[k];
    for (int k = 0; k < 8; ++k) p.g[k][i] = g[k];
  }
  p.r = r, p.s = s, p.lo = step.lo, p.hi = step.hi;
}

// The sum of v[0, n) added in order, as a double, given the smallest
// nonzero magnitude lo and the largest hi among them. When every partial
// sum is exact (all values are multiples of lo's last bit, and n hi is far
// below 2^53 of those), the order does not matter and eight sums run side
// by side.
double SumInOrder(const float* v, int n, float lo, float hi) {
  int e = 0;
  std::frexp(lo, &e);
  double s = 0;
  int i = 0;
  if (static_cast<double>(hi) * n < std::ldexp(1.0, 53 + e - 24)) {
    double part[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    for (; i + 8 <= n; i += 8)
      for (int j = 0; j < 8; ++j) part[j] += v[i + j];
    for (int j = 0; j < 8; ++j) s += part[j];
  }
  for (; i < n; ++i) s += v[i];
  return s;
}

}  // namespace

void LookAheadGain::Average(LookAheadGain* const* g, int count, float (*v)[CHUNK], int m) {
  // idle lanes: a window of eight on buffers of their own, never re-added
  float idle_history[8 + CHUNK] = {}, idle_out[CHUNK];
  AverageLanes p;
  int next[8];
  for (int k = 0; k < 8; ++k) {
    const bool on = k < count;
    const LookAheadGain* a = on ? g[k] : nullptr;
    p.r[k] = on ? a->released_ : 1.0f, p.keep[k] = on ? 1.0f - a->a_rel_ : 1.0f;
    p.s[k] = on ? a->avg_sum_ : 1.0, p.w[k] = on ? a->window_ : 8;
    p.lo[k] = on ? a->lo_ : 1.0f, p.hi[k] = on ? a->hi_ : 1.0f;
    p.m[k] = v[on ? k : 0];
    p.history[k] = on ? g[k]->history_.data() : idle_history, p.g[k] = on ? v[k] : idle_out;
    p.window[k] = on ? a->window_ : 8;
    next[k] = on ? a->window_ - 1 - a->ring_pos_ : CHUNK;
  }
  p.least_window = *std::min_element(p.window, p.window + 8);
  for (int i0 = 0; i0 < m;) {
    int i1 = m;
    for (int k = 0; k < count; ++k) i1 = std::min(i1, next[k] + 1);
    AverageRun(p, i0, i1);
    // a stage whose ring came round: its sum added anew from its values
    for (int k = 0; k < count; ++k)
      if (next[k] == i1 - 1) {
        p.s[k] = SumInOrder(p.history[k] + i1, p.window[k], p.lo[k], p.hi[k]);
        p.lo[k] = std::numeric_limits<float>::max(), p.hi[k] = 0.0f;
        next[k] += p.window[k];
      }
    i0 = i1;
  }
  for (int k = 0; k < count; ++k) {
    LookAheadGain& a = *g[k];
    a.released_ = p.r[k], a.avg_sum_ = p.s[k], a.lo_ = p.lo[k], a.hi_ = p.hi[k];
    a.ring_pos_ = (a.ring_pos_ + m) % a.window_;
    std::memmove(a.history_.data(), a.history_.data() + m, sizeof(float) * a.window_);
  }
}

__attribute__((target_clones("avx", "default"))) bool AllFinite(const float* x, int n) {
  // x * 0 is 0 for every finite x and NaN otherwise; 32 sums side by side
  // keep several vector additions in flight
  constexpr int kLanes = 32;
  float acc[kLanes] = {};
  int i = 0;
  for (; i + kLanes <= n; i += kLanes)
    for (int k = 0; k < kLanes; ++k) acc[k] += x[i + k] * 0.0f;
  float sum = 0.0f;
  for (; i < n; ++i) sum += x[i] * 0.0f;
  for (float a : acc) sum += a;
  return sum == 0.0f;
}

float PeakMagnitude(const float* x, int n, float from) {
  // _mm_max_ps(a, m) is (a > m ? a : m) in every lane, which is what
  // std::max(m, a) is: a NaN never wins, and the largest magnitude does not
  // depend on the order the samples are looked at in
  int i = 0;
  float m = from;
#if defined(__SSE2__)
  const __m128 magnitude = _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff));
  __m128 m0 = _mm_set1_ps(from), m1 = m0, m2 = m0, m3 = m0;
  for (; i + 16 <= n; i += 16) {
    m0 = _mm_max_ps(_mm_and_ps(_mm_loadu_ps(x + i), magnitude), m0);
    m1 = _mm_max_ps(_mm_and_ps(_mm_loadu_ps(x + i + 4), magnitude), m1);
    m2 = _mm_max_ps(_mm_and_ps(_mm_loadu_ps(x + i + 8), magnitude), m2);
    m3 = _mm_max_ps(_mm_and_ps(_mm_loadu_ps(x + i + 12), magnitude), m3);
  }
  alignas(16) float lanes[4];
  _mm_store_ps(lanes, _mm_max_ps(_mm_max_ps(m0, m1), _mm_max_ps(m2, m3)));
  for (float v : lanes) m = std::max(m, v);
#endif
  for (; i < n; ++i) m = std::max(m, std::fabs(x[i]));
  return m;
}

long long ZeroDamaged(float* x, int n, float bound) {
  // the largest magnitude and the finite test, both over the whole block
  // first (they vectorise); the samples are looked at one by one only when
  // one of them fails
  const float peak = PeakMagnitude(x, n);
  if (peak <= bound && AllFinite(x, n)) return 0;
  long long count = 0;
  for (int i = 0; i < n; ++i)
    if (!(std::fabs(x[i]) <= bound)) {
      x[i] = 0.0f;
      ++count;
    }
  return count;
}

long long ZeroNonFinite(float* x, int n) {
  // the test over the block is cheap and vectorises; the samples are looked
  // at one by one only when it fails
  if (AllFinite(x, n)) return 0;
  long long count = 0;
  for (int i = 0; i < n; ++i)
    if (!std::isfinite(x[i])) {
      x[i] = 0.0f;
      ++count;
    }
  return count;
}

void DelayLine::Setup(int nch, int delay) {
  nch_ = nch;
  delay_ = std::max(0, delay);
  pos_ = 0;
  for (auto& r : ring_) r.assign(delay_, 0.0f);
}

void DelayLine::Process(float* const* ch, int n) {
  if (delay_ == 0) return;
  int pos = pos_;
  for (int c = 0; c < nch_; ++c) {
    pos = pos_;
    float* x = ch[c];
    float* r = ring_[c].data();
    for (int i = 0; i < n; ++i) {
      const float out = r[pos];
      r[pos] = x[i];
      x[i] = out;
      if (++pos == delay_) pos = 0;
    }
  }
  pos_ = pos;
}

}  // namespace sonbus
