// The DSP blocks against analytic values: filter responses, static curves of
// the compressors, the limiter's ceiling and the pan laws.
#include "dsp.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

namespace sonbus {
namespace {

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
  // Only whole periods are summed, to the nearest sample below, so that sine and cosine stay
  // nearly orthogonal. At 1000 Hz a period is 44.1 samples, and 22050 remaining samples hold 500
  // of them.
  const std::size_t periods = static_cast<std::size_t>((x.size() - from) / period);
  const std::size_t n = static_cast<std::size_t>(periods * period);
  double s = 0, c = 0;
  for (std::size_t i = from; i < from + n; ++i) {
    s += x[i] * std::sin(2 * kPi * freq * i / kFs);
    c += x[i] * std::cos(2 * kPi * freq * i / kFs);
  }
  // The hypotenuse drops the phase, so a filter's phase shift or a look-ahead delay does not alter
  // the result. The factor 2 undoes the mean of a squared sine, which is one half.
  return 2.0 * std::hypot(s, c) / n;
}

// The cookbook's analog prototypes, with the bilinear transform's frequency
// warping: what each digital filter must measure.
double PrototypeDb(BiquadKind kind, double f0, double db, double q, double f) {
  // A is the square root of the linear gain, hence 40 and not 20. At f equal to f0, s is j, and
  // the peaking form reduces to A / (1 / A), which is A squared, the full db. The pass filters
  // ignore db.
  const double A = std::pow(10.0, db / 40.0);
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
      // At s = 0 this gives A squared, the full shelf gain, and far above the corner it tends to
      // 1. The high shelf below mirrors it.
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
      // A new filter for each frequency starts without state left over from the previous tone.
      Biquad bq;
      bq.Set(DesignBiquad(c.kind, kFs, c.f0, c.db, c.q));
      std::vector<float> x = Sine(f, 0.25, 1.0);
      float* p[1] = {x.data()};
      bq.Process(p, 1, static_cast<int>(x.size()));
      // Process has overwritten x, so this measures the output. Only the second half second
      // counts, by which time the filter's starting transient has died away.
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
    // For a high pass the magnitude at the corner equals Q, so 0.7071 gives -3.01 dB. The shelves
    // have half their dB gain at the corner whatever their Q, so 1 serves for them.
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
  // Above the threshold only 1 / ratio of the excess remains. Level -6 with threshold -20 and
  // ratio 4 is 14 dB over, comes out at -16.5, and so has a gain of -10.5 dB.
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
    // The last quarter of two seconds is measured, so that the detector and gain have settled and
    // the static curve alone decides the result.
    const double gain = 20 * std::log10(AmplitudeAt(x, 1000, x.size() * 3 / 4) / amp);
    // the peak detector sees the sine's peak, the RMS detector its RMS
    const double level = c.rms ? c.amp_db - 3.0103 : c.amp_db;
    // The tolerance still tells the two detectors apart: for -6 dB, threshold -20 and ratio 4, the
    // peak case expects -10.5 dB and the RMS case about -8.24 dB.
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
    nlc.SetupPeakWindow(kFs, c.thr, c.window, c.ratio);
    const double amp = std::pow(10.0, c.amp_db / 20);
    std::vector<float> x = Sine(1000, amp, 1.0);
    float* p[1] = {x.data()};
    nlc.Process(p, 1, static_cast<int>(x.size()));
    // The output arrives up to 1999 samples late here, but measuring starts at sample 22050 and
    // ignores phase, so the delay needs no compensation.
    const double gain = 20 * std::log10(AmplitudeAt(x, 1000, x.size() / 2) / amp);
    // all cases lie outside the knee, where the curve is the hard one
    EXPECT_NEAR(gain, HardKneeGain(c.amp_db, c.thr, c.ratio), 0.5) << c.thr << " " << c.amp_db;
    EXPECT_EQ(nlc.Latency(), c.window - 1);
  }
}

TEST(Limiter, NeverExceedsItsCeiling) {
  // Declared outside the loop, the generator runs on, so each ceiling is tested with a later
  // stretch of the noise.
  Random rnd(7);
  for (double ceiling_db : {0.0, -1.0, -6.0, -18.0}) {
    LookAheadGain lim;
    lim.SetupLimiter(kFs, ceiling_db);
    const double ceiling = std::pow(10.0, ceiling_db / 20);
    // sines, bursts of loud noise and single spikes, in stereo
    std::vector<float> l(88200), r(88200);
    for (std::size_t i = 0; i < l.size(); ++i) {
      // The left channel switches between quiet and loud every 5000 samples, so the limiter meets
      // sudden rises as well as falls.
      const double burst = (i / 5000) % 2 ? 8.0 : 0.5;
      l[i] = static_cast<float>(burst * (rnd.Next() * 2 - 1));
      r[i] = static_cast<float>(2.0 * std::sin(2 * kPi * 440 * i / kFs));
      // The first spike falls on sample 0, before any earlier input could have prepared the gain.
      // Eleven more follow, at changing positions within the blocks.
      if (i % 7919 == 0) r[i] = 30.0f;
    }
    float* p[2] = {l.data(), r.data()};
    // The limiter must carry its delay and gain over from call to call. The last block has only
    // 200 frames, which checks that the block length may change.
    for (std::size_t at = 0; at < l.size(); at += 1000) {  // block by block
      float* q[2] = {p[0] + at, p[1] + at};
      lim.Process(q, 2, static_cast<int>(std::min<std::size_t>(1000, l.size() - at)));
    }
    double peak = 0;
    for (std::size_t i = 0; i < l.size(); ++i)
      peak = std::max({peak, std::fabs(l[i]) * 1.0, std::fabs(r[i]) * 1.0});
    // There is no tolerance here: the ceiling is a strict bound for every sample of both channels,
    // including the first ones.
    EXPECT_LE(peak, ceiling) << ceiling_db;
    EXPECT_GT(peak, ceiling * 0.9) << ceiling_db;  // and it does not just mute
  }
}

TEST(Limiter, LeavesQuietSignalUntouchedApartFromItsDelay) {
  LookAheadGain lim;
  lim.SetupLimiter(kFs, -1.0);
  std::vector<float> x = Sine(440, 0.5, 0.2), y = x;
  float* p[1] = {y.data()};
  lim.Process(p, 1, static_cast<int>(y.size()));
  const int d = lim.Latency();
  // Besides requiring a look-ahead, this protects the loop below: a negative d would turn into a
  // huge index and nothing would be compared.
  ASSERT_GT(d, 0);
  // The first d outputs come from before the signal began and are not compared. ASSERT stops at
  // the first mismatch instead of reporting thousands.
  for (std::size_t i = d; i < y.size(); ++i) ASSERT_NEAR(y[i], x[i - d], 1e-6);
}

TEST(Pan, GainsAtTheEdgesAndCentreForEachLaw) {
  // At the centre each side drops by about the law's own number of dB, and at an edge one side is
  // at full level and the other silent. -INFINITY marks the silent side.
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
    auto check = [&](float g, double expect_db, const char* side) {
      // Silence needs a linear test, since the logarithm of a zero gain is infinite and has no
      // usable distance from the expected value. The bound of 1e-6, or -120 dB, allows for a
      // rounding residue.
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
      // At pan 0 this looks at the left gain only; the right one is covered by the centre check
      // above.
      EXPECT_FLOAT_EQ(pan <= 0 ? gl : gr, 1.0f);  // the near side stays at 0 dB
    }
  }
}

TEST(FastMath, LevelConversionsAreAccurate) {
  for (double db = -140; db <= 20; db += 0.37) {
    const float g = static_cast<float>(std::pow(10.0, db / 20));
    EXPECT_NEAR(DB_PER_OCTAVE * FastLog2(g), db, 1e-3);
    // The error is taken relative to g. At -140 dB g is 1e-7, so an absolute tolerance of 1e-5
    // would accept even a result of zero.
    EXPECT_NEAR(FastExp2(static_cast<float>(db / DB_PER_OCTAVE)) / g, 1.0, 1e-5);
  }
}

}  // namespace
}  // namespace sonbus
