// Noise-shaped dither for 16-bit output: the quantiser's error has the
// spectrum of the shaping filter (far less noise from 2 to 5 kHz than flat
// TPDF dither, more near the top of the band, 12.2 dB more in all), at the
// level the dither and rounding give; the same bytes whatever the blocks;
// a clipped stretch never drives the filter; a mix that is not 16-bit says
// it is dithered flat; playback from any point plays the file's samples
// (in playback_test).
#include <cmath>
#include <complex>

#include "dsp/dsp.h"
#include "render/wav_sink.h"
#include "render_fixture.h"

namespace sonbus {
namespace {

constexpr int kShapingRate = 48000;
constexpr double kPi = 3.14159265358979323846;

// The quantiser's error of a mono signal, in steps of the 16-bit word.
std::vector<double> QuantiserError(const std::vector<float>& in, bool shaped, int block = 4096) {
  Quantizer q(16, 1, 1, Quantizer::DITHER_SEED, shaped);
  std::vector<int> out(in.size());
  for (std::size_t a = 0; a < in.size(); a += block) {
    const int n = static_cast<int>(std::min<std::size_t>(block, in.size() - a));
    q.Run(in.data() + a, out.data() + a, n, static_cast<long long>(a));
  }
  std::vector<double> e(in.size());
  for (std::size_t i = 0; i < in.size(); ++i) e[i] = out[i] / 65536.0 - in[i] * 32768.0;
  return e;
}

void Fft(std::vector<std::complex<double>>& a) {
  const std::size_t n = a.size();
  for (std::size_t i = 1, j = 0; i < n; ++i) {
    std::size_t bit = n >> 1;
    for (; j & bit; bit >>= 1) j ^= bit;
    j ^= bit;
    if (i < j) std::swap(a[i], a[j]);
  }
  for (std::size_t len = 2; len <= n; len <<= 1) {
    const std::complex<double> w = std::polar(1.0, -2 * kPi / static_cast<double>(len));
    for (std::size_t i = 0; i < n; i += len) {
      std::complex<double> wk = 1;
      for (std::size_t k = 0; k < len / 2; ++k, wk *= w) {
        const std::complex<double> u = a[i + k], v = a[i + k + len / 2] * wk;
        a[i + k] = u + v;
        a[i + k + len / 2] = u - v;
      }
    }
  }
}

// The mean power of e (Welch: Hann windows of 4096, half overlapping)
// between lo and hi Hz, per sample as the whole signal's mean square is.
double BandPower(const std::vector<double>& e, double lo, double hi) {
  constexpr std::size_t N = 4096;
  std::vector<double> window(N);
  double w2 = 0;
  for (std::size_t i = 0; i < N; ++i) {
    window[i] = 0.5 - 0.5 * std::cos(2 * kPi * i / N);
    w2 += window[i] * window[i];
  }
  double sum = 0;
  int segments = 0;
  for (std::size_t a = 0; a + N <= e.size(); a += N / 2, ++segments) {
    std::vector<std::complex<double>> x(N);
    for (std::size_t i = 0; i < N; ++i) x[i] = e[a + i] * window[i];
    Fft(x);
    for (std::size_t k = 1; k < N / 2; ++k) {
      const double f = static_cast<double>(k) * kShapingRate / N;
      if (f >= lo && f < hi) sum += 2 * std::norm(x[k]) / (w2 * N);
    }
  }
  return sum / segments;
}

double MeanSquare(const std::vector<double>& e) {
  double s = 0;
  for (double v : e) s += v * v;
  return s / static_cast<double>(e.size());
}

// The shaping filter's power gain over [lo, hi) Hz, from its taps.
double FilterGain(double lo, double hi) {
  double sum = 0;
  int n = 0;
  for (double f = lo; f < hi; f += 10, ++n) {
    std::complex<double> h = 1;
    for (int k = 0; k < 5; ++k)
      h -= Quantizer::SHAPING[k] * std::polar(1.0, -2 * kPi * f * (k + 1) / kShapingRate);
    sum += std::norm(h);
  }
  return sum / n;
}

std::vector<float> QuietSine(int frames) {
  std::vector<float> v(frames);
  for (int i = 0; i < frames; ++i)
    v[i] = static_cast<float>(DbToGain(-50) * std::sin(2 * kPi * 997 * i / kShapingRate));
  return v;
}

TEST(NoiseShapingTest, TheErrorHasTheFiltersSpectrumAndTheExpectedLevel) {
  const std::vector<float> in = QuietSine(1 << 17);
  const std::vector<double> flat = QuantiserError(in, false), shaped = QuantiserError(in, true);
  // flat: TPDF of 1 LSB peak (1/6) and the rounding (1/12)
  EXPECT_NEAR(10 * std::log10(MeanSquare(flat) / 0.25), 0, 0.2);
  // shaped: the same error through the filter, 12.2 dB more in all
  const double total = 10 * std::log10(MeanSquare(shaped) / MeanSquare(flat));
  EXPECT_NEAR(total, 10 * std::log10(FilterGain(0, kShapingRate / 2.0)), 0.5);
  // band by band as the filter has it, and far less from 2 to 5 kHz
  const struct {
    double lo, hi;
  } bands[] = {{200, 2000}, {2000, 5000}, {5000, 10000}, {15000, 23000}};
  for (const auto& b : bands) {
    SCOPED_TRACE(std::to_string(b.lo) + " Hz");
    const double ratio =
        10 * std::log10(BandPower(shaped, b.lo, b.hi) / BandPower(flat, b.lo, b.hi));
    EXPECT_NEAR(ratio, 10 * std::log10(FilterGain(b.lo, b.hi)), 1.5);
  }
  EXPECT_LT(BandPower(shaped, 2000, 5000), BandPower(flat, 2000, 5000) / 30);
}

TEST(NoiseShapingTest, SameBytesInAnyBlocksAndClippingNeverDrivesTheFilter) {
  std::vector<float> in = QuietSine(48000);
  for (int i = 10000; i < 12000; ++i) in[i] = i % 2 ? 3.0f : -3.0f;  // far beyond full scale
  const std::vector<double> a = QuantiserError(in, true, 4096), b = QuantiserError(in, true, 333);
  EXPECT_EQ(a, b);
  // after the clipped stretch the error is the dither's again: within the
  // filter's reach of (1 + 0.5) LSB on every side
  double reach = 1;
  for (double h : Quantizer::SHAPING) reach += std::fabs(h);
  for (std::size_t i = 12000; i < in.size(); ++i)
    ASSERT_LE(std::fabs(a[i]), reach * 1.5 + 0.5) << i;
}

class NoiseShapingRenderTest : public RenderTest {};

// A 16-bit mix with it differs from the flat one only in its noise; a
// 24-bit mix is dithered flat and says so.
TEST_F(NoiseShapingRenderTest, SixteenBitOnlyAndSaidOtherwise) {
  std::vector<float> v = QuietSine(kRate);
  WriteWav("a.wav", 1, v);
  Track(1, "a.wav");
  OutbitsStore = 16;
  DitherBits = 1;
  ASSERT_TRUE(Render());
  const Wav flat = Out();
  DitherShape = DITHER_SHAPED;
  ASSERT_TRUE(Render());
  const Wav shaped = Out();
  EXPECT_TRUE(summary_.warnings.empty());
  ASSERT_EQ(shaped.data.size(), flat.data.size());
  EXPECT_NE(shaped.data, flat.data);
  double worst = 0;
  for (std::size_t i = 0; i < flat.data.size(); ++i)
    worst = std::max(worst, std::fabs(static_cast<double>(shaped.data[i]) - flat.data[i]));
  EXPECT_LT(worst, 24 * std::ldexp(1.0, -15)) << "only the noise differs";
  OutbitsStore = 24;
  ASSERT_TRUE(Render());
  const Wav wide = Out();
  DitherShape = DITHER_FLAT;
  ASSERT_TRUE(Render());
  EXPECT_EQ(Out().data, wide.data);
  DitherShape = DITHER_SHAPED;
  ASSERT_TRUE(Render());
  ASSERT_EQ(summary_.warnings.size(), 1u);
  EXPECT_EQ(summary_.warnings[0],
            "noise-shaped dither is for 16-bit output: this 24-bit mix is dithered flat");
}

}  // namespace
}  // namespace sonbus
