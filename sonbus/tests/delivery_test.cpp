// Delivering a mix: a loudness target reached by one gain, the true-peak
// ceiling held by the limiter, stems that sum to the master's input, FLAC,
// and the command line's delivery options.
#include "render/delivery.h"

#include <cmath>
#include <cstdio>

#include "document/document.h"
#include "dsp/dsp.h"
#include "dsp/tp_limiter.h"
#include "dsp/truepeak.h"
#include "render/meters.h"
#include "render/render.h"
#include "render_fixture.h"
#include "settings/settings.h"

namespace sonbus {
namespace {

constexpr int kDeliveryRate = 48000;
constexpr double kPi = 3.14159265358979323846;

// A stereo sine of `hz` at peak level `db` dBFS, `seconds` long.
std::vector<float> Sine(double hz, double db, double seconds, double phase = 0,
                        int rate = kDeliveryRate) {
  const int frames = static_cast<int>(seconds * rate);
  std::vector<float> v(2 * frames);
  const double a = DbToGain(db);
  for (int i = 0; i < frames; ++i)
    v[2 * i] = v[2 * i + 1] = static_cast<float>(a * std::sin(2 * kPi * hz * i / rate + phase));
  return v;
}

// The figures of a written file, measured again from what a reader gets.
RenderSummary Measure(const Wav& w) {
  Meters m(w.info.channels, w.info.samplerate, DualMonoOn == 1);
  m.Add(w.data.data(), static_cast<int>(w.info.frames));
  RenderSummary s;
  m.Finish(s);
  return s;
}

std::string Lines(const RenderSummary& s) {
  std::string all;
  for (const std::string& l : DeliveryLines(s)) all += l + "\n";
  return all + SummaryLine(s);
}

class DeliveryTest : public RenderTest {
 protected:
  void Target(float lufs, float ceiling = DEFAULT_CEILING) {
    LoudnessOn = 1;
    LoudnessTarget = lufs;
    TruePeakCeiling = ceiling;
  }
};

TEST_F(DeliveryTest, SineAtMinus23ReachesMinus16ByOneGain) {
  WriteWav("sine.wav", 2, Sine(1000, -23, 5), kDeliveryRate);
  Track(1, "sine.wav");
  Target(-16);
  ASSERT_TRUE(Render());
  const Wav w = Out();
  ASSERT_EQ(w.info.frames, 5 * kDeliveryRate);
  const RenderSummary again = Measure(w);
  EXPECT_NEAR(again.lufs, -16.0, 0.1);
  EXPECT_NEAR(summary_.lufs, again.lufs, 0.01) << "the summary reports the written file";
  EXPECT_FALSE(summary_.limited) << Lines(summary_);
  EXPECT_FALSE(TargetMissed(summary_));
  // one fixed gain: the sine's level is the same all through the file
  for (long long frame : {12LL, 12LL + 48000 * 4})  // the sine's crests
    EXPECT_NEAR(GainToDb(w.At(frame, 0)), -23 + summary_.gain_db, 0.01);
  EXPECT_NE(Lines(summary_).find("no limiting; written -16.0 LUFS"), std::string::npos)
      << Lines(summary_);
}

// A 1 kHz sine at -23 dBFS in every channel: as one channel it reads
// -26 LUFS, as dual mono or in both channels of a stereo mix -23 (the
// K-weighting adds 0.7 dB at 1 kHz, the sine's mean square is 3 dB below its
// peak, the BS.1770 offset takes 0.7 dB away); dual mono changes nothing
// for two channels.
TEST(MetersTest, OneChannelIsMeasuredAsOneChannelOrAsDualMono) {
  const struct {
    int channels;
    bool dual_mono;
    double lufs;
  } cases[] = {{1, false, -26.0}, {1, true, -23.0}, {2, false, -23.0}, {2, true, -23.0}};
  const std::vector<float> stereo = Sine(1000, -23, 3);
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.channels) + (c.dual_mono ? " dual mono" : ""));
    std::vector<float> v;
    for (std::size_t i = 0; i < stereo.size(); i += 2 / c.channels) v.push_back(stereo[i]);
    Meters m(c.channels, kDeliveryRate, c.dual_mono);
    m.Add(v.data(), static_cast<int>(v.size()) / c.channels);
    RenderSummary s;
    m.Finish(s);
    EXPECT_NEAR(s.lufs, c.lufs, 0.05);
  }
}

// The loudness report's known answers: a 1 kHz sine at -23 dBFS (-23 LUFS
// in stereo) for 1 s in 10 s of silence fills one momentary window (-23)
// and a third of a short-term one (-23 - 4.77); a sine of constant level
// has no range, steps of 10 dB one near 10 LU. Each is the same whatever
// blocks the frames come in.
TEST(MetersTest, LoudnessReportKnownAnswers) {
  std::vector<float> burst(2 * 10 * kDeliveryRate, 0.0f);
  const std::vector<float> sine = Sine(1000, -23, 1);
  std::copy(sine.begin(), sine.end(), burst.begin() + 2 * 4 * kDeliveryRate + 2 * 1234);
  std::vector<float> steps = Sine(1000, -33, 6);
  const std::vector<float> loud = Sine(1000, -23, 6);
  steps.insert(steps.end(), loud.begin(), loud.end());
  const struct {
    const char* name;
    const std::vector<float>& v;
    double momentary, short_term, range_low, range_high;
  } cases[] = {
      {"burst", burst, -23.0, -27.77, 0, 25},
      {"steady", loud, -23.0, -23.0, 0, 0.1},
      {"steps", steps, -23.0, -23.0, 8.5, 10.5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RenderSummary first;
    for (int block : {4096, 1000, 48000}) {
      Meters m(2, kDeliveryRate, false);
      const int frames = static_cast<int>(c.v.size() / 2);
      for (int a = 0; a < frames; a += block)
        m.Add(c.v.data() + 2 * a, std::min(block, frames - a));
      RenderSummary s;
      m.Finish(s);
      EXPECT_NEAR(s.loudness.max_momentary, c.momentary, 0.02);
      EXPECT_NEAR(s.loudness.max_short_term, c.short_term, 0.02);
      EXPECT_GE(s.loudness.range, c.range_low);
      EXPECT_LE(s.loudness.range, c.range_high);
      EXPECT_EQ(s.loudness.integrated, s.lufs);
      EXPECT_EQ(s.loudness.true_peak_db, s.true_peak_db);
      if (block == 4096) first = s;
      EXPECT_EQ(s.loudness.max_momentary, first.loudness.max_momentary) << block;
      EXPECT_EQ(s.loudness.max_short_term, first.loudness.max_short_term) << block;
      EXPECT_EQ(s.loudness.range, first.loudness.range) << block;
    }
  }
}

// Where a figure of the report cannot be had, it is none (NaN) or, for
// silence, -inf, and the line says why rather than print a number.
TEST(MetersTest, LoudnessReportFiguresThatCannotBeHad) {
  const struct {
    const char* name;
    double seconds, db;
    int rate;
    const char* line;
  } cases[] = {
      {"2 s", 2, -20, kDeliveryRate,
       "Loudness: range not measurable (under 3.0 s), max momentary -20.0 LUFS, max short-term "
       "not measurable (under 3.0 s)"},
      {"0.3 s", 0.3, -20, kDeliveryRate,
       "Loudness: range not measurable (under 3.0 s), max momentary not measurable (under 0.4 s), "
       "max short-term not measurable (under 3.0 s)"},
      {"silence", 5, -200, kDeliveryRate,
       "Loudness: range not measurable (silent or below the gate), max momentary -inf LUFS, max "
       "short-term -inf LUFS"},
      {"3 kHz", 5, -20, 3000,
       "Loudness: range not measurable (rate too low), max momentary not measurable (rate too "
       "low), max short-term not measurable (rate too low)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<float> v = Sine(1000 * c.rate / kDeliveryRate, c.db, c.seconds, 0, c.rate);
    Meters m(2, c.rate, false);
    m.Add(v.data(), static_cast<int>(v.size() / 2));
    RenderSummary s;
    s.rate = c.rate;
    s.frames = static_cast<long long>(v.size() / 2);
    m.Finish(s);
    EXPECT_EQ(LoudnessReportLine(s), c.line);
  }
}

// A mono mix at -19 LUFS as one channel gets the gain of the mix at -16
// LUFS as dual mono (but for the 0.01 dB by which dual mono's weight of 2
// exceeds 3 dB), and each summary names how it was measured; a stereo mix
// is the same with either setting and names no mode.
TEST_F(DeliveryTest, MonoTargetsAreMetForTheModeTheSummaryNames) {
  WriteWav("sine.wav", 2, Sine(1000, -23, 3), kDeliveryRate);
  Track(1, "sine.wav");
  monoOn = 1;
  Target(-19);
  ASSERT_TRUE(Render());
  const double single_gain = summary_.gain_db;
  EXPECT_NEAR(Measure(Out()).lufs, -19, 0.1);
  EXPECT_NE(Lines(summary_).find("ceiling -1.0 dBTP, loudness measured as mono; measured -23.0"),
            std::string::npos)
      << Lines(summary_);
  EXPECT_NE(SummaryLine(summary_).find(", -19.0 LUFS measured as mono, "), std::string::npos)
      << SummaryLine(summary_);
  DualMonoOn = 1;
  Target(-16);
  ASSERT_TRUE(Render());
  EXPECT_NEAR(summary_.gain_db, single_gain - 0.0103, 0.001);
  EXPECT_NEAR(Measure(Out()).lufs, -16, 0.1);
  EXPECT_NE(Lines(summary_).find("loudness measured as dual mono; measured -20.0"),
            std::string::npos)
      << Lines(summary_);
  EXPECT_NE(SummaryLine(summary_).find(", -16.0 LUFS measured as dual mono, "), std::string::npos)
      << SummaryLine(summary_);
  monoOn = 0;
  ASSERT_TRUE(Render());
  const Wav stereo_dual = Out();
  const std::string lines = Lines(summary_);
  EXPECT_EQ(lines.find("measured as"), std::string::npos) << lines;
  DualMonoOn = 0;
  ASSERT_TRUE(Render());
  EXPECT_EQ(Out().data, stereo_dual.data);
}

// Mixes whose one gain would break the ceiling: the limiter holds it, and
// the summary says by how much it worked.
struct CeilingCase {
  const char* name;
  double hz, db, phase;  // the sine; a quarter of the rate with a phase of
                         // pi/4 peaks 3 dB above its samples
  float target, ceiling;
  int bits, dither, channels;
  bool clicks;  // a single sample at -6 dBFS every half second in place
                // of the bursts: its neighbouring points are lower than it
};

const CeilingCase kCeilingCases[] = {
    {"bursts_to_minus10", 1000, -23, 0, -10, -1, 24, 0, 2, false},
    {"intersample_peaks", 12000, -20, kPi / 4, -6, -1, 24, 0, 2, false},
    {"two_dBTP_16_bit_dither", 3000, -18, 0.3, -8, -2, 16, 8, 2, false},
    {"mono", 1000, -23, 0, -12, -1, 24, 1, 1, false},
    {"isolated_clicks", 1000, -40, 0, -20, -1, 24, 0, 2, true},
};

void PrintTo(const CeilingCase& c, std::ostream* os) { *os << c.name; }

class CeilingTest : public DeliveryTest, public ::testing::WithParamInterface<CeilingCase> {};

TEST_P(CeilingTest, TruePeakStaysUnderTheCeiling) {
  const CeilingCase& c = GetParam();
  // the sine with bursts of 10 ms, 14 dB louder (or a click), every half second
  std::vector<float> v = Sine(c.hz, c.db, 4, c.phase);
  for (std::size_t i = 0; i < v.size(); ++i) {
    if (c.clicks && (i / 2) % 24000 == 240)
      v[i] = 0.5f;
    else if (!c.clicks && (i / 2) % 24000 < 480)
      v[i] *= 5;
  }
  WriteWav("a.wav", 2, v, kDeliveryRate);
  Track(1, "a.wav");
  OutbitsStore = c.bits;
  DitherBits = c.dither;
  monoOn = c.channels == 1 ? 1 : 0;
  Target(c.target, c.ceiling);
  ASSERT_TRUE(Render());
  const RenderSummary again = Measure(Out());
  EXPECT_LE(again.true_peak_db, c.ceiling) << Lines(summary_);
  EXPECT_GT(again.true_peak_db, c.ceiling - 0.5) << "the limiter holds the ceiling, no lower";
  EXPECT_TRUE(summary_.limited);
  EXPECT_GT(summary_.limit_db, 0.5);
  EXPECT_GT(summary_.predicted_db, c.ceiling);
  EXPECT_NE(
      Lines(summary_).find("the true-peak limiter held the ceiling, reducing the mix by up to"),
      std::string::npos)
      << Lines(summary_);
}

// Gain only: the same mixes never go through the limiter. The file is the
// plain mix times one gain, the largest that keeps the true peak under the
// ceiling (within a few tenths of it), and the summary says by how much the
// target is missed and why.
TEST_P(CeilingTest, GainOnlyNeverLimitsAndReportsTheMiss) {
  const CeilingCase& c = GetParam();
  std::vector<float> v = Sine(c.hz, c.db, 4, c.phase);
  for (std::size_t i = 0; i < v.size(); ++i) {
    if (c.clicks && (i / 2) % 24000 == 240)
      v[i] = 0.5f;
    else if (!c.clicks && (i / 2) % 24000 < 480)
      v[i] *= 5;
  }
  WriteWav("a.wav", 2, v, kDeliveryRate);
  Track(1, "a.wav");
  OutbitsStore = c.bits;
  DitherBits = c.dither;
  monoOn = c.channels == 1 ? 1 : 0;
  ASSERT_TRUE(Render());
  const Wav plain = Out();
  Target(c.target, c.ceiling);
  GainOnlyOn = 1;
  ASSERT_TRUE(Render());
  const std::string lines = Lines(summary_);
  EXPECT_FALSE(summary_.limited) << lines;
  EXPECT_EQ(summary_.limit_db, 0);
  EXPECT_EQ(summary_.limited_seconds, 0);
  EXPECT_TRUE(summary_.gain_lowered) << lines;
  const Wav out = Out();
  const RenderSummary again = Measure(out);
  EXPECT_LE(again.true_peak_db, c.ceiling);
  EXPECT_GE(again.true_peak_db, c.ceiling - 0.3) << "the largest gain under the ceiling";
  ASSERT_EQ(out.data.size(), plain.data.size());
  const double g = DbToGain(summary_.gain_db), lsb = std::ldexp(1.0, 1 - c.bits);
  const double tolerance = (c.dither * (1 + g) + 2) * lsb;
  double worst = 0;
  for (std::size_t i = 0; i < out.data.size(); ++i)
    worst = std::max(worst, std::fabs(out.data[i] - g * plain.data[i]));
  EXPECT_LE(worst, tolerance) << "one fixed gain, never limited";
  EXPECT_TRUE(TargetMissed(summary_));
  const double missed = std::fabs(summary_.lufs - c.target);
  EXPECT_NEAR(missed, summary_.wanted_gain_db - summary_.gain_db, 0.15);
  char says[64];
  std::snprintf(says, sizeof says, "MISSED the target by %.1f LU, because ", missed);
  EXPECT_NE(lines.find(says), std::string::npos) << lines;
  EXPECT_NE(lines.find("(gain only: never limited)"), std::string::npos) << lines;
  EXPECT_NE(lines.find("dBTP, gain only"), std::string::npos) << lines;
}

INSTANTIATE_TEST_SUITE_P(Cases, CeilingTest, ::testing::ValuesIn(kCeilingCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DeliveryTest, AWrittenTruePeakOverTheCeilingFailsAndWritesNothing) {
  // the output stage's last check, given a gain that no plan would leave
  // without the limiter
  RenderPlan plan;
  plan.path = plan.target = "out.wav";
  plan.rate = kDeliveryRate;
  plan.fs = kDeliveryRate;
  plan.container = SF_FORMAT_WAV;
  plan.end = kDeliveryRate;
  plan.loudness = true;
  plan.target_lufs = -14;
  plan.ceiling_db = -1;
  DeliveryGain gain;
  gain.gain_db = 3;
  DeliverySink sink(plan, gain);
  std::string error;
  ASSERT_TRUE(sink.Open({}, {}, error)) << error;
  const std::vector<float> sine = Sine(1000, -3, 1);
  ASSERT_TRUE(sink.Write(sine.data(), kDeliveryRate, error)) << error;
  EXPECT_FALSE(sink.Finish(error));
  EXPECT_NE(error.find(" dBTP is above the ceiling of -1.0 dBTP; nothing is written"),
            std::string::npos)
      << error;
  EXPECT_FALSE(FileExists("out.wav"));
  EXPECT_EQ(Listing(".").size(), 2u) << "only . and ..";
}

TEST(TruePeakLimiterTest, PassesQuietAudioUnchangedAfterItsDelay) {
  TruePeakLimiter lim;
  lim.Setup(2, 48000, 0.5);
  std::vector<float> in = Sine(440, -12, 0.2), out;  // peaks at 0.25
  lim.Process(in.data(), static_cast<int>(in.size() / 2), out);
  const int d = lim.Latency();
  for (std::size_t i = 2 * d; i < in.size(); ++i) ASSERT_EQ(out[i], in[i - 2 * d]) << i;
  EXPECT_EQ(lim.LowestGain(), 1.0);
  EXPECT_EQ(lim.LimitedFrames(), 0);
}

// Ten bursts of 5 ms at 0 dBFS, a second apart, over a tone at -20 dBFS,
// held at -6 dBFS: the limiter's time is that of the frames it reduces by
// more than 0.5 dB (each frame's gain read off the output against the
// input it delays), the bursts and the first part of each release; not
// the long tail of the release that no one hears, nor the whole mix.
TEST(TruePeakLimiterTest, CountsTheFramesReducedByMoreThanHalfADecibel) {
  const int rate = 48000;
  std::vector<float> in = Sine(997, -20, 10);
  for (int b = 0; b < 10; ++b)
    for (int i = 0; i < rate / 200; ++i) {
      const std::size_t f = static_cast<std::size_t>(b) * rate + rate / 2 + i;
      in[2 * f] = in[2 * f + 1] = static_cast<float>(std::sin(2 * kPi * 1000 * i / rate));
    }
  TruePeakLimiter lim;
  lim.Setup(2, rate, DbToGain(-6));
  std::vector<float> out;
  lim.Process(in.data(), static_cast<int>(in.size() / 2), out);
  const int d = lim.Latency();
  long long below = 0, below_unity = 0;
  for (std::size_t f = d; f < in.size() / 2; ++f) {
    const float x = in[2 * (f - d)];
    if (std::fabs(x) < 1e-3f) continue;  // no gain can be read off a zero
    const double g = out[2 * f] / x;
    below += g < DbToGain(-0.5);
    below_unity += g < 1.0 - 1e-6;
  }
  // a frame where the tone crosses zero tells nothing: within a few of them
  EXPECT_NEAR(static_cast<double>(lim.LimitedFrames()), static_cast<double>(below), 0.01 * below);
  const double seconds = static_cast<double>(lim.LimitedFrames()) / rate;
  EXPECT_GT(seconds, 10 * 0.005);
  EXPECT_LT(seconds, 1.5) << "the release's long tail is not counted";
  EXPECT_GT(below_unity, 3 * lim.LimitedFrames()) << "the release's tail is long: the case shows";
  EXPECT_NEAR(lim.LowestGain(), DbToGain(-6), 0.05);
}

// The limiter works out its gains a block at a time: fed one frame at a
// time, or in blocks of any length across its own, it gives the same
// samples and the same figures.
TEST(TruePeakLimiterTest, TheSameSamplesWhateverTheBlocks) {
  std::vector<float> in = Sine(997, -3, 1.5);
  for (std::size_t i = 0; i < in.size(); i += 7919) in[i] = 1.0f;  // lone peaks
  auto run = [&](std::vector<int> blocks, TruePeakLimiter& lim) {
    lim.Setup(2, 48000, DbToGain(-6));
    std::vector<float> all, out;
    const int frames = static_cast<int>(in.size() / 2);
    for (int at = 0, j = 0; at < frames; ++j) {
      const int n = std::min(blocks[j % blocks.size()], frames - at);
      lim.Process(in.data() + 2 * at, n, out);
      all.insert(all.end(), out.begin(), out.end());
      at += n;
    }
    return all;
  };
  TruePeakLimiter one, many;
  const std::vector<float> a = run({1}, one), b = run({1000, 255, 4096, 3, 256, 257}, many);
  EXPECT_TRUE(a == b);
  EXPECT_EQ(one.LowestGain(), many.LowestGain());
  EXPECT_EQ(one.LimitedFrames(), many.LimitedFrames());
  EXPECT_LT(one.LowestGain(), DbToGain(-2.5));
}

TEST(TruePeakLimiterTest, HoldsASquareOfFullScaleAtItsThreshold) {
  // a square at full scale rings far above its samples between them
  std::vector<float> in(2 * 48000);
  for (std::size_t i = 0; i < in.size(); ++i) in[i] = (i / 2) % 40 < 20 ? 1.0f : -1.0f;
  TruePeakLimiter lim;
  lim.Setup(2, 48000, 0.5);
  std::vector<float> out;
  TruePeakMeter meter(2);
  for (std::size_t a = 0; a < in.size(); a += 2 * 1000) {
    lim.Process(in.data() + a, 1000, out);
    meter.Add(out.data(), 1000);
  }
  meter.Flush();
  EXPECT_LE(meter.Peak(), 0.5 * 1.0001);
  EXPECT_LT(lim.LowestGain(), 0.5);
}

TEST(TruePeakLimiterTest, HoldsAnIsolatedClickAtItsThreshold) {
  // one sample at full scale in silence: the points either side of it are
  // lower than the sample, so only the sample itself shows the peak
  std::vector<float> in(2 * 4800, 0.0f);
  in[2 * 2400] = 1.0f;
  in[2 * 2400 + 1] = -1.0f;
  TruePeakLimiter lim;
  lim.Setup(2, 48000, 0.5);
  std::vector<float> out;
  lim.Process(in.data(), 4800, out);
  TruePeakMeter meter(2);
  meter.Add(out.data(), 4800);
  meter.Flush();
  EXPECT_LE(meter.Peak(), 0.5 * 1.0001);
  EXPECT_LE(lim.LowestGain(), 0.5 * 1.0001);
}

TEST(TruePeakLimiterTest, HoldsRandomBurstsOfAnyLevelInAnyBlocks) {
  // noise bursts up to 24 dB over the threshold, in blocks of odd sizes:
  // the meter finds no point above the threshold
  for (std::uint64_t seed = 1; seed <= 12; ++seed) {
    SCOPED_TRACE(seed);
    Random r(seed);
    const int channels = seed % 3 == 0 ? 1 : 2;
    std::vector<float> in(static_cast<std::size_t>(channels) * 20000);
    float level = 0.1f;
    for (std::size_t i = 0; i < in.size(); ++i) {
      if (i % 997 == 0) level = static_cast<float>(r.Next() * 8);
      in[i] = static_cast<float>((r.Next() - 0.5) * 2 * level);
    }
    TruePeakLimiter lim;
    const double threshold = 0.25 + r.Next() * 0.7;
    lim.Setup(channels, 44100, threshold);
    TruePeakMeter meter(channels);
    std::vector<float> out;
    for (std::size_t a = 0; a < in.size() / channels;) {
      const int n = std::min<int>(1 + static_cast<int>(r.Next() * 3000),
                                  static_cast<int>(in.size() / channels - a));
      lim.Process(in.data() + a * channels, n, out);
      meter.Add(out.data(), n);
      a += n;
    }
    meter.Flush();
    EXPECT_LE(meter.Peak(), threshold * 1.0001);
  }
}

TEST_F(DeliveryTest, TooShortOrSilentMixSaysSoAndStillHonoursTheCeiling) {
  struct Case {
    const char* name;
    std::vector<float> audio;
    const char* says;
  } cases[] = {
      {"0.3 s", Sine(1000, -3, 0.3),
       "measured loudness not measurable (under 0.4 s there is no gated block), true peak -3.0 "
       "dBTP; no gain"},
      {"silence", std::vector<float>(2 * kDeliveryRate, 0.0f),
       "measured loudness not measurable (silent or below the gate), true peak -inf dBTP; no "
       "gain, no limiting; written loudness not measurable"},
  };
  for (const Case& c : cases) {
    WriteWav("a.wav", 2, c.audio, kDeliveryRate);
    Track(1, "a.wav");
    Target(-14, -6);
    ASSERT_TRUE(Render()) << c.name;
    EXPECT_TRUE(TargetMissed(summary_)) << c.name;
    const std::string text = Lines(summary_);
    EXPECT_NE(text.find(c.says), std::string::npos) << text;
    EXPECT_NE(text.find("MISSED the target"), std::string::npos) << text;
    EXPECT_LE(Measure(Out()).true_peak_db, -6.0) << c.name;
  }
}

TEST_F(DeliveryTest, WithoutATargetTheMixIsWrittenAsBefore) {
  WriteWav("a.wav", 2, Sine(1000, -6, 1), kDeliveryRate);
  Track(1, "a.wav");
  ASSERT_TRUE(Render());
  const std::string plain = FileBytes("out.wav");
  // a target of exactly the mix's own loudness: a gain of 0 dB
  Target(static_cast<float>(summary_.lufs), 0);
  ASSERT_TRUE(Render());
  EXPECT_NEAR(summary_.gain_db, 0, 1e-4);
  EXPECT_TRUE(DeliveryLines(RenderSummary()).empty());
  LoudnessOn = 0;
  ASSERT_TRUE(Render());
  EXPECT_EQ(FileBytes("out.wav"), plain);
}

// Gain only where the target's gain fits under the ceiling changes
// nothing (the same bytes); a ceiling held without a target lowers the
// gain instead of limiting, and misses nothing.
TEST_F(DeliveryTest, GainOnlyWhereNoLimitingIsNeededAndWithoutATarget) {
  WriteWav("sine.wav", 2, Sine(1000, -23, 5), kDeliveryRate);
  Track(1, "sine.wav");
  Target(-16);
  ASSERT_TRUE(Render());
  const std::string limited_way = FileBytes("out.wav");
  GainOnlyOn = 1;
  ASSERT_TRUE(Render());
  EXPECT_EQ(FileBytes("out.wav"), limited_way);
  EXPECT_FALSE(summary_.gain_lowered);
  EXPECT_FALSE(TargetMissed(summary_));
  LoudnessOn = 0;
  TruePeakCeiling = -30;
  RenderOptions o;
  o.hold_ceiling = true;
  std::string error;
  ASSERT_TRUE(RenderMix(o, summary_, error)) << error;
  const std::string lines = Lines(summary_);
  EXPECT_FALSE(summary_.limited) << lines;
  EXPECT_NEAR(summary_.gain_db, -30 - summary_.measured_true_peak_db, 0.1) << lines;
  EXPECT_LE(Measure(Out()).true_peak_db, -30);
  EXPECT_NE(lines.find("Delivery: no target, ceiling -30.0 dBTP, gain only; measured -23.0 LUFS, "
                       "true peak -23.0 dBTP; gain -7.1 dB (gain only: the most the ceiling "
                       "allows), no limiting; written"),
            std::string::npos)
      << lines;
  EXPECT_EQ(lines.find("MISSED"), std::string::npos) << lines;
}

// An analysis measures what the render writes (24 bits, no dither: the
// same figures) and chooses the gain the render applies, stems included,
// and leaves the folder empty of every file it would write.
TEST_F(DeliveryTest, AnalysisMeasuresWhatTheRenderWouldWrite) {
  std::vector<float> v = Sine(1000, -30, 2);
  const std::vector<float> loud = Sine(300, -12, 4);
  v.insert(v.end(), loud.begin(), loud.end());
  WriteWav("a.wav", 2, v, kDeliveryRate);
  WriteWav("b.wav", 2, Sine(2000, -25, 5), kDeliveryRate);
  Track(1, "a.wav");
  Track(2, "b.wav");
  CopyToCell(NameBuffer[SubmixSlot(1)], "Drums");
  SubAsn[0][0] = 1;
  StemsOn = 1;
  for (bool target : {false, true}) {
    SCOPED_TRACE(target ? "target" : "no target");
    LoudnessOn = target ? 1 : 0;
    LoudnessTarget = -10;
    TruePeakCeiling = -9;  // the limiter must work
    RenderOptions o;
    o.block = 1000;
    RenderSummary analysed;
    std::string error;
    ASSERT_TRUE(AnalyzeMix(o, analysed, error)) << error;
    EXPECT_FALSE(FileExists("out.wav"));
    ASSERT_TRUE(Render());
    EXPECT_EQ(analysed.frames, summary_.frames);
    ASSERT_EQ(analysed.stems.size(), summary_.stems.size());
    for (std::size_t i = 0; i < analysed.stems.size(); ++i)
      EXPECT_EQ(analysed.stems[i].path, summary_.stems[i].path);
    EXPECT_EQ(analysed.target, target);
    if (target) {
      EXPECT_EQ(analysed.gain_db, summary_.gain_db);
      EXPECT_TRUE(analysed.limited && summary_.limited) << Lines(summary_);
      EXPECT_NEAR(analysed.loudness.integrated, summary_.measured.integrated, 1e-9);
      EXPECT_NEAR(analysed.loudness.range, summary_.measured.range, 1e-9);
      const std::vector<std::string> lines = AnalysisLines(analysed);
      ASSERT_EQ(lines.size(), 5u);
      EXPECT_NE(lines[2].find("the true-peak limiter would hold the ceiling"), std::string::npos)
          << lines[2];
      continue;
    }
    EXPECT_NEAR(analysed.lufs, summary_.lufs, 0.01);
    EXPECT_NEAR(analysed.true_peak_db, summary_.true_peak_db, 0.01);
    EXPECT_NEAR(analysed.loudness.range, summary_.loudness.range, 0.01);
    EXPECT_NEAR(analysed.loudness.max_momentary, summary_.loudness.max_momentary, 0.01);
    EXPECT_NEAR(analysed.loudness.max_short_term, summary_.loudness.max_short_term, 0.01);
    for (std::size_t i = 0; i < analysed.stems.size(); ++i)
      EXPECT_NEAR(analysed.stems[i].lufs, summary_.stems[i].lufs, 0.01);
    std::filesystem::remove("out.wav");
    std::filesystem::remove("out - Drums.wav");
    std::filesystem::remove("out - direct.wav");
  }
}

// Each stem is dithered with a noise of its own: summed, the stems of a
// silent mix add their noises' powers (1/4 LSB^2 each for one bit), never
// their amplitudes (which would give four times the power of one), and no
// stem's noise is the mix's.
TEST_F(DeliveryTest, EachStemIsDitheredWithANoiseOfItsOwn) {
  WriteWav("silence.wav", 1, Constant(0.0f, kRate * 2));
  Track(1, "silence.wav");
  Track(2, "silence.wav");
  CopyToCell(NameBuffer[SubmixSlot(1)], "Drums");
  SubAsn[0][0] = 1;
  StemsOn = 1;
  OutbitsStore = 16;
  DitherBits = 1;
  ASSERT_TRUE(Render());
  const Wav mix = Out(), drums = ReadWav("out - Drums.wav"), direct = ReadWav("out - direct.wav");
  ASSERT_EQ(drums.data.size(), mix.data.size());
  ASSERT_EQ(direct.data.size(), mix.data.size());
  auto mean_square = [](auto lsb) {
    double sum = 0;
    for (std::size_t i = 0; i < lsb.size(); ++i) sum += lsb[i] * lsb[i];
    return sum / lsb.size();
  };
  std::vector<double> a, b, m, sum;
  for (std::size_t i = 0; i < mix.data.size(); ++i) {
    a.push_back(drums.data[i] * 32768.0);
    b.push_back(direct.data[i] * 32768.0);
    m.push_back(mix.data[i] * 32768.0);
    sum.push_back(a.back() + b.back());
  }
  EXPECT_NEAR(mean_square(a), 0.25, 0.02);
  EXPECT_NEAR(mean_square(b), 0.25, 0.02);
  EXPECT_NEAR(mean_square(m), 0.25, 0.02);
  EXPECT_NEAR(mean_square(sum), 0.5, 0.04) << "the stems' noises add coherently";
  auto correlation = [&](const std::vector<double>& x, const std::vector<double>& y) {
    double xy = 0;
    for (std::size_t i = 0; i < x.size(); ++i) xy += x[i] * y[i];
    return xy / x.size() / std::sqrt(mean_square(x) * mean_square(y));
  };
  EXPECT_NEAR(correlation(a, b), 0, 0.04);
  EXPECT_NEAR(correlation(a, m), 0, 0.04);
  EXPECT_NEAR(correlation(b, m), 0, 0.04);
}

// A project of two submixes (one with a compressor and a look-ahead
// limiter, automated), both reverbs and a channel straight to the master.
class StemsTest : public DeliveryTest {
 protected:
  void SetUp() override {
    DeliveryTest::SetUp();
    Random r(7);
    std::vector<float> noise(kRate * 2);
    for (float& v : noise) v = static_cast<float>(r.Next() - 0.5) * 0.3f;
    WriteWav("a.wav", 1, noise);
    WriteWav("b.wav", 2, std::vector<float>(noise.begin(), noise.end()));
    WriteWav("c.wav", 1, Constant(0.1f, kRate));
    Track(1, "a.wav");
    Track(2, "b.wav");
    Track(3, "c.wav");
    CopyToCell(NameBuffer[SubmixSlot(1)], "Drums");
    CopyToCell(NameBuffer[SubmixSlot(2)], "Keys/Pads");
    SubAsn[0][0] = 1;
    SubAsn[1][1] = 1;
    Pcomp[SubmixSlot(1)][0] = 1;
    Pcomp[SubmixSlot(1)][1] = -20;
    Plim[SubmixSlot(1)][0] = 1;
    Plim[SubmixSlot(1)][1] = -6;
    Point(SubmixSlot(2), 0, 0.5, -6, 0.5f);
    Pan[SubmixSlot(2)] = 40;
    Prev[1][0] = 1;
    Prev[1][1] = -6;
    Ptrev[3][0] = 1;
    Ptrev[3][1] = -3;
    HeadTailArray[0] = 0.1f;
    HeadTailArray[1] = 0.5f;
    StemsOn = 1;
  }
  const std::vector<std::string> kStems = {"out - Drums.wav", "out - Keys_Pads.wav",
                                           "out - Reverb.wav", "out - Tap Reverb.wav",
                                           "out - direct.wav"};
};

TEST_F(StemsTest, StemsHaveTheMixsLengthAndSumToTheMastersInput) {
  struct Case {
    const char* name;
    void (*set)();
  } cases[] = {
      {"stereo", [] {}},
      {"mono", [] { monoOn = 1; }},
      // the master's limiter never acts on this mix, but delays it
      {"master look-ahead",
       [] {
         Plim[MASTER_SLOT][0] = 1;
         Plim[MASTER_SLOT][1] = 0;
       }},
      {"loudness target",
       [] {
         LoudnessOn = 1;
         LoudnessTarget = -30;
       }},
  };
  for (const Case& c : cases) {
    c.set();
    ASSERT_TRUE(Render()) << c.name;
    const Wav mix = Out();
    ASSERT_GT(mix.info.frames, kRate * 2) << c.name;
    ASSERT_EQ(summary_.stems.size(), kStems.size()) << c.name;
    std::vector<double> sum(mix.data.size(), 0.0);
    for (const std::string& name : kStems) {
      const Wav s = ReadWav(name);
      ASSERT_EQ(s.info.frames, mix.info.frames) << c.name << ": " << name;
      ASSERT_EQ(s.info.channels, mix.info.channels) << c.name << ": " << name;
      ASSERT_EQ(s.info.format, mix.info.format) << c.name << ": " << name;
      for (std::size_t i = 0; i < sum.size(); ++i) sum[i] += s.data[i];
    }
    double worst = 0, loudest = 0;
    for (std::size_t i = 0; i < sum.size(); ++i) {
      worst = std::max(worst, std::fabs(sum[i] - mix.data[i]));
      loudest = std::max(loudest, std::fabs(static_cast<double>(mix.data[i])));
    }
    EXPECT_LT(GainToDb(worst), -100) << c.name;
    EXPECT_GT(loudest, 0.01) << c.name;
    const std::string text = Lines(summary_);
    for (const std::string& name : kStems)
      EXPECT_NE(text.find("Stem " + name + ": peak "), std::string::npos) << text;
    LoudnessOn = 0;
    monoOn = 0;
    Plim[MASTER_SLOT][0] = 0;
  }
}

TEST_F(StemsTest, AFailureWhileWritingTheThirdStemLeavesNoFile) {
  const std::set<std::string> before = Listing(".");
  for (int target : {0, 1}) {  // with a target, after the first pass too
    SCOPED_TRACE(target ? "loudness target" : "no target");
    LoudnessOn = target;
    RenderOptions o;
    o.block = 1000;
    o.failing_stem = 2;
    std::string error;
    EXPECT_FALSE(RenderMix(o, summary_, error));
    EXPECT_NE(error.find("out - Reverb.wav"), std::string::npos) << error;
    EXPECT_EQ(Listing("."), before);
  }
  // and the same project writes all of them, and nothing else
  ASSERT_TRUE(Render());
  EXPECT_EQ(Listing(".").size(), before.size() + 1 + kStems.size());
}

TEST_F(StemsTest, RefusedStemsWriteNothing) {
  struct Case {
    const char* name;
    void (*set)();
    const char* error;
  } cases[] = {
      {"two buses, one name", [] { CopyToCell(NameBuffer[SubmixSlot(2)], "Drums"); },
       "would both be out - Drums.wav"},
      {"a stem over a track", [] { CopyToCell(NameBuffer[3], "out - direct.wav"); },
       "is the track of channel 3"},
      {"a stem over a directory", [] { ::mkdir("out - Drums.wav", 0755); }, "is a directory"},
      {"a stem that is the mix through a link",
       [] {
         WriteWav("out.wav", 1, Constant(0.1f, kRate));
         EXPECT_EQ(::symlink("out.wav", "out - Drums.wav"), 0);
       },
       "the stem out - Drums.wav would be the mix itself"},
      {"a stem that is the mix to come through a link",
       [] { EXPECT_EQ(::symlink("./out.wav", "out - Drums.wav"), 0); },
       "the stem out - Drums.wav would be the mix itself"},
      {"two stems through links to one file to come",
       [] {
         EXPECT_EQ(::symlink("./x.wav", "out - Drums.wav"), 0);
         EXPECT_EQ(::symlink("x.wav", "out - Keys_Pads.wav"), 0);
       },
       "the stems of \"Drums\" and \"Keys/Pads\" would both be out - Keys_Pads.wav"},
  };
  for (const Case& c : cases) {
    c.set();
    if (std::string(c.name) == "a stem over a track")
      WriteWav("out - direct.wav", 1, Constant(0.1f, kRate));
    const std::set<std::string> before = Listing(".");
    std::string error;
    EXPECT_FALSE(Render(&error)) << c.name;
    EXPECT_NE(error.find(c.error), std::string::npos) << c.name << ": " << error;
    EXPECT_EQ(Listing("."), before) << c.name;
    CopyToCell(NameBuffer[SubmixSlot(2)], "Keys/Pads");
    CopyToCell(NameBuffer[3], "c.wav");
    for (const char* made : {"out - Drums.wav", "out - Keys_Pads.wav", "out.wav"})
      std::remove(made);
  }
}

TEST_F(DeliveryTest, EachStemIsDitheredFromASeedOfItsOwn) {
  // stems summed again must not add one and the same noise: two buses of
  // the same sound, and a bus that is all the mix holds, each dithered
  // differently
  WriteWav("a.wav", 1, Constant(0.1f, kRate));
  Track(1, "a.wav");
  Track(2, "a.wav");
  CopyToCell(NameBuffer[SubmixSlot(1)], "A");
  CopyToCell(NameBuffer[SubmixSlot(2)], "B");
  SubOn[0] = SubOn[1] = 1;
  SubAsn[0][0] = 1;
  SubAsn[1][1] = 1;
  StemsOn = 1;
  OutbitsStore = 16;
  DitherBits = 2;
  ASSERT_TRUE(Render());
  EXPECT_NE(ReadWav("out - A.wav").data, ReadWav("out - B.wav").data);
  // channel 2 muted: stem A holds what the mix holds
  MuteArray[2] = 1;
  ASSERT_TRUE(Render());
  const Wav a = ReadWav("out - A.wav"), mix = Out();
  ASSERT_EQ(a.info.frames, mix.info.frames);
  EXPECT_NE(a.data, mix.data);
  double worst = 0;
  for (std::size_t i = 0; i < a.data.size(); ++i)
    worst = std::max(worst, std::fabs(static_cast<double>(a.data[i]) - mix.data[i]));
  EXPECT_LE(worst, 5.5 / 32768) << "the same sound under different dither";
}

TEST_F(DeliveryTest, FlacHoldsTheSameSamplesAsWav) {
  WriteWav("a.wav", 2, Sine(1000, -12, 1), kDeliveryRate);
  Track(1, "a.wav");
  for (int bits : {16, 24}) {
    OutbitsStore = bits;
    OutputFormat = FORMAT_WAV;
    ASSERT_TRUE(Render());
    const Wav wav = Out();
    OutputFormat = FORMAT_FLAC;
    ASSERT_TRUE(Render());
    const Wav flac = ReadWav("out.flac");
    EXPECT_EQ(flac.info.format,
              SF_FORMAT_FLAC | (bits == 16 ? SF_FORMAT_PCM_16 : SF_FORMAT_PCM_24));
    EXPECT_EQ(flac.data, wav.data) << bits << " bits";
    EXPECT_NE(SummaryLine(summary_).find("Mixed out.flac: "), std::string::npos);
    EXPECT_NE(SummaryLine(summary_).find("FLAC"), std::string::npos);
  }
  // with a target, the figures hold for the FLAC file
  Target(-20);
  ASSERT_TRUE(Render());
  EXPECT_NEAR(Measure(ReadWav("out.flac")).lufs, -20, 0.1);
  EXPECT_NEAR(summary_.lufs, -20, 0.1);
}

class DeliveryCommandLineTest : public DeliveryTest {
 protected:
  void WriteProject() {
    WriteFileText("faders.txt", ComposeMixDocument(""));
    WriteFileText("prefs.txt", ComposePreferencesText(""));
    WriteFileText("tracks.txt", ComposeTracksText());
  }
};

TEST_F(DeliveryCommandLineTest, OptionsOverTheProjectsSettings) {
  WriteWav("a.wav", 2, Sine(1000, -23, 2), kDeliveryRate);
  Track(1, "a.wav");
  CopyToCell(NameBuffer[SubmixSlot(1)], "Bus");
  SubAsn[0][0] = 1;
  SubOn[0] = 1;
  Target(-30);
  WriteProject();
  std::string out;
  ASSERT_EQ(RunEngine("-q --loudness -18 --ceiling -2 --stems --format flac", out), 0) << out;
  EXPECT_NE(out.find("Delivery: target -18.0 LUFS, ceiling -2.0 dBTP"), std::string::npos) << out;
  EXPECT_NE(out.find("Stem out - Bus.flac"), std::string::npos) << out;
  EXPECT_NEAR(Measure(ReadWav("out.flac")).lufs, -18, 0.1);
  EXPECT_TRUE(FileExists("out - Bus.flac"));
  // the project's own target when the command line names none; off by "off"
  ASSERT_EQ(RunEngine("-q", out), 0) << out;
  EXPECT_NEAR(Measure(ReadWav("out.wav")).lufs, -30, 0.1);
  ASSERT_EQ(RunEngine("-q --loudness off", out), 0) << out;
  EXPECT_EQ(out.find("Delivery"), std::string::npos) << out;
  // an output named as the other format's file: two options that
  // contradict each other, a usage error
  ASSERT_EQ(RunEngine("-q --format flac -o named.wav", out), 2);
  EXPECT_NE(out.find("named.wav is named as a WAV file but the format is FLAC"), std::string::npos)
      << out;
  EXPECT_FALSE(FileExists("named.wav"));
  ASSERT_EQ(RunEngine("-q --format flac -o named.FLAC", out), 0) << out;
  // --dual-mono measures a mono mix as dual mono
  monoOn = 1;
  WriteProject();
  ASSERT_EQ(RunEngine("-q --dual-mono", out), 0) << out;
  EXPECT_NE(out.find("-30.0 LUFS measured as dual mono"), std::string::npos) << out;
  DualMonoOn = 1;
  EXPECT_NEAR(Measure(ReadWav("out.wav")).lufs, -30, 0.1);
  for (const char* bad : {"--loudness -70", "--loudness loud", "--loudness 0x10", "--ceiling 1",
                          "--ceiling", "--format aac", "--loudness=-3"}) {
    EXPECT_EQ(RunEngine(bad, out), 2) << bad;
    EXPECT_NE(out.find("sonbus: "), std::string::npos) << bad;
  }
}

// --ceiling without a target holds the ceiling by itself: no gain, the
// limiter only when the mix's true peak is above it; a ceiling it does
// not break leaves the mix as it is, byte for byte. A ceiling in prefs.txt
// without a target is what the editor keeps for the next target: it
// changes nothing.
TEST_F(DeliveryCommandLineTest, CeilingAloneHoldsTheCeiling) {
  WriteWav("a.wav", 2, Sine(1000, -0.5, 2), kDeliveryRate);
  Track(1, "a.wav");
  WriteProject();
  std::string out;
  ASSERT_EQ(RunEngine("-q", out), 0) << out;
  const std::string plain = FileBytes("out.wav");
  const RenderSummary before = Measure(ReadWav("out.wav"));
  ASSERT_GT(before.true_peak_db, -0.6);

  ASSERT_EQ(RunEngine("-q --ceiling -3", out), 0) << out;
  EXPECT_NE(out.find("Delivery: no target, ceiling -3.0 dBTP; measured "), std::string::npos)
      << out;
  EXPECT_NE(out.find("no target: no gain, which would put the true peak at -0.5 dBTP: the "
                     "true-peak limiter held the ceiling, reducing the mix by up to "),
            std::string::npos)
      << out;
  EXPECT_NE(out.find(" dB, by more than 0.5 dB during 2.0 s;"), std::string::npos) << out;
  EXPECT_EQ(out.find("MISSED"), std::string::npos) << out;
  const RenderSummary held = Measure(ReadWav("out.wav"));
  EXPECT_LE(held.true_peak_db, -3.0);
  EXPECT_GT(held.true_peak_db, -3.5);

  ASSERT_EQ(RunEngine("-q --ceiling -0.1", out), 0) << out;
  EXPECT_NE(out.find("no target: no gain, no limiting"), std::string::npos) << out;
  EXPECT_EQ(FileBytes("out.wav"), plain);

  TruePeakCeiling = -3;
  WriteProject();
  ASSERT_EQ(RunEngine("-q", out), 0) << out;
  EXPECT_EQ(out.find("Delivery"), std::string::npos) << out;
  EXPECT_EQ(FileBytes("out.wav"), plain);
  // with the project's target the command line's ceiling is the target's
  Target(-20);
  WriteProject();
  ASSERT_EQ(RunEngine("-q --ceiling -6", out), 0) << out;
  EXPECT_NE(out.find("Delivery: target -20.0 LUFS, ceiling -6.0 dBTP"), std::string::npos) << out;
}

}  // namespace
}  // namespace sonbus
