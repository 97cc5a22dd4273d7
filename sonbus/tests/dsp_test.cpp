// The DSP blocks against analytic values: filter responses, static curves of
// the compressors, the limiter's ceiling and the pan laws.
#include "dsp/dsp.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstring>
#include <vector>

namespace sonbus {
namespace {

// Checks the engine's DSP blocks in two ways. The first tests send sines or noise through a block
// in place, measure the settled amplitude or the peak, and compare it with formulas or fixed
// values; pan gains and the fast log and power functions are compared directly. The Lanes tests
// mostly give the same noise to the engine's multi-lane calls and to scalar loops defined here,
// cut into the same blocks, and demand equal bits. Signals come from fixed formulas and seeds, so
// a failure can be repeated.
constexpr double kFs = 44100.0;
constexpr double kPi = 3.14159265358979323846;

std::vector<float> Sine(double freq, double amp, double seconds) {
  std::vector<float> x(static_cast<std::size_t>(seconds * kFs));
  for (std::size_t i = 0; i < x.size(); ++i)
    x[i] = static_cast<float>(amp * std::sin(2 * kPi * freq * i / kFs));
  return x;
}

// Amplitude of the component at freq in x[from..], by projection on sine
// and cosine over whole periods.
double AmplitudeAt(const std::vector<float>& x, double freq, std::size_t from) {
  const double period = kFs / freq;
  // Cutting to whole periods keeps a part-period from biasing the sums. At 50 Hz a period is 882
  // samples, so 22050 samples hold exactly 25 of them.
  const std::size_t periods = static_cast<std::size_t>((x.size() - from) / period);
  const std::size_t n = static_cast<std::size_t>(periods * period);
  double s = 0, c = 0;
  for (std::size_t i = from; i < from + n; ++i) {
    s += x[i] * std::sin(2 * kPi * freq * i / kFs);
    c += x[i] * std::cos(2 * kPi * freq * i / kFs);
  }
  // A sine of amplitude a sums to a * n / 2 against its own phase. hypot joins the two parts, so a
  // filter's phase shift does not matter.
  return 2.0 * std::hypot(s, c) / n;
}

// The cookbook's analog prototypes, with the bilinear transform's frequency
// warping: what each digital filter must measure.
double PrototypeDb(BiquadKind kind, double f0, double db, double q, double f) {
  // Dividing by 40 makes A the square root of the linear gain. The peaking response at s = j is A
  // * A, so +12 dB gives A = 1.995 and a gain of 3.98.
  const double A = std::pow(10.0, db / 40.0);
  // Both tangents carry the warping, so f = f0 lands on s = j, the prototype's corner.
  const std::complex<double> s(0.0, std::tan(kPi * f / kFs) / std::tan(kPi * f0 / kFs));
  std::complex<double> h;
  switch (kind) {
    case BiquadKind::HighPass:
      h = s * s / (s * s + s / q + 1.0);
      break;
    case BiquadKind::LowPass:
      h = 1.0 / (s * s + s / q + 1.0);
      break;
    case BiquadKind::Peaking:
      h = (s * s + s * (A / q) + 1.0) / (s * s + s / (A * q) + 1.0);
      break;
    case BiquadKind::LowShelf:
      // At s = 0 this is A * A, the full shelf gain, and for large s it tends to 1. The high shelf
      // has the two ends swapped.
      h = A * (s * s + (std::sqrt(A) / q) * s + A) / (A * s * s + (std::sqrt(A) / q) * s + 1.0);
      break;
    case BiquadKind::HighShelf:
      h = A * (A * s * s + (std::sqrt(A) / q) * s + 1.0) / (s * s + (std::sqrt(A) / q) * s + A);
      break;
  }
  return 20.0 * std::log10(std::abs(h));
}

struct BiquadCase {
  const char* name;
  BiquadKind kind;
  double f0, db, q;
};

TEST(Biquad, MeasuredGainFollowsTheCookbookResponse) {
  const BiquadCase cases[] = {
      {"high pass 100 Hz", BiquadKind::HighPass, 100, 0, 0.7071},
      {"high pass 600 Hz", BiquadKind::HighPass, 600, 0, 0.7071},
      {"low shelf +9 dB", BiquadKind::LowShelf, 200, 9, 1},
      {"low shelf -6 dB Q 0.5", BiquadKind::LowShelf, 100, -6, 0.5},
      {"band +12 dB Q 2", BiquadKind::Peaking, 1000, 12, 2},
      {"band -8 dB Q 0.7", BiquadKind::Peaking, 3000, -8, 0.7},
      {"high shelf +6 dB", BiquadKind::HighShelf, 8000, 6, 1},
      {"high shelf -12 dB Q 3", BiquadKind::HighShelf, 5000, -12, 3},
      {"low pass 7 kHz", BiquadKind::LowPass, 7000, 0, 0.7071},
  };
  const double freqs[] = {50, 100, 250, 1000, 3000, 8000, 15000};
  for (const BiquadCase& c : cases) {
    for (double f : freqs) {
      Biquad bq;
      bq.Set(DesignBiquad(c.kind, kFs, c.f0, c.db, c.q));
      std::vector<float> x = Sine(f, 0.25, 1.0);
      float* p[1] = {x.data()};
      bq.Process(p, 1, static_cast<int>(x.size()));
      // Only the second half of the signal is measured, after the filter's start-up response has
      // died away. Dividing by the input amplitude of 0.25 leaves the gain.
      const double measured = 20 * std::log10(AmplitudeAt(x, f, x.size() / 2) / 0.25);
      EXPECT_NEAR(measured, PrototypeDb(c.kind, c.f0, c.db, c.q, f), 0.1)
          << c.name << " at " << f << " Hz";
    }
  }
}

TEST(Biquad, KeyPointsOfTheResponse) {
  // Independent of any formula: a peaking band has its full gain at its
  // centre, a shelf half its gain at its corner, a Butterworth high pass
  // -3 dB at its corner.
  struct Point {
    BiquadKind kind;
    double f0, db, expect;
  } points[] = {{BiquadKind::Peaking, 1000, 9, 9},
                {BiquadKind::LowShelf, 300, -10, -5},
                {BiquadKind::HighShelf, 6000, 8, 4},
                {BiquadKind::HighPass, 200, 0, -3.01}};
  for (const Point& pt : points) {
    Biquad bq;
    // Q matters only for the high pass. At s = j a peaking band gives A * A and a shelf gives A
    // whatever q is, while the high pass gives q itself: 0.7071, or -3.01 dB.
    bq.Set(
        DesignBiquad(pt.kind, kFs, pt.f0, pt.db, pt.kind == BiquadKind::HighPass ? 0.70710678 : 1));
    std::vector<float> x = Sine(pt.f0, 0.25, 1.0);
    float* p[1] = {x.data()};
    bq.Process(p, 1, static_cast<int>(x.size()));
    EXPECT_NEAR(20 * std::log10(AmplitudeAt(x, pt.f0, x.size() / 2) / 0.25), pt.expect, 0.1);
  }
}

// Hard-knee compressor curve: gain in dB for a detector level in dB.
double HardKneeGain(double level, double thr, double ratio) {
  // For a level of -6, a threshold of -20 and a ratio of 4, the output level is -20 + 14 / 4 =
  // -16.5, a gain of -10.5 dB.
  return level > thr ? (thr + (level - thr) / ratio) - level : 0.0;
}

TEST(Compressor, SteadyGainOnASineFollowsTheStaticCurve) {
  struct Case {
    bool rms;
    double thr, ratio, amp_db;
  } cases[] = {
      {false, -20, 4, -6}, {false, -20, 4, -30}, {false, -10, 2, 0}, {false, -30, 1.5, -12},
      {true, -20, 4, -6},  {true, -20, 4, -30},  {true, -10, 2, 0},  {true, -30, 1.5, -12},
  };
  for (const Case& c : cases) {
    Compressor comp;
    comp.Setup(kFs, c.thr, 10, 100, c.ratio, c.rms);
    const double amp = std::pow(10.0, c.amp_db / 20);
    std::vector<float> x = Sine(1000, amp, 2.0);
    float* p[1] = {x.data()};
    comp.Process(p, 1, static_cast<int>(x.size()));
    // The last quarter starts 1.5 s in, long after the 10 ms attack and 100 ms release have
    // settled. The 0.5 dB tolerance leaves room for the ripple of a detector that follows the
    // waveform.
    const double gain = 20 * std::log10(AmplitudeAt(x, 1000, x.size() * 3 / 4) / amp);
    // the peak detector sees the sine's peak, the RMS detector its RMS
    const double level = c.rms ? c.amp_db - 3.0103 : c.amp_db;
    EXPECT_NEAR(gain, HardKneeGain(level, c.thr, c.ratio), 0.5)
        << (c.rms ? "rms" : "peak") << " thr " << c.thr << " ratio " << c.ratio << " at "
        << c.amp_db;
  }
}

TEST(NonLinComp, SteadyGainFollowsItsSoftKneeCurve) {
  struct Case {
    double thr, ratio, amp_db;
    int window;
  } cases[] = {{-20, 4, -6, 300}, {-20, 4, -40, 300}, {-12, 8, -3, 2000}, {-24, 2, -10, 100}};
  for (const Case& c : cases) {
    LookAheadGain nlc;
    // The shortest window, 100 samples, spans more than two periods of the 1 kHz sine (44.1
    // samples each), so it holds a peak at any moment and the gain can stay steady.
    nlc.SetupPeakWindow(kFs, c.thr, c.window, c.ratio);
    const double amp = std::pow(10.0, c.amp_db / 20);
    std::vector<float> x = Sine(1000, amp, 1.0);
    float* p[1] = {x.data()};
    nlc.Process(p, 1, static_cast<int>(x.size()));
    const double gain = 20 * std::log10(AmplitudeAt(x, 1000, x.size() / 2) / amp);
    // all cases lie outside the knee, where the curve is the hard one
    EXPECT_NEAR(gain, HardKneeGain(c.amp_db, c.thr, c.ratio), 0.5) << c.thr << " " << c.amp_db;
    EXPECT_EQ(nlc.Latency(), c.window - 1);
  }
}

TEST(Limiter, NeverExceedsItsCeiling) {
  Random rnd(7);
  for (double ceiling_db : {0.0, -1.0, -6.0, -18.0}) {
    LookAheadGain lim;
    lim.SetupLimiter(kFs, ceiling_db);
    const double ceiling = std::pow(10.0, ceiling_db / 20);
    // sines, bursts of loud noise and single spikes, in stereo
    std::vector<float> l(88200), r(88200);
    for (std::size_t i = 0; i < l.size(); ++i) {
      const double burst = (i / 5000) % 2 ? 8.0 : 0.5;
      l[i] = static_cast<float>(burst * (rnd.Next() * 2 - 1));
      r[i] = static_cast<float>(2.0 * std::sin(2 * kPi * 440 * i / kFs));
      // Also true for i = 0, so a spike arrives with the very first sample, before the limiter has
      // seen anything else.
      if (i % 7919 == 0) r[i] = 30.0f;
    }
    float* p[2] = {l.data(), r.data()};
    for (std::size_t at = 0; at < l.size(); at += 1000) {  // block by block
      float* q[2] = {p[0] + at, p[1] + at};
      lim.Process(q, 2, static_cast<int>(std::min<std::size_t>(1000, l.size() - at)));
    }
    double peak = 0;
    for (std::size_t i = 0; i < l.size(); ++i)
      peak = std::max({peak, std::fabs(l[i]) * 1.0, std::fabs(r[i]) * 1.0});
    EXPECT_LE(peak, ceiling) << ceiling_db;
    EXPECT_GT(peak, ceiling * 0.9) << ceiling_db;  // and it does not just mute
  }
}

TEST(Limiter, LeavesQuietSignalUntouchedApartFromItsDelay) {
  LookAheadGain lim;
  lim.SetupLimiter(kFs, -1.0);
  // The peak of 0.5 lies below the ceiling of 10^(-1/20) = 0.891, so no limiting is due. x keeps
  // the input, because y is processed in place.
  std::vector<float> x = Sine(440, 0.5, 0.2), y = x;
  float* p[1] = {y.data()};
  lim.Process(p, 1, static_cast<int>(y.size()));
  const int d = lim.Latency();
  ASSERT_GT(d, 0);
  for (std::size_t i = d; i < y.size(); ++i) ASSERT_NEAR(y[i], x[i - d], 1e-6);
}

TEST(Pan, GainsAtTheEdgesAndCentreForEachLaw) {
  struct Case {
    double law, pan, left_db, right_db;
  } cases[] = {
      {0, -100, 0, -INFINITY},   {0, 0, 0, 0},
      {0, 100, -INFINITY, 0},    {3, -100, 0, -INFINITY},
      {3, 0, -3.01, -3.01},      {3, 100, -INFINITY, 0},
      {4.5, -100, 0, -INFINITY}, {4.5, 0, -4.515, -4.515},
      {4.5, 100, -INFINITY, 0},  {6, -100, 0, -INFINITY},
      {6, 0, -6.02, -6.02},      {6, 100, -INFINITY, 0},
  };
  for (const Case& c : cases) {
    float gl, gr;
    PanGains(c.pan, c.law, gl, gr);
    // A silent side is expected as -INFINITY, which a difference in decibels cannot test, so there
    // the gain itself must be under 1e-6, or -120 dB. The 0.01 dB tolerance elsewhere is tight
    // enough to tell -4.515 from -4.5.
    auto check = [&](float g, double expect_db, const char* side) {
      if (std::isinf(expect_db))
        EXPECT_LT(g, 1e-6) << side << " law " << c.law << " pan " << c.pan;
      else
        EXPECT_NEAR(20 * std::log10(g), expect_db, 0.01)
            << side << " law " << c.law << " pan " << c.pan;
    };
    check(gl, c.left_db, "left");
    check(gr, c.right_db, "right");
  }
}

TEST(Pan, BalanceOfStereoIsUnityAtCentreAndNeverBoosts) {
  for (double law : {0.0, 3.0, 4.5, 6.0}) {
    float gl, gr;
    BalanceGains(0, law, gl, gr);
    EXPECT_FLOAT_EQ(gl, 1.0f);
    EXPECT_FLOAT_EQ(gr, 1.0f);
    for (double pan = -100; pan <= 100; pan += 10) {
      BalanceGains(pan, law, gl, gr);
      EXPECT_LE(gl, 1.0f);
      EXPECT_LE(gr, 1.0f);
      EXPECT_FLOAT_EQ(pan <= 0 ? gl : gr, 1.0f);  // the near side stays at 0 dB
    }
  }
}

TEST(FastMath, LevelConversionsAreAccurate) {
  for (double db = -140; db <= 20; db += 0.37) {
    const float g = static_cast<float>(std::pow(10.0, db / 20));
    EXPECT_NEAR(DB_PER_OCTAVE * FastLog2(g), db, 1e-3);
    // The ratio tests relative error: g runs over eight decades, and an absolute limit would say
    // little at the quiet end.
    EXPECT_NEAR(FastExp2(static_cast<float>(db / DB_PER_OCTAVE)) / g, 1.0, 1e-5);
  }
}

// ---------------------------------------------------------------------------
// The side-by-side forms against the plain per-sample loops they replace:
// the same samples, bit for bit, whatever the lanes hold.
// ---------------------------------------------------------------------------

float PlainLog2(float x) {
  uint32_t bits;
  std::memcpy(&bits, &x, 4);
  int e = static_cast<int>((bits >> 23) & 0xff) - 127;
  bits = (bits & 0x007fffffu) | 0x3f800000u;
  float m;
  std::memcpy(&m, &bits, 4);
  // Halving m above the square root of 2 keeps it near 1 and t small. For x = 0.75, e is -1 and m
  // is 1.5; they become 0 and 0.75, and the result is -0.415.
  if (m > 1.41421356f) {
    m *= 0.5f;
    ++e;
  }
  const float t = (m - 1.0f) / (m + 1.0f);
  const float t2 = t * t;
  const float ln = 2.0f * t * (1.0f + t2 * (1.0f / 3 + t2 * (1.0f / 5 + t2 * (1.0f / 7))));
  return static_cast<float>(e) + ln * 1.44269504f;
}

// Splits x into a whole part, built as a float exponent, and a remainder within half an octave,
// given to a polynomial. Below -126 the result would no longer be a normal float, so it is 0.
// Above 126 x is held, which keeps the exponent field at 253 or less.
float PlainExp2(float x) {
  if (x < -126.0f) return 0.0f;
  if (x > 126.0f) x = 126.0f;
  const int32_t i = static_cast<int32_t>(x >= 0.0f ? x + 0.5f : x - 0.5f);
  const float f = (x - static_cast<float>(i)) * 0.69314718f;
  const float p =
      1.0f + f * (1.0f + f * (0.5f + f * (1.0f / 6 + f * (1.0f / 24 + f * (1.0f / 120)))));
  const uint32_t bits = static_cast<uint32_t>(i + 127) << 23;
  float s;
  std::memcpy(&s, &bits, 4);
  return s * p;
}

// The compressor one sample at a time, its state carried in `state`.
struct PlainCompressor {
  // The lane test fills these with braces, so their order must match it. Nothing is clamped here,
  // so attack and release must be above zero.
  double fs, thr, att, rel, ratio;
  bool rms;
  float y1 = 0, yl = 0, ms = 0;
  void Process(float* const* ch, int nch, int n) {
    const float slope = static_cast<float>(1.0 - 1.0 / ratio);
    const float thr_db = static_cast<float>(thr);
    const float thr_lin = static_cast<float>(std::pow(10.0, thr / 20.0));
    const float thr_pow = thr_lin * thr_lin;
    const float a_att = static_cast<float>(std::exp(-1.0 / (att * 0.001 * fs)));
    const float a_rel = static_cast<float>(std::exp(-1.0 / (rel * 0.001 * fs)));
    const float a_rms = static_cast<float>(std::exp(-1.0 / (20.0 * 0.001 * fs)));
    for (int i = 0; i < n; ++i) {
      float lvl = std::fabs(ch[0][i]);
      if (nch > 1) lvl = std::max(lvl, std::fabs(ch[1][i]));
      float xl = 0.0f;
      if (rms) {
        ms = a_rms * ms + (1.0f - a_rms) * lvl * lvl;
        if (ms > thr_pow) xl = (0.5f * DB_PER_OCTAVE * PlainLog2(ms) - thr_db) * slope;
      } else if (lvl > thr_lin) {
        xl = (DB_PER_OCTAVE * PlainLog2(lvl) - thr_db) * slope;
      }
      const float r = a_rel * y1 + (1.0f - a_rel) * xl;
      // With y1 at 6 dB, a release of 100 ms at 44100 Hz and xl at 0, r is 5.9986 and y1 falls
      // slowly; with xl at 9 it becomes 9 at once.
      y1 = xl > r ? xl : r;
      yl = a_att * yl + (1.0f - a_att) * y1;
      if (yl > 1e-6f) {
        const float g = PlainExp2(-yl * (1.0f / DB_PER_OCTAVE));
        for (int c = 0; c < nch; ++c) ch[c][i] *= g;
      }
    }
    // Runs once per block, so block lengths affect the state; the lane test therefore cuts both
    // signals alike.
    y1 = y1 < 1e-12f ? 0.0f : y1;
    yl = yl < 1e-12f ? 0.0f : yl;
    ms = ms < 1e-30f ? 0.0f : ms;
  }
};

// Noise whose level swells from -60 dBFS to +6 dBFS and back, different for
// every seed; a NaN and an infinity in seed 3.
std::vector<float> Swell(int seed, int n) {
  std::vector<float> x(n);
  Random r(static_cast<uint64_t>(seed));
  for (int i = 0; i < n; ++i) {
    // The half turn starts at phase `seed` in radians, so the sine can also go negative and the
    // level fall below -60. Seed 1 runs from about -4.5 dB through +6 dB down to about -115.5 dB.
    const double db = -60 + 66 * std::sin(kPi * i / n + seed);
    x[i] = static_cast<float>((r.Next() - 0.5) * 2 * std::pow(10.0, db / 20));
  }
  if (seed == 3) {
    x[n / 3] = NAN;
    x[n / 2] = INFINITY;
  }
  return x;
}

// The same bits in every sample, but any NaN for a NaN (which NaN comes out
// depends on the order of operands, and a stage's NaN is replaced by 0).
bool SameBits(const std::vector<float>& a, const std::vector<float>& b) {
  if (a.size() != b.size()) return false;
  // Comparing memory tells -0.0 from 0.0, which == would treat as equal.
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::memcmp(&a[i], &b[i], sizeof(float)) != 0 && !(std::isnan(a[i]) && std::isnan(b[i])))
      return false;
  return true;
}

// Blocks of uneven lengths: odd, shorter and longer than a chunk.
const int kBlocks[] = {1, 1000, 257, 4096, 3};
// Must stay the sum of kBlocks, 5357: the rows have this length, and the block offsets run up to
// it.
constexpr int kTotal = 1 + 1000 + 257 + 4096 + 3;

TEST(Lanes, CompressorsSideBySideGiveThePlainLoopsSamples) {
  struct Lane {
    int channels;
    bool rms;
    double thr, att, rel, ratio;
  };
  std::vector<std::vector<Lane>> groups = {
      {{1, false, -20, 10, 100, 4}},
      {{1, false, -20, 10, 100, 4}, {1, false, -30, 1, 50, 2}},
      {{1, true, -25, 10, 120, 3}, {2, true, -15, 5, 80, 8}, {1, true, -40, 0.5, 300, 1.5}},
      {{1, false, -20, 10, 100, 4},
       {2, false, -6, 2, 60, 20},
       {1, false, -50, 30, 500, 2},
       {1, false, -12, 3, 40, 3}},
      {{1, false, -20, 10, 100, 4}, {1, true, -20, 10, 100, 4}},  // kinds mixed
      {{2, false, -20, 10, 100, 4},
       {1, false, -18, 10, 100, 4},
       {1, false, -18, 10, 100, 4},
       {1, false, -18, 10, 100, 4},
       {1, false, -22, 10, 100, 4}},
  };
  // seven (kinds mixed), eight and more than LANES (peak; RMS for 11):
  // every lane different
  for (int count : {7, 8, 11, 17}) {
    std::vector<Lane> many;
    for (int k = 0; k < count; ++k) {
      // Seven lanes mix the detectors (k = 1 and 4 use RMS), eleven are all RMS, eight and
      // seventeen all peak.
      const bool rms = count == 7 ? k % 3 == 1 : count == 11;
      many.push_back({1 + k % 2, rms, -10.0 - 3 * k, 1.0 + k, 40.0 + 20 * k, 1.5 + k});
    }
    groups.push_back(many);
  }
  for (std::size_t g = 0; g < groups.size(); ++g) {
    const std::vector<Lane>& lanes = groups[g];
    const int count = static_cast<int>(lanes.size());
    // One row for each channel, not each lane: lanes of 1, 2 and 1 channels fill row 0, rows 1 and
    // 2, and row 3.
    std::vector<std::vector<float>> got, want;
    std::vector<Compressor> comps(count);
    std::vector<PlainCompressor> plain;
    for (int k = 0; k < count; ++k) {
      const Lane& l = lanes[k];
      comps[k].Setup(kFs, l.thr, l.att, l.rel, l.ratio, l.rms);
      plain.push_back({kFs, l.thr, l.att, l.rel, l.ratio, l.rms});
      // Lane 0 draws from seeds 1 and 2, lane 1 from 4 and 5, and so on, so no two rows share
      // their noise. Seed 3 does not occur here, as no lane has more than two channels.
      for (int c = 0; c < l.channels; ++c) got.push_back(Swell(3 * k + c + 1, kTotal));
    }
    want = got;
    int at = 0;
    for (int n : kBlocks) {
      std::vector<Compressor*> cp;
      std::vector<std::vector<float*>> chans(count);
      std::vector<float* const*> ch;
      std::vector<int> nch;
      for (int k = 0, row = 0; k < count; ++k) {
        std::vector<float*> w;
        for (int c = 0; c < lanes[k].channels; ++c, ++row) {
          chans[k].push_back(got[row].data() + at);
          w.push_back(want[row].data() + at);
        }
        plain[k].Process(w.data(), lanes[k].channels, n);
        cp.push_back(&comps[k]);
        nch.push_back(lanes[k].channels);
      }
      // The inner vectors are complete by now; had data() been taken while they grew, a
      // reallocation could have left the pointer dangling.
      for (auto& c : chans) ch.push_back(c.data());
      Compressor::ProcessLanes(cp.data(), ch.data(), nch.data(), count, n);
      at += n;
    }
    for (std::size_t row = 0; row < got.size(); ++row)
      EXPECT_TRUE(SameBits(got[row], want[row])) << "group " << g << ", channel " << row;
  }
}

// The filter as it was written for one channel: two samples per step.
struct PlainBiquad {
  BiquadCoeffs c;
  double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
  void Process(float* x, int n) {
    const double p1 = c.a1 * c.a1 - c.a2, p2 = c.a1 * c.a2;
    int i = 0;
    for (; i + 1 < n; i += 2) {
      const double xa = x[i], xb = x[i + 1];
      const double fa = c.b0 * xa + c.b1 * x1 + c.b2 * x2;
      const double fb = c.b0 * xb + c.b1 * xa + c.b2 * x1;
      const double ya = fa - c.a1 * y1 - c.a2 * y2;
      const double yb = (fb - c.a1 * fa) + p1 * y1 + p2 * y2;
      x2 = xa, x1 = xb, y2 = ya, y1 = yb;
      x[i] = static_cast<float>(ya);
      x[i + 1] = static_cast<float>(yb);
    }
    for (; i < n; ++i) {
      const double ya = c.b0 * x[i] + c.b1 * x1 + c.b2 * x2 - c.a1 * y1 - c.a2 * y2;
      // x1 must take the input here, before the next line overwrites x[i] with the output.
      x2 = x1, x1 = x[i], y2 = y1, y1 = ya;
      x[i] = static_cast<float>(ya);
    }
  }
};

TEST(Lanes, FiltersSideBySideGiveThePlainLoopsSamples) {
  const BiquadCoeffs designs[] = {
      DesignBiquad(BiquadKind::HighPass, kFs, 100, 0, 0.70710678),
      DesignBiquad(BiquadKind::Peaking, kFs, 900, -6, 2),
      DesignBiquad(BiquadKind::LowShelf, kFs, 150, 4, 0.8),
      DesignBiquad(BiquadKind::HighShelf, kFs, 3000, -3, 0.7),
      DesignBiquad(BiquadKind::LowPass, kFs, 8000, 0, 0.5),
  };
  for (int count = 1; count <= 13; ++count) {
    std::vector<Biquad> filters(count);
    std::vector<PlainBiquad> plain(count);
    std::vector<std::vector<float>> got, want;
    for (int k = 0; k < count; ++k) {
      filters[k].Set(designs[k % 5]);
      plain[k].c = designs[k % 5];
      // Lane 2 gets seed 3 with its NaN and infinity. Feedback keeps the NaN in that filter's
      // state from then on, so the test also shows whether it leaks into other lanes.
      got.push_back(Swell(k + 1, kTotal));
    }
    want = got;
    // lanes 0 and 1 are the two sides of filter 0 when there are two or more
    std::vector<Biquad*> f;
    std::vector<int> side;
    for (int k = 0; k < count; ++k) {
      // Lane 1 points at filter 0 with side 1: a second channel with the same coefficients but its
      // own history.
      f.push_back(&filters[count > 1 && k == 1 ? 0 : k]);
      side.push_back(count > 1 && k == 1 ? 1 : 0);
    }
    int at = 0;
    for (int n : kBlocks) {
      std::vector<float*> x;
      for (int k = 0; k < count; ++k) x.push_back(got[k].data() + at);
      Biquad::ProcessLanes(f.data(), side.data(), x.data(), count, n);
      plain[0].Process(want[0].data() + at, n);
      if (count > 1) {
        // Lane 1 runs through filter 0, so its plain twin needs design 0 as well. Only the
        // coefficients are replaced; the history in plain[1] carries on from block to block.
        plain[1].c = designs[0];
        plain[1].Process(want[1].data() + at, n);
      }
      for (int k = 2; k < count; ++k) plain[k].Process(want[k].data() + at, n);
      at += n;
    }
    for (int k = 0; k < count; ++k)
      EXPECT_TRUE(SameBits(got[k], want[k])) << count << " lanes, lane " << k;
  }
}

TEST(Lanes, AllFiniteSeesOneBadSampleAnywhere) {
  // a single NaN or infinity at every place of blocks that end inside and
  // beyond a group of sums, among the largest finite samples
  for (int n = 1; n <= 70; ++n) {
    // Two of these already overflow a float sum, yet the block is finite and must be reported so.
    std::vector<float> x(n, -3.4e38f);
    EXPECT_TRUE(AllFinite(x.data(), n)) << n;
    for (float bad : {NAN, INFINITY, -INFINITY})
      for (int at = 0; at < n; ++at) {
        x[at] = bad;
        EXPECT_FALSE(AllFinite(x.data(), n)) << bad << " at " << at << " of " << n;
        // Restored with the opposite sign, so the block passes through mixtures of large positive
        // and negative samples.
        x[at] = 3.4e38f;
      }
  }
}

TEST(Lanes, PeakMagnitudeIsThePlainLoopsPeak) {
  // lengths around the 16-sample stride, the largest magnitude in the body
  // and in the tail, negative and infinite samples, NaN anywhere (never the
  // peak), and a starting value above everything
  Random rnd(7);
  for (int n = 0; n <= 53; ++n) {
    for (int trial = 0; trial < 20; ++trial) {
      std::vector<float> x(n);
      for (float& v : x) v = static_cast<float>(rnd.Next() * 2 - 1);
      if (n > 0 && trial % 4 == 1) x[trial % n] = -1.5f;
      if (n > 0 && trial % 5 == 2) x[(trial * 7) % n] = NAN;
      if (n > 0 && trial % 7 == 3) x[n - 1] = -INFINITY;
      // A start of 4 lies above the planted -1.5 but below an infinite magnitude; trial 17 has all
      // three when n is large enough to keep them apart.
      const float from = trial % 6 == 5 ? 4.0f : 0.0f;
      float plain = from;
      // With plain as first argument, std::max returns it when the sample is NaN, because the
      // comparison is false. Swapping the arguments would let the NaN through.
      for (float v : x) plain = std::max(plain, std::fabs(v));
      const float fast = PeakMagnitude(x.data(), n, from);
      EXPECT_TRUE(fast == plain) << "n " << n << ", trial " << trial << ": " << fast << " against "
                                 << plain;
    }
  }
}

}  // namespace
}  // namespace sonbus
