// The mix's rules that the engine mixes by and the editor shows: who is
// heard (mute, solo-in-place, submixes) and the stretch of time a mix
// renders (the tracks' length, preview, Xin and Xout, head and tail).
#include "model/mix_rules.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "model/model.h"
#include "support/test_support.h"

namespace {

using MixRules = ProjectTest;

// One-letter names keep the table below readable as rows. H also fills index 0, which no loop
// checks.
constexpr Hearing H = Hearing::Heard, M = Hearing::Muted, S = Hearing::NotHeardSolo;

TEST_F(MixRules, HearingFollowsMuteSoloAndSubmixes) {
  // Channels 1..3 (channel 2 feeds submix 1, channel 3 submixes 1 and 2),
  // submixes 1 and 2.
  struct Case {
    // Arrays are indexed by channel or submix number from 1, so the first value of each is a
    // placeholder. Short initializers such as {0, 1} leave the remaining flags zero.
    const char* what;
    int mute[4], solo[4], sub_mute[3], sub_solo[3];
    Hearing ch[4], sub[3];
    // Differs from ch where only submix mutes silence a channel: with both submixes muted, channel
    // 3 is Muted yet read.
    bool read[4];  // what the engine reads: ChannelHeard
  };
  // A channel's own solo beats its own mute, but a submix's does not. In the last case submix 1 is
  // muted and soloed: it stays Muted, channel 1 feeds no soloed submix and is NotHeardSolo, and
  // channel 3 is Muted because its other submix is not soloed.
  const Case cases[] = {
      // what, mute, solo, submix mute, submix solo, hearing, submix
      // hearing, read
      {"nothing muted or soloed", {}, {}, {}, {}, {H, H, H, H}, {H, H, H}, {0, 1, 1, 1}},
      {"a muted channel", {0, 1, 0, 0}, {}, {}, {}, {H, M, H, H}, {H, H, H}, {0, 0, 1, 1}},
      {"a solo elsewhere", {}, {0, 1, 0, 0}, {}, {}, {H, H, S, S}, {H, S, S}, {0, 1, 0, 0}},
      {"own solo over own mute", {0, 1}, {0, 1}, {}, {}, {H, H, S, S}, {H, S, S}, {0, 1, 0, 0}},
      {"mute over a solo elsewhere",
       {0, 0, 1},
       {0, 1},
       {},
       {},
       {H, H, M, S},
       {H, S, S},
       {0, 1, 0, 0}},
      {"a channel in a muted submix", {}, {}, {0, 1, 0}, {}, {H, H, M, H}, {H, M, H}, {0, 1, 1, 1}},
      {"in two submixes, one muted", {}, {}, {0, 0, 1}, {}, {H, H, H, H}, {H, H, M}, {0, 1, 1, 1}},
      {"in two muted submixes", {}, {}, {0, 1, 1}, {}, {H, H, M, M}, {H, M, M}, {0, 1, 1, 1}},
      {"a soloed submix", {}, {}, {}, {0, 1, 0}, {H, S, H, H}, {H, H, S}, {0, 0, 1, 1}},
      {"a soloed channel in a submix",
       {},
       {0, 0, 1},
       {},
       {},
       {H, S, H, S},
       {H, H, S},
       {0, 0, 1, 0}},
      {"a soloed submix that is muted",
       {},
       {},
       {0, 1},
       {0, 1},
       {H, S, M, M},
       {H, M, S},
       {0, 0, 1, 1}},
  };
  for (const Case& c : cases) {
    // SubAsn counts channels and submixes from 0, while the mute and solo arrays take the channel
    // number itself, hence [1][0] for channel 2 into submix 1.
    SubAsn[1][0] = 1;                 // channel 2 -> submix 1
    SubAsn[2][0] = SubAsn[2][1] = 1;  // channel 3 -> submixes 1 and 2
    for (int i = 1; i <= 3; ++i) {
      MuteArray[i] = c.mute[i];
      SoloArray[i] = c.solo[i];
    }
    for (int k = 1; k <= 2; ++k) {
      // Submixes share the arrays with the channels, at their own slots. Every case writes all the
      // flags it checks, zeros included, so no case inherits the one before.
      MuteArray[SubmixSlot(k)] = c.sub_mute[k];
      SoloArray[SubmixSlot(k)] = c.sub_solo[k];
    }
    for (int i = 1; i <= 3; ++i) {
      EXPECT_EQ(SlotHearing(i), c.ch[i]) << c.what << ", channel " << i;
      // A channel whose submixes are all muted is still read: its
      // reverb sends are heard.
      EXPECT_EQ(ChannelHeard(i), c.read[i]) << c.what << ", channel " << i;
    }
    for (int k = 1; k <= 2; ++k) {
      EXPECT_EQ(SlotHearing(SubmixSlot(k)), c.sub[k]) << c.what << ", submix " << k;
      // For a submix the two answers must agree; only channels can be muted to the listener and
      // still be read.
      EXPECT_EQ(SubmixHeard(k), c.sub[k] == H) << c.what << ", submix " << k;
    }
  }
}

TEST_F(MixRules, TheMasterAndTheVcasAreAlwaysHeard) {
  MuteArray[MASTER_SLOT] = 1;
  MuteArray[VcaSlot(1)] = 1;
  // A solo on a channel would turn other slots into NotHeardSolo. VCA 8 has no mute set, so it
  // tests the solo alone.
  SoloArray[5] = 1;
  EXPECT_EQ(SlotHearing(MASTER_SLOT), Hearing::Heard);
  EXPECT_EQ(SlotHearing(VcaSlot(1)), Hearing::Heard);
  EXPECT_EQ(SlotHearing(VcaSlot(8)), Hearing::Heard);
  EXPECT_STREQ(HearingText(Hearing::Heard), "");
  EXPECT_STREQ(HearingText(Hearing::Muted), "muted");
  EXPECT_STREQ(HearingText(Hearing::NotHeardSolo), "not heard (solo)");
}

TEST_F(MixRules, TheTracksReadAreTheHeardOnesWithAFile) {
  std::strcpy(NameBuffer[1], "a.wav");
  // This name stands for a slot without a file, so channel 2 is left out although nothing mutes
  // it.
  std::strcpy(NameBuffer[2], "----");
  std::strcpy(NameBuffer[3], "c.wav");
  std::strcpy(NameBuffer[4], "d.wav");
  MuteArray[3] = 1;
  EXPECT_EQ(HeardTrackChannels(), (std::vector<int>{1, 4}));
  SoloArray[3] = 1;  // its own solo overrides its mute, and silences the others
  EXPECT_EQ(HeardTrackChannels(), (std::vector<int>{3}));
}

// Fills the minutes, seconds and milliseconds of a clock setting such as XinArray.
void SetClock(float* t, float min, float sec, float msec) {
  t[0] = min;
  t[1] = sec;
  t[2] = msec;
}

TEST_F(MixRules, TheRangeIsTheTracksLengthBoundedByTheSettings) {
  // At 1000 frames a second a frame is a millisecond, so Xin {0, 2, 500} gives frame 2500.
  const double fs = 1000;
  struct Case {
    const char* what;
    int preview;
    // The preview is a start clock followed by a length in seconds: {0, 5, 0, 3} runs from 5000 to
    // 8000. Head and tail are plain seconds.
    float preview_at[4], xin[3], xout[3], head_tail[2];
    long long start, end, head, tail;
  };
  // An all-zero Xout sets no end. Xout at one minute is cut to the tracks' 20000 frames, but a
  // preview from 18 s for 10 s runs on to 28000. With both Xin and preview, the later start wins.
  const Case cases[] = {
      {"the tracks' length", 0, {}, {}, {}, {}, 0, 20000, 0, 0},
      {"with head and tail", 0, {}, {}, {}, {1.5f, 2}, 0, 20000, 1500, 2000},
      {"preview", 1, {0, 5, 0, 3}, {}, {}, {}, 5000, 8000, 0, 0},
      {"preview past the end of the tracks", 1, {0, 18, 0, 10}, {}, {}, {}, 18000, 28000, 0, 0},
      {"Xin and Xout", 0, {}, {0, 2, 500}, {0, 12, 0}, {}, 2500, 12000, 0, 0},
      {"Xout past the tracks", 0, {}, {}, {1, 0, 0}, {}, 0, 20000, 0, 0},
      {"Xin within the preview", 1, {0, 5, 0, 3}, {0, 6, 0}, {}, {}, 6000, 8000, 0, 0},
  };
  for (const Case& c : cases) {
    PreviewOn = c.preview;
    // Each copy takes the size of the global array, so the case's field must be just as large.
    // Zero fields also clear the previous case's settings.
    std::memcpy(PreviewArray, c.preview_at, sizeof PreviewArray);
    std::memcpy(XinArray, c.xin, sizeof XinArray);
    std::memcpy(XoutArray, c.xout, sizeof XoutArray);
    std::memcpy(HeadTailArray, c.head_tail, sizeof HeadTailArray);
    MixRange r;
    std::string error;
    ASSERT_TRUE(ComputeMixRange(20000, fs, r, error)) << c.what << ": " << error;
    EXPECT_EQ(r.longest, 20000) << c.what;
    EXPECT_EQ(r.start, c.start) << c.what;
    EXPECT_EQ(r.end, c.end) << c.what;
    EXPECT_EQ(r.head, c.head) << c.what;
    EXPECT_EQ(r.tail, c.tail) << c.what;
  }
}

TEST_F(MixRules, ARangeWithNothingInItIsRefusedWithItsReason) {
  const double fs = 1000;
  MixRange r;
  std::string error;
  PreviewOn = 1;
  PreviewArray[3] = 0;
  EXPECT_FALSE(ComputeMixRange(20000, fs, r, error));
  EXPECT_EQ(error, "preview mode is on but the preview length is 0 s");
  // The settings persist between the steps of this test, so preview goes off before the Xin
  // refusal can be reached.
  PreviewOn = 0;
  SetClock(XinArray, 0, 25, 0);
  EXPECT_FALSE(ComputeMixRange(20000, fs, r, error));
  EXPECT_NE(error.find("after every track has ended (the longest ends at 20.000 s)"),
            std::string::npos)
      << error;
  // Xin moves back inside the 20 s of tracks; left at 25 s it would still be refused for starting
  // after their end.
  SetClock(XinArray, 0, 10, 0);
  SetClock(XoutArray, 0, 5, 0);
  EXPECT_FALSE(ComputeMixRange(20000, fs, r, error));
  EXPECT_EQ(error, "nothing to render: the range 10.000 s .. 5.000 s is empty");
  EXPECT_FALSE(ComputeMixRange(0, fs, r, error));  // no track at all
}

// Negative times and NaN give 0, and huge ones stop at 10^15 frames. The bounds matter because
// converting NaN or an out-of-range double to an integer is undefined in C++: 1e30 s at 48000
// would be 4.8e34 frames, far beyond a long long.
TEST_F(MixRules, SecondsBecomeFramesHeldInRange) {
  EXPECT_EQ(SecondsToFrames(1.5, 48000), 72000);
  EXPECT_EQ(SecondsToFrames(0, 48000), 0);
  EXPECT_EQ(SecondsToFrames(-3, 48000), 0);
  EXPECT_EQ(SecondsToFrames(0.0 / 0.0, 48000), 0);  // NaN
  EXPECT_EQ(SecondsToFrames(1e30, 48000), 1000000000000000LL);
}

}  // namespace
