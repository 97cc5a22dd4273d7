// Whole renders from projects set up in the tables: routing, automation,
// mute and solo, output range and format, determinism and failures.
#include "render/render.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "console/automation.h"
#include "dsp/dsp.h"
#include "model/model.h"
#include "project/routing.h"
#include "render/wav_sink.h"
#include "render_fixture.h"

namespace sonbus {
namespace {

// The expected middles come from raising the fraction of the ramp that has passed to the power of
// the shape. Halfway, shape 2 gives 0.5^2 = 0.25, so -20 + 20 * 0.25 = -15 dB; shape 1 gives -10
// dB, and shape 0.5 gives about -5.9 dB.
TEST(Automation, RampLevelAtStartMiddleAndEndForEachShape) {
  struct Case {
    double shape, middle;  // level halfway through a ramp from -20 to 0 dB
  } cases[] = {{0.5, -20 + 20 * std::sqrt(0.5)}, {1, -10}, {2, -15}};
  for (const Case& c : cases) {
    // a point at 1 s holding -20 dB, then one at 2 s ramping to 0 dB over 4 s
    Envelope e({{1, -20, 0, 1, 0}, {2, 0, 4, c.shape, 0}});
    // The first point's level also holds before its own time, so a mix does not begin at 0 dB and
    // jump to -20 at 1 s.
    EXPECT_DOUBLE_EQ(e.LevelAt(0.0), -20) << "before the first point";
    // At the very start of the ramp no time has passed, so the previous level must still stand
    // whatever the shape.
    EXPECT_DOUBLE_EQ(e.LevelAt(2.0), -20) << "shape " << c.shape;
    EXPECT_NEAR(e.LevelAt(4.0), c.middle, 1e-9) << "shape " << c.shape;
    EXPECT_DOUBLE_EQ(e.LevelAt(6.0), 0) << "shape " << c.shape;
    // After the ramp has ended the level stays at its target; the curve is not carried on past it.
    EXPECT_DOUBLE_EQ(e.LevelAt(60.0), 0) << "shape " << c.shape;
  }
}

// A point takes effect at its time plus its offset, and a ramp has no start level of its own: it
// leaves from whatever the envelope gives at that moment, even in the middle of another ramp.
TEST(Automation, OffsetDelaysTheMoveAndANewRampStartsWhereTheLevelIs) {
  // 0 dB, then at 1 s (+0.5 s offset) a step to -6 dB; at 2 s a 2 s ramp
  // to -26 dB, interrupted at 3 s by a 1 s ramp back to -6 dB
  Envelope e({{0, 0}, {1, -6, 0, 1, 0.5}, {2, -26, 2, 1, 0}, {3, -6, 1, 1, 0}});
  EXPECT_DOUBLE_EQ(e.LevelAt(1.4), 0);
  EXPECT_DOUBLE_EQ(e.LevelAt(1.5), -6);
  // One second into the 2 s ramp from -6 to -26 dB is -6 - 10 = -16. The next ramp starts at this
  // same instant, so both must agree here or the level would jump.
  EXPECT_DOUBLE_EQ(e.LevelAt(3.0), -16);  // halfway down
  // Half of the 1 s ramp back: -16 + (-6 + 16) * 0.5 = -11. Starting from the abandoned target of
  // -26 would give -16 instead.
  EXPECT_DOUBLE_EQ(e.LevelAt(3.5), -11);  // from -16 back towards -6
  EXPECT_DOUBLE_EQ(e.LevelAt(4.0), -6);
  EXPECT_DOUBLE_EQ(Envelope().LevelAt(5), 0) << "no point: 0 dB";
}

TEST_F(RenderTest, ChannelPointsComeFromActiveIndicesOnly) {
  Point(1, 0, 0, -6);
  Point(1, 1, 1, -12);
  IndexActiveArray[1] = 0;  // inactive index: its point does not count
  const auto points = SlotPoints(1);
  // Fatal on purpose: with an empty list the read of points[0] below would be out of bounds.
  ASSERT_EQ(points.size(), 1u);
  EXPECT_EQ(points[0].level, -6);
}

// Once something is soloed, a channel or submix is heard only if it is soloed itself or is
// connected to a soloed one. Channel and submix are judged separately: with channel 1 soloed and
// submix 1 muted, the channel counts as heard while the submix does not.
TEST_F(RenderTest, SoloAndMuteTable) {
  // channel 1 -> submix 1, channel 2 -> submix 2, channel 3 direct
  SubAsn[0][0] = 1;
  SubAsn[1][1] = 1;
  struct Case {
    const char* what;
    int mute[4], solo[4];          // channels 1..3 at [1..3]
    int sub_mute[3], sub_solo[3];  // submixes 1..2 at [1..2]
    // Index 0 is padding, so that channel and submix numbers can be used directly. SubAsn above
    // differs: both of its indices count from 0.
    bool ch[4], sub[3];
  } cases[] = {
      {"nothing set", {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 1, 1, 1}, {0, 1, 1}},
      {"mute 3", {0, 0, 0, 1}, {0, 0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 1, 1, 0}, {0, 1, 1}},
      {"solo 3", {0, 0, 0, 0}, {0, 0, 0, 1}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0, 1}, {0, 0, 0}},
      {"solo 1: its submix carries it",
       {0, 0, 0, 0},
       {0, 1, 0, 0},
       {0, 0, 0},
       {0, 0, 0},
       {0, 1, 0, 0},
       {0, 1, 0}},
      {"solo submix 2: its channel is heard",
       {0, 0, 0, 0},
       {0, 0, 0, 0},
       {0, 0, 0},
       {0, 0, 1},
       {0, 0, 1, 0},
       {0, 0, 1}},
      {"mute wins over solo of the submix",
       {0, 0, 1, 0},
       {0, 0, 0, 0},
       {0, 0, 0},
       {0, 0, 1},
       {0, 0, 0, 0},
       {0, 0, 1}},
      {"own solo overrides own mute",
       {0, 0, 0, 1},
       {0, 0, 0, 1},
       {0, 0, 0},
       {0, 0, 0},
       {0, 0, 0, 1},
       {0, 0, 0}},
      {"muted submix stays silent",
       {0, 0, 0, 0},
       {0, 1, 0, 0},
       {0, 1, 0},
       {0, 0, 0},
       {0, 1, 0, 0},
       {0, 0, 0}},
      {"soloed submix and soloed direct channel",
       {0, 0, 0, 0},
       {0, 0, 0, 1},
       {0, 0, 0},
       {0, 1, 0},
       {0, 1, 0, 1},
       {0, 1, 0}},
  };
  // Each row writes both flags of all three channels and both submixes, so nothing carries over
  // from the row before.
  for (const Case& c : cases) {
    for (int i = 1; i <= 3; ++i) {
      MuteArray[i] = c.mute[i];
      SoloArray[i] = c.solo[i];
    }
    for (int k = 1; k <= 2; ++k) {
      MuteArray[SubmixSlot(k)] = c.sub_mute[k];
      SoloArray[SubmixSlot(k)] = c.sub_solo[k];
    }
    for (int i = 1; i <= 3; ++i) EXPECT_EQ(ChannelHeard(i), c.ch[i]) << c.what << ", channel " << i;
    for (int k = 1; k <= 2; ++k) EXPECT_EQ(SubmixHeard(k), c.sub[k]) << c.what << ", submix " << k;
  }
}

// The inputs are constant, so one frame shows the gain of the whole path. With all faders at 0 dB
// each side is 0.1 + 0.2 + 0.05 = 0.35; channel 2 sent to two submixes adds its 0.2 twice and
// loses the direct path, giving 0.55.
TEST_F(RenderTest, RoutingSumsThroughFadersVcasAndSubmixes) {
  WriteWav("a.wav", 1, Constant(0.1f, 4000));
  WriteWav("b.wav", 1, Constant(0.2f, 4000));
  // The samples are interleaved, so 8000 values in two channels are 4000 frames, as long as the
  // mono files.
  WriteWav("c.wav", 2, std::vector<float>(8000, 0.05f));
  Track(1, "a.wav");
  Track(2, "b.wav");
  Track(3, "c.wav");
  struct Case {
    const char* what;
    // A plain function pointer is enough because the setups capture nothing; they change only the
    // global tables.
    void (*setup)();
    float left, right;
  } cases[] = {
      {"plain sum", [] {}, 0.35f, 0.35f},
      {"channel level and two VCAs add in dB",
       [] {
         IndexActiveArray[0] = 1;
         ChanActive[TimelineCell(1, 0)] = 1;
         // -6.0206 dB is a factor of one half, since 20 * log10(0.5) = -6.0206, and +6.0206 dB
         // doubles.
         Volume[TimelineCell(1, 0)] = -6.0206f;
         // Channel 1 follows VCAs 1 and 4. Its own -6.02 dB, VCA 1's -6.02 and VCA 4's +6.02 leave
         // -6.02 dB, so 0.1 becomes 0.05.
         VcaAsn[0][0] = VcaAsn[0][3] = 1;
         ChanActive[TimelineCell(VcaSlot(1), 0)] = 1;
         Volume[TimelineCell(VcaSlot(1), 0)] = -6.0206f;
         ChanActive[TimelineCell(VcaSlot(4), 0)] = 1;
         Volume[TimelineCell(VcaSlot(4), 0)] = 6.0206f;
       },
       0.3f, 0.3f},  // 0.05 + 0.2 + 0.05
      {"two channels into a submix at -6 dB",
       [] {
         SubAsn[0][2] = SubAsn[1][2] = 1;
         ChanActive[TimelineCell(SubmixSlot(3), 0)] = 1;
         Volume[TimelineCell(SubmixSlot(3), 0)] = -6.0206f;
       },
       0.2f, 0.2f},  // (0.1 + 0.2) / 2 + 0.05
      {"a channel in two submixes is heard twice, not direct",
       [] { SubAsn[1][0] = SubAsn[1][1] = 1; }, 0.55f, 0.55f},
      {"hard-left channel, submix balanced right",
       [] {
         // The left side gets 0.1 from channel 1 and 0.05 from the stereo track; the right side
         // gets 0.2 from channel 2 and 0.05.
         Pan[1] = -100;
         SubAsn[1][0] = 1;
         Pan[SubmixSlot(1)] = 100;
       },
       0.15f, 0.25f},  // a only left; b through the submix keeps its right
      {"effects gain and master level",
       [] {
         Pfxg[2][0] = 1;
         Pfxg[2][1] = 6.0206f;
         ChanActive[TimelineCell(MASTER_SLOT, 0)] = 1;
         Volume[TimelineCell(MASTER_SLOT, 0)] = -6.0206f;
       },
       0.275f, 0.275f},  // (0.1 + 0.4 + 0.05) / 2
  };
  for (const Case& c : cases) {
    // The reset must come before the name, tracks and setup are entered, or it would wipe them; it
    // also keeps one case's routing out of the next.
    ClearInternalArrays();
    // With a pan law of 0 a centred mono track reaches both sides at full level. A 3 dB law would
    // turn 0.1 into about 0.071 and upset the sums in the table.
    PanlawStore = 0;
    DitherBits = 0;
    CopyToCell(MixName, "out");
    Track(1, "a.wav");
    Track(2, "b.wav");
    Track(3, "c.wav");
    c.setup();
    ASSERT_TRUE(Render()) << c.what;
    const Wav w = Out();
    ASSERT_EQ(w.info.frames, 4000) << c.what;
    // Frame 2000 is the middle of the file, well away from both ends.
    EXPECT_NEAR(w.At(2000, 0), c.left, 1e-4) << c.what;
    EXPECT_NEAR(w.At(2000, 1), c.right, 1e-4) << c.what;
  }
}

TEST_F(RenderTest, RampIsRenderedSampleAccurately) {
  WriteWav("a.wav", 1, Constant(0.5f, 16000));
  Track(1, "a.wav");
  Point(1, 0, 0, -144);    // silent ...
  // At 8000 Hz the ramp covers frames 4000 to 12000, 144 dB in 8000 steps or 0.018 dB a frame.
  // Near the top, at 0.5, that is about 0.001 a sample, so the smoothness bound of 0.002 leaves
  // room for rounding but not for a gain that moves in blocks: 64 frames at once would jump by
  // about 0.06.
  Point(1, 1, 0.5, 0, 1);  // ... then a 1 s linear ramp in dB from 0.5 s
  ASSERT_TRUE(Render());
  const Wav w = Out();
  ASSERT_EQ(w.info.frames, 16000);
  // Exact zero is reachable: 0.5 at -144 dB is about 3e-8, less than half a 24-bit step.
  EXPECT_EQ(w.At(3999, 0), 0.0f);
  EXPECT_NEAR(w.At(8000, 0), 0.5 * std::pow(10.0, -72.0 / 20), 1e-5);  // halfway: -72 dB
  EXPECT_NEAR(w.At(12000, 0), 0.5, 1e-4);
  // smooth: no step between neighbours along the ramp larger than the ramp's slope allows
  for (long long i = 4001; i < 12000; ++i) ASSERT_LE(std::fabs(w.At(i) - w.At(i - 1)), 0.002) << i;
}

// Lengths are seconds times 8000, and the head is silence placed before the range. In the last row
// xin and xout cut the 1 s preview to 0.25 s, so 2000 frames follow a head of 1000 and sound
// starts at frame 1000.
TEST_F(RenderTest, RangeLengthsAreExactInSamples) {
  WriteWav("a.wav", 1, Constant(0.25f, 10000));
  WriteWav("b.wav", 1, Constant(0.25f, 6000));
  Track(1, "a.wav");
  Track(2, "b.wav");
  struct Case {
    const char* what;
    int preview;
    // An xout of 0 means no end bound. The preview at 1.0 s runs from frame 8000 to 12000 while
    // the longest track stops at 10000, so its second half is silence and the length is still
    // 4000.
    float start_sec, length, xin, xout, head, tail;
    long long frames, first_sound;  // output frames; first frame with sound
  } cases[] = {
      {"whole project: the longest track", 0, 0, 0, 0, 0, 0, 0, 10000, 0},
      {"head and tail", 0, 0, 0, 0, 0, 0.5f, 0.25f, 10000 + 4000 + 2000, 4000},
      {"preview", 1, 0.25f, 0.5f, 0, 0, 0, 0, 4000, 0},
      {"preview past the end plays silence", 1, 1.0f, 0.5f, 0, 0, 0, 0, 4000, 0},
      {"xin and xout bound the range", 0, 0, 0, 0.1f, 0.6f, 0, 0, 4000, 0},
      {"xin and xout bound the preview", 1, 0.0f, 1.0f, 0.5f, 0.75f, 0.125f, 0, 2000 + 1000, 1000},
  };
  for (const Case& c : cases) {
    // All range settings are written for each row, zeros included, because the tables keep their
    // values between renders.
    PreviewOn = c.preview;
    PreviewArray[1] = c.start_sec;
    PreviewArray[3] = c.length;
    XinArray[1] = c.xin;
    XoutArray[1] = c.xout;
    HeadTailArray[0] = c.head;
    HeadTailArray[1] = c.tail;
    ASSERT_TRUE(Render()) << c.what;
    const Wav w = Out();
    EXPECT_EQ(w.info.frames, c.frames) << c.what;
    EXPECT_EQ(summary_.frames, c.frames) << c.what;
    // Skipped when sound begins at frame 0, where the check before it would read frame -1.
    if (c.first_sound > 0) {
      EXPECT_EQ(w.At(c.first_sound - 1), 0.0f) << c.what;
      EXPECT_NE(w.At(c.first_sound), 0.0f) << c.what;
    }
  }
  // A preview of no length is refused rather than rendered as an empty file.
  PreviewOn = 1;
  PreviewArray[3] = 0;
  std::string error;
  EXPECT_FALSE(Render(&error));
  EXPECT_NE(error.find("preview length"), std::string::npos) << error;
}

TEST_F(RenderTest, MonoAndWordLength) {
  WriteWav("a.wav", 1, Constant(0.3f, 800));
  Track(1, "a.wav");
  Pan[1] = 100;  // right only
  struct Case {
    int mono, bits, channels, subformat;
    float value;
  } cases[] = {
      {0, 24, 2, SF_FORMAT_PCM_24, 0.3f},
      {0, 16, 2, SF_FORMAT_PCM_16, 0.3f},
      {1, 24, 1, SF_FORMAT_PCM_24, 0.3f * 0.70710678f},  // sum at -3 dB
      {1, 16, 1, SF_FORMAT_PCM_16, 0.3f * 0.70710678f},
  };
  for (const Case& c : cases) {
    // Both settings are stored globally and read by the next Render, so each case sets the two of
    // them.
    monoOn = c.mono;
    OutbitsStore = c.bits;
    ASSERT_TRUE(Render());
    const Wav w = Out();
    EXPECT_EQ(w.info.channels, c.channels);
    EXPECT_EQ(w.info.format, SF_FORMAT_WAV | c.subformat);
    // The last channel is the right side in stereo and the only one in mono, so one expression
    // serves both. The tolerance for 16 bits is one step of that word length.
    EXPECT_NEAR(w.At(400, c.channels - 1), c.value, c.bits == 16 ? 1.0 / 32768 : 1e-6);
  }
  OutbitsStore = 20;
  std::string error;
  EXPECT_FALSE(Render(&error));
  EXPECT_NE(error.find("16 or 24"), std::string::npos) << error;
}

// The power of x in `bands` equal bands from 0 to half the rate, each as a
// share of the mean band (1 for white noise): averaged periodograms of
// blocks of 2 * bands samples (the band at 0 Hz left out, it holds the
// mean).
std::vector<double> BandShares(const std::vector<double>& x, int bands) {
  const int len = 2 * bands;
  std::vector<double> power(bands, 0.0);
  for (std::size_t b = 0; b + len <= x.size(); b += len)
    for (int k = 1; k < bands; ++k) {
      double re = 0, im = 0;
      for (int i = 0; i < len; ++i) {
        re += x[b + i] * std::cos(M_PI * k * i / bands);
        im += x[b + i] * std::sin(M_PI * k * i / bands);
      }
      power[k] += re * re + im * im;
    }
  power.erase(power.begin());
  double mean = 0;
  for (double p : power) mean += p / power.size();
  for (double& p : power) p /= mean;
  return power;
}

double Correlation(const std::vector<double>& a, const std::vector<double>& b) {
  double ab = 0, aa = 0, bb = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    ab += a[i] * b[i];
    aa += a[i] * a[i];
    bb += b[i] * b[i];
  }
  return ab / std::sqrt(aa * bb);
}

// The dither's numbers: triangular over (-1, 1) (so n bits of dither are
// TPDF of n LSB peak, the level of two uniform numbers' difference), white,
// and unrelated between the channels, the seeds (the mix and its stems)
// and the frames before 0 (a head) and after.
TEST(DitherNoise, IsTriangularOfOneLsbPeakWhiteAndUnrelatedAcrossChannelsAndSeeds) {
  constexpr int kCount = 1 << 16;
  auto stream = [](std::uint64_t seed, int channel, long long first) {
    const DitherNoise noise(seed);
    std::vector<double> x(kCount);
    for (int i = 0; i < kCount; ++i) x[i] = noise.At(DitherNoise::Index(first + i, channel));
    return x;
  };
  const std::uint64_t seed = Quantizer::DITHER_SEED;
  const std::vector<std::vector<double>> streams = {
      stream(seed, 0, -kCount / 2), stream(seed, 1, -kCount / 2), stream(seed + 1, 0, -kCount / 2),
      stream(seed + 2, 0, -kCount / 2), stream(seed, 0, kCount / 2)};
  for (std::size_t s = 0; s < streams.size(); ++s) {
    SCOPED_TRACE("stream " + std::to_string(s));
    const std::vector<double>& x = streams[s];
    double mean = 0, square = 0, peak = 0, inner = 0;
    for (double v : x) {
      mean += v / kCount;
      square += v * v / kCount;
      peak = std::max(peak, std::fabs(v));
      inner += std::fabs(v) < 0.5 ? 1.0 / kCount : 0;
    }
    EXPECT_NEAR(mean, 0, 0.01);
    EXPECT_NEAR(square, 1.0 / 6, 0.004);  // the variance of a triangle over (-1, 1)
    EXPECT_LT(peak, 1.0);
    EXPECT_GT(peak, 0.99);
    EXPECT_NEAR(inner, 0.75, 0.01);  // a triangle's, not a uniform's 0.5
    const std::vector<double> shares = BandShares(x, 32);
    for (std::size_t k = 0; k < shares.size(); ++k)
      EXPECT_NEAR(shares[k], 1.0, 0.15) << "band " << k + 1 << " of 32";
    for (std::size_t t = 0; t < s; ++t)
      EXPECT_NEAR(Correlation(x, streams[t]), 0, 0.02) << "with stream " << t;
  }
}

TEST_F(RenderTest, DitherIsTriangularOfTheGivenPeakAndClippingIsCounted) {
  WriteWav("a.wav", 1, Constant(0.0f, 8000));
  WriteWav("b.wav", 1, Constant(2.0f, 100));
  Track(1, "a.wav");
  OutbitsStore = 16;
  // silence dithered: the codes of triangular noise of n LSB peak, rounded:
  // their mean square is 1/4 LSB^2 for one bit, 3/4 for two; the two sides
  // are unrelated
  const double mean_squares[] = {0.25, 0.75};
  for (int n : {1, 2}) {
    DitherBits = n;
    ASSERT_TRUE(Render());
    Wav w = Out();
    int max_lsb = 0;
    double square = 0;
    std::vector<double> sides[2];
    for (std::size_t i = 0; i < w.data.size(); ++i) {
      const double lsb = w.data[i] * 32768.0;
      max_lsb = std::max(max_lsb, static_cast<int>(std::lround(std::fabs(lsb))));
      square += lsb * lsb / w.data.size();
      sides[i % 2].push_back(lsb);
    }
    EXPECT_EQ(max_lsb, n) << "TPDF of " << n << " LSB peak on silence";
    EXPECT_NEAR(square, mean_squares[n - 1], 0.03 * mean_squares[n - 1]) << n << " LSB";
    EXPECT_NEAR(Correlation(sides[0], sides[1]), 0, 0.04) << n << " LSB";
    for (double share : BandShares(sides[0], 16)) EXPECT_NEAR(share, 1.0, 0.25) << n << " LSB";
    EXPECT_EQ(summary_.clipped, 0);
    // the summary's peaks are of the file: the dither's, not silence's
    EXPECT_NEAR(summary_.peak_db, GainToDb(max_lsb / 32768.0), 1e-3) << n << " LSB";
    EXPECT_GE(summary_.true_peak_db, summary_.peak_db - 1e-3) << n << " LSB";
    EXPECT_NE(SummaryLine(summary_).find(n == 1 ? "peak -90.3 dBFS" : "peak -84.3 dBFS"),
              std::string::npos)
        << SummaryLine(summary_);
  }
  Track(2, "b.wav");
  ASSERT_TRUE(Render());
  EXPECT_EQ(summary_.clipped, 200);  // 100 frames, both sides
  // a mix at +6 dBFS is written held at full scale, and that is its peak
  EXPECT_NEAR(summary_.peak_db, 0, 1e-3);
  EXPECT_NE(SummaryLine(summary_).find("peak 0.0 dBFS"), std::string::npos)
      << SummaryLine(summary_);
}

// A frame's dither depends on its position alone: a render of a later
// range (with a head before it) holds, from its range's start on, the very
// codes of the whole render at the same clock times.
TEST_F(RenderTest, ARangeHoldsTheDitherOfTheWholeMixAtTheSameTimes) {
  std::vector<float> tone(8000);
  for (std::size_t i = 0; i < tone.size(); ++i)
    tone[i] = 0.25f * static_cast<float>(std::sin(2 * M_PI * 300.0 * i / kRate));
  WriteWav("a.wav", 1, tone);
  Track(1, "a.wav");
  OutbitsStore = 16;
  DitherBits = 2;
  ASSERT_TRUE(Render());
  const Wav whole = Out();
  XinArray[1] = 0.3f;         // 2400 frames in
  HeadTailArray[0] = 0.125f;  // 1000 frames of head
  ASSERT_TRUE(Render());
  const Wav part = Out();
  ASSERT_EQ(part.info.frames, 1000 + 8000 - 2400);
  long long differ = 0, noisy = 0;
  for (long long f = 0; f < 8000 - 2400; ++f)
    for (int c = 0; c < 2; ++c) {
      differ += part.At(1000 + f, c) != whole.At(2400 + f, c);
      // balance law at the centre: the tone itself on both sides
      noisy += part.At(1000 + f, c) != std::floor(tone[2400 + f] * 32768.0 + 0.5) / 32768;
    }
  EXPECT_EQ(differ, 0);
  EXPECT_GT(noisy, 1000) << "the codes are dithered";
}

TEST_F(RenderTest, QuantiserRoundsToTheNearestCodeAndCountsOnlyWhatLiesBeyondFullScale) {
  // without dither: floor(x * 2^(bits - 1) + 0.5), held to the codes there
  // are; +1.0 is written as the highest code without counting as clipped
  const float lsb16 = 1.0f / 32768;
  const std::vector<float> values = {1.0f,         1.0f + lsb16,  -1.0f, -1.0f - lsb16,
                                     0.5f * lsb16, -0.5f * lsb16, 0.25f, -0.7f * lsb16,
                                     1.5f * lsb16, 3.0f,          -3.0f};
  std::vector<float> data;
  for (int k = 0; k < 3; ++k) data.insert(data.end(), values.begin(), values.end());
  WriteWav("a.wav", 1, data);
  Track(1, "a.wav");
  for (int bits : {16, 24}) {
    OutbitsStore = bits;
    ASSERT_TRUE(Render());
    const double scale = std::ldexp(1.0, bits - 1);
    long long clipped = 0;
    std::vector<int> want;
    for (float x : data) {
      const double q = std::floor(x * scale + 0.5);
      clipped += 2 * (q > scale || q < -scale);
      want.push_back(static_cast<int>(std::clamp(q, -scale, scale - 1)) * (1 << (32 - bits)));
    }
    SF_INFO info{};
    SNDFILE* f = sf_open("out.wav", SFM_READ, &info);
    ASSERT_NE(f, nullptr);
    std::vector<int> got(data.size() * 2);
    ASSERT_EQ(sf_readf_int(f, got.data(), data.size()), static_cast<sf_count_t>(data.size()));
    sf_close(f);
    for (std::size_t i = 0; i < data.size(); ++i) {
      EXPECT_EQ(got[2 * i], want[i]) << bits << " bits, sample " << i << " (" << data[i] << ")";
      EXPECT_EQ(got[2 * i + 1], want[i]) << bits << " bits, sample " << i;
    }
    EXPECT_EQ(summary_.clipped, clipped) << bits << " bits";
  }
}

TEST(Quantizer, DitheredCodesAreThePlainLoopsCodes) {
  // The codes four at a time with the dither drawn ahead in stretches,
  // against the loop that draws each sample's number from its frame and
  // channel as it goes: the same codes and the same clip count, mono and
  // stereo, for lengths that end inside a group of four and cross the
  // stretches, at full scale and beyond, with the last sample half a code
  // below full scale (it rounds to the code above the top one and is held
  // to the top code), which the plain loop takes after the groups of four,
  // and from any first frame (the head's are before 0).
  const float lsb16 = 1.0f / 32768;
  const DitherNoise noise(77);
  for (int bits : {16, 24}) {
    for (int dither : {0, 1, 2}) {
      for (int channels : {1, 2}) {
        for (int n : {0, 1, 3, 4, 5, 255, 256, 257, 700}) {
          const long long first = n % 2 ? -1000 + n : 48000LL * 3600 * 30 + n;
          std::vector<float> in(static_cast<std::size_t>(n) * channels);
          Random fill(n + 1);
          for (float& x : in) x = static_cast<float>(fill.Next() * 2.2 - 1.1);
          for (std::size_t i = 0; i < in.size(); i += 9) in[i] = i % 2 ? 1.0f : -1.0f - lsb16;
          if (n > 0) in.back() = 1.0f - std::ldexp(1.0f, -bits);
          Quantizer q(bits, dither, channels, 77);
          std::vector<int> got(in.size());
          q.Run(in.data(), got.data(), n, first);
          const double scale = std::ldexp(1.0, bits - 1);
          long long clipped = 0;
          for (std::size_t i = 0; i < in.size(); ++i) {
            const double x = in[i] * scale;
            clipped += x + 0.5 >= scale + 1 || x + 0.5 < -scale;
            const long long frame = first + static_cast<long long>(i) / channels;
            const int channel = static_cast<int>(i) % channels;
            const double v = x + noise.At(DitherNoise::Index(frame, channel)) * dither;
            const double c = std::clamp(std::floor(v + 0.5), -scale, scale - 1);
            ASSERT_EQ(got[i], static_cast<int>(c) * (1 << (32 - bits)))
                << bits << " bits, dither " << dither << ", " << channels << " channels, length "
                << n << ", sample " << i;
          }
          EXPECT_EQ(q.Clipped(), clipped) << bits << " bits, dither " << dither << ", length " << n;
        }
      }
    }
  }
}

// Both renders run in one process from the same tables. Filter state, reverb tails or a dither
// sequence left over from the first would change the bytes of the second.
TEST_F(RenderTest, SameProjectRendersTheSameBytes) {
  std::vector<float> noise(16000);
  // A fixed seed makes the noise itself the same on each run of the test.
  Random r(3);
  for (float& v : noise) v = static_cast<float>(r.Next() - 0.5);
  WriteWav("a.wav", 1, noise);
  WriteWav("b.wav", 2, std::vector<float>(noise.begin(), noise.end()));
  Track(1, "a.wav");
  Track(2, "b.wav");
  Prev[1][0] = Ptrev[2][0] = 1;
  Pcomp[1][0] = 1;
  Pcomp[1][1] = -20;
  SubAsn[1][0] = 1;
  Plim[SubmixSlot(1)][0] = 1;
  DitherBits = 1;
  OutbitsStore = 16;
  Point(1, 0, 0, -3, 0.5f, 2);
  ASSERT_TRUE(Render());
  const std::string first = FileBytes("out.wav");
  ASSERT_TRUE(Render());
  EXPECT_EQ(FileBytes("out.wav"), first);
  // Guards the comparison above, which two empty files would also pass.
  ASSERT_GT(first.size(), 1000u);
}

TEST_F(RenderTest, LookAheadLatencyIsCompensated) {
  // the same click on two channels, one through a limiter and a Non Lin
  // Comp, one through a submix with a limiter: all arrive together
  std::vector<float> click(4000, 0.0f);
  click[1000] = 0.1f;
  WriteWav("a.wav", 1, click);
  WriteWav("b.wav", 1, click);
  WriteWav("c.wav", 1, click);
  Track(1, "a.wav");
  Track(2, "b.wav");
  Track(3, "c.wav");
  Pan[1] = -100;
  Pan[2] = 100;
  Pan[3] = 100;
  Plim[1][0] = 1;
  Pnlc[1][0] = 1;
  Pnlc[1][1] = 0;
  Pnlc[1][2] = 300;
  SubAsn[1][0] = 1;
  Plim[SubmixSlot(1)][0] = 1;
  Plim[MASTER_SLOT][0] = 1;
  ASSERT_TRUE(Render());
  const Wav w = Out();
  // Compensation must not lengthen the file or cut it short either.
  ASSERT_EQ(w.info.frames, 4000);
  // A path that is early or late by even one frame would leave its click somewhere other than
  // frame 1000, so all other frames must be silent. The left side carries channel 1 alone, 0.1;
  // the right side adds channels 2 and 3 to 0.2.
  for (int side = 0; side < 2; ++side)
    for (long long i = 0; i < 4000; ++i)
      if (i != 1000) {
        ASSERT_NEAR(w.At(i, side), 0.0f, 1e-6) << "side " << side << " frame " << i;
      }
  EXPECT_NEAR(w.At(1000, 0), 0.1f, 1e-5);
  EXPECT_NEAR(w.At(1000, 1), 0.2f, 1e-5);
}

// The track lasts 800 frames, 0.1 s, with its click on the first, so sound long after that can
// only come from the reverbs.
TEST_F(RenderTest, ReverbsRingOutIntoTheTail) {
  std::vector<float> click(800, 0.0f);
  click[0] = 0.5f;
  WriteWav("a.wav", 1, click);
  Track(1, "a.wav");
  Prev[1][0] = 1;
  Ptrev[1][0] = 1;
  HeadTailArray[1] = 2.0f;
  ASSERT_TRUE(Render());
  const Wav w = Out();
  ASSERT_EQ(w.info.frames, 800 + 16000);
  // Squares are summed so that positive and negative samples cannot cancel out.
  double energy_late = 0;
  for (long long i = 4000; i < 8000; ++i)
    energy_late += w.At(i, 0) * w.At(i, 0) + w.At(i, 1) * w.At(i, 1);
  EXPECT_GT(energy_late, 1e-6) << "the reverb still sounds 0.5 s after the track ended";
  double energy_end = 0;
  for (long long i = 16000; i < 16800; ++i) energy_end += w.At(i, 0) * w.At(i, 0);
  EXPECT_LT(energy_end, energy_late);
}

TEST_F(RenderTest, TracksResolveThroughTheWavefileDirectory) {
  ASSERT_EQ(system("mkdir -p audio mixes"), 0);
  WriteWav("audio/a.wav", 1, Constant(0.1f, 100));
  Track(1, "a.wav");
  CopyToCell(WavDirName, "audio");
  // One folder is given with a closing slash and one without; both must be joined to the file name
  // by exactly one.
  CopyToCell(MixDirName, "mixes/");
  // In the default path the leading dot, the slashes and the colon each become an underscore, so a
  // mix name cannot point out of the mix folder.
  CopyToCell(MixName, "../My Mix: take/2");
  EXPECT_EQ(TrackPath(1), "audio/a.wav");
  EXPECT_EQ(DefaultOutputPath(), "mixes/_._My Mix_ take_2.wav");
  ASSERT_TRUE(Render());
  EXPECT_EQ(ReadWav("mixes/_._My Mix_ take_2.wav").info.frames, 100);
  Track(2, (dir_ + "/audio/a.wav").c_str());
  EXPECT_EQ(TrackPath(2), dir_ + "/audio/a.wav") << "absolute paths are used as they are";
  // Dashes mark a channel without a track, which gives an empty path instead of a file called
  // "----".
  Track(3, "----");
  EXPECT_EQ(TrackPath(3), "");
}

TEST_F(RenderTest, FailuresNameTheCauseAndWriteNothing) {
  WriteWav("a.wav", 1, Constant(0.1f, 100));
  WriteWav("fast.wav", 1, Constant(0.1f, 100), 48000);
  // 400 interleaved values in four channels are 100 frames, so only the channel count sets this
  // file apart.
  WriteWav("quad.wav", 4, Constant(0.1f, 400));
  ASSERT_EQ(mkfifo("pipe.wav", 0600), 0);  // opening it must not wait for a writer
  struct Case {
    const char* what;
    const char* second_track;
    const char* expect;
  } cases[] = {
      {"missing track", "drums-missing.wav", "drums-missing.wav"},
      {"sample rates differ", "fast.wav", "fast.wav\" 48000 Hz"},
      {"too many channels", "quad.wav", "quad.wav\" has 4 channels"},
      {"named pipe", "pipe.wav", "pipe.wav\": not a regular file"},
  };
  // Taken after the inputs exist and before the first render, so a leftover output or temporary
  // file shows up as a difference.
  const auto before = Listing(".");
  for (const Case& c : cases) {
    // Channel 1 always has a good track, so the error must name the second one and not simply the
    // first it meets.
    Track(1, "a.wav");
    Track(2, c.second_track);
    std::string error;
    EXPECT_FALSE(Render(&error)) << c.what;
    EXPECT_NE(error.find(c.expect), std::string::npos) << c.what << ": " << error;
    EXPECT_EQ(Listing("."), before) << c.what;
  }
  // a muted channel's file is not needed
  MuteArray[2] = 1;
  Track(2, "drums-missing.wav");
  EXPECT_TRUE(Render());
  // The render just above succeeded with these tracks, so only the output folder can make the next
  // one fail.
  CopyToCell(MixDirName, "no-such-dir");
  std::string error;
  EXPECT_FALSE(Render(&error));
  EXPECT_NE(error.find("no-such-dir"), std::string::npos) << error;
}

TEST_F(RenderTest, ReadsAiffAndFlacTracks) {
  WriteWav("a.aiff", 1, Constant(0.25f, 500), kRate, SF_FORMAT_AIFF | SF_FORMAT_PCM_24);
  WriteWav("b.flac", 1, Constant(0.125f, 500), kRate, SF_FORMAT_FLAC | SF_FORMAT_PCM_16);
  Track(1, "a.aiff");
  Track(2, "b.flac");
  ASSERT_TRUE(Render());
  // Both tracks are centred at full level, so 0.25 + 0.125 = 0.375.
  EXPECT_NEAR(Out().At(250, 0), 0.375f, 1e-4);
}

// The exit status is 0 for success, 2 for a command line that is not accepted, such as zero for
// -j, and 1 when the command is valid but the work fails.
TEST_F(RenderTest, CommandLine) {
  std::string out;
  EXPECT_EQ(RunEngine("--help", out), 0);
  EXPECT_NE(out.find("--directory"), std::string::npos);
  EXPECT_EQ(RunEngine("--version", out), 0);
  EXPECT_NE(out.find("sonbus"), std::string::npos);
  EXPECT_EQ(RunEngine("--bogus", out), 2);
  EXPECT_EQ(RunEngine("-j 0", out), 2);
  EXPECT_EQ(RunEngine("", out), 1) << "no project here";
  EXPECT_NE(out.find("faders.txt"), std::string::npos) << out;
  EXPECT_EQ(RunEngine("-C /no/such/folder", out), 1);
  EXPECT_NE(out.find("/no/such/folder"), std::string::npos) << out;
}

}  // namespace
}  // namespace sonbus

namespace sonbus {
namespace {

TEST_F(RenderTest, PcmWavTracksDecodeExactlyFromAnyStart) {
  // 16- and 24-bit WAV are decoded by the engine itself: the same values as
  // libsndfile gives, from the range start on, mono and stereo
  std::vector<float> ramp(2 * 3000);
  // The sawtooth repeats after 977 samples, which does not divide the 1000-frame offset used
  // below, so decoding from the wrong start or swapping sides gives other values. It stays within
  // 0.4 of zero, so two tracks added together cannot clip.
  for (std::size_t i = 0; i < ramp.size(); ++i)
    ramp[i] = static_cast<float>((i % 977) / 977.0 - 0.5) * 0.8f;
  WriteWav("s24.wav", 2, ramp, kRate, SF_FORMAT_WAV | SF_FORMAT_PCM_24);
  WriteWav("m16.wav", 1, std::vector<float>(ramp.begin(), ramp.begin() + 3000), kRate,
           SF_FORMAT_WAV | SF_FORMAT_PCM_16);
  // The expected values are read back from the files, so rounding to 16 or 24 bits when they were
  // written is already included and only the output's own rounding remains.
  const Wav s24 = ReadWav("s24.wav"), m16 = ReadWav("m16.wav");
  Track(1, "s24.wav");
  Track(2, "m16.wav");
  Pan[2] = -100;         // the mono track on the left only
  XinArray[1] = 0.125f;  // from frame 1000
  ASSERT_TRUE(Render());
  const Wav w = Out();
  // 3000 frames less the 1000 skipped by xin.
  ASSERT_EQ(w.info.frames, 2000);
  for (long long i = 0; i < 2000; ++i) {
    // The tolerance is under two 24-bit steps; a decoding error of one 16-bit step, about 3e-5,
    // would fail.
    ASSERT_NEAR(w.At(i, 0), s24.At(1000 + i, 0) + m16.At(1000 + i), 2e-7) << i;
    ASSERT_NEAR(w.At(i, 1), s24.At(1000 + i, 1), 2e-7) << i;
  }
}

}  // namespace
}  // namespace sonbus
