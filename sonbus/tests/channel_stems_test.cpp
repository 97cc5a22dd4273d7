// Stems per channel: one file per heard channel, post-fader (what it sends
// on to its submixes or the master, after its fader and pan) or pre-fader
// (what leaves its effects). Post-fader stems sum to the master's input,
// through submixes that only delay; every stem keeps the mix's frame count
// and format, and all are written or none.
#include <cmath>
#include <set>

#include "dsp/dsp.h"
#include "render_fixture.h"

namespace sonbus {
namespace {

// A mono channel with a look-ahead limiter, automated and panned; a stereo
// one through a submix whose look-ahead limiter never acts but delays it;
// a constant mono channel, faded to -6 dB and panned right, to the master.
class ChannelStemsTest : public RenderTest {
 protected:
  void SetUp() override {
    RenderTest::SetUp();
    Random r(11);
    std::vector<float> noise(kRate * 2), stereo(kRate * 4);
    for (float& v : noise) v = static_cast<float>(r.Next() - 0.5) * 0.4f;
    for (float& v : stereo) v = static_cast<float>(r.Next() - 0.5) * 0.2f;
    WriteWav("a.wav", 1, noise);
    WriteWav("b.wav", 2, stereo);
    WriteWav("c.wav", 1, Constant(0.1f, kRate));
    Track(1, "a.wav");
    Track(2, "b.wav");
    Track(3, "c.wav");
    Plim[1][0] = 1;
    Plim[1][1] = -12;
    Point(1, 0, 0.5, -3, 0.5f);
    Pan[1] = -30;
    CopyToCell(NameBuffer[SubmixSlot(1)], "Drums");
    SubAsn[1][0] = 1;
    Plim[SubmixSlot(1)][0] = 1;
    Plim[SubmixSlot(1)][1] = 0;
    Point(3, 0, 0, -6);
    Pan[3] = 50;
    HeadTailArray[0] = 0.1f;
    HeadTailArray[1] = 0.5f;
    StemsOn = 1;
    StemSource = STEMS_POST_FADER;
  }
  const std::vector<std::string> kStems = {"out - 01 a.wav", "out - 02 b.wav", "out - 03 c.wav"};
};

TEST_F(ChannelStemsTest, PostFaderStemsSumToTheMastersInput) {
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
    SCOPED_TRACE(c.name);
    c.set();
    ASSERT_TRUE(Render());
    const Wav mix = Out();
    ASSERT_GT(mix.info.frames, kRate * 2);
    ASSERT_EQ(summary_.stems.size(), kStems.size());
    std::vector<double> sum(mix.data.size(), 0.0);
    for (std::size_t k = 0; k < kStems.size(); ++k) {
      EXPECT_EQ(summary_.stems[k].path, kStems[k]);
      const Wav s = ReadWav(kStems[k]);
      ASSERT_EQ(s.info.frames, mix.info.frames) << kStems[k];
      ASSERT_EQ(s.info.channels, mix.info.channels) << kStems[k];
      ASSERT_EQ(s.info.format, mix.info.format) << kStems[k];
      for (std::size_t i = 0; i < sum.size(); ++i) sum[i] += s.data[i];
    }
    double worst = 0, loudest = 0;
    for (std::size_t i = 0; i < sum.size(); ++i) {
      worst = std::max(worst, std::fabs(sum[i] - mix.data[i]));
      loudest = std::max(loudest, std::fabs(static_cast<double>(mix.data[i])));
    }
    EXPECT_LT(GainToDb(worst), -100);
    EXPECT_GT(loudest, 0.05);
    LoudnessOn = 0;
    monoOn = 0;
    Plim[MASTER_SLOT][0] = 0;
  }
}

// Pre-fader: what leaves the channel's effects, a mono track on both
// sides, before its fader of -6 dB and its pan; the post-fader stem is
// that times the fader and the pan law's gains.
TEST_F(ChannelStemsTest, PreFaderStemsAreTheChannelBeforeItsFader) {
  StemSource = STEMS_PRE_FADER;
  ASSERT_TRUE(Render());
  const Wav pre = ReadWav("out - 03 c.wav");
  ASSERT_EQ(pre.info.frames, Out().info.frames);
  const long long head = kRate / 10;
  for (long long f : {head + 10, head + kRate / 2, head + kRate - 1}) {
    EXPECT_NEAR(pre.At(f, 0), 0.1, 1e-6) << f;
    EXPECT_NEAR(pre.At(f, 1), 0.1, 1e-6) << f;
  }
  EXPECT_EQ(pre.At(head - 1, 0), 0.0f) << "the head is silent";
  EXPECT_EQ(pre.At(head + kRate + 10, 0), 0.0f) << "after the track's end";
  StemSource = STEMS_POST_FADER;
  ASSERT_TRUE(Render());
  const Wav post = ReadWav("out - 03 c.wav");
  float gl = 0, gr = 0;
  PanGains(Pan[3], PanlawStore, gl, gr);
  EXPECT_NEAR(post.At(head + kRate / 2, 0), 0.1 * DbToGain(-6) * gl, 1e-6);
  EXPECT_NEAR(post.At(head + kRate / 2, 1), 0.1 * DbToGain(-6) * gr, 1e-6);
}

// A stem that cannot be written leaves no file at all, the mix's neither;
// a muted channel has no stem, nor one that feeds only a muted submix.
TEST_F(ChannelStemsTest, AllOrNothingAndOnlyHeardChannels) {
  const std::set<std::string> before = Listing(".");
  RenderOptions o;
  o.block = 1000;
  o.failing_stem = 1;
  std::string error;
  EXPECT_FALSE(RenderMix(o, summary_, error));
  EXPECT_NE(error.find("out - 02 b.wav"), std::string::npos) << error;
  EXPECT_EQ(Listing("."), before);
  MuteArray[2] = 1;
  ASSERT_TRUE(Render());
  ASSERT_EQ(summary_.stems.size(), 2u);
  EXPECT_EQ(summary_.stems[1].path, "out - 03 c.wav");
  EXPECT_EQ(Listing(".").size(), before.size() + 3);
  MuteArray[2] = 0;
  MuteArray[SubmixSlot(1)] = 1;
  ASSERT_TRUE(Render());
  ASSERT_EQ(summary_.stems.size(), 2u);
  EXPECT_EQ(summary_.stems[0].path, "out - 01 a.wav");
  EXPECT_EQ(summary_.stems[1].path, "out - 03 c.wav");
  EXPECT_FALSE(FileExists("out - 02 b.wav"));
}

}  // namespace
}  // namespace sonbus
