// Defaults of the project tables and the text cell rule.
#include "model/model.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Checks the values that ClearInternalArrays leaves in the global project tables, and the slot
// arithmetic and text cell helpers used with them. The fixture fills the globals with other values
// and runs the reset before each of its tests, so those test bodies just read. The last two tests
// need no fixture. What they write to CueNameBuffer and NameBuffer cannot upset a later fixture
// test, because SetUp overwrites those cells first.
class ModelDefaults : public ::testing::Test {
 protected:
  void SetUp() override {
    // Dirty everything first so the test proves the reset, not the
    // zero-initialised globals.
    for (int i = 0; i < TIMELINE_SIZE; ++i) {
      Volume[i] = 7;
      Ramp[i] = 7;
      Shape[i] = 7;
      Offset[i] = 7;
      ChanActive[i] = 1;
    }
    for (int i = 0; i < NUM_INDICES; ++i) {
      IndexMin[i] = IndexSec[i] = IndexMsec[i] = 7;
      IndexActiveArray[i] = 1;
      std::strcpy(CueNameBuffer[i], "cue");
    }
    for (int s = 0; s < NUM_SLOTS; ++s) {
      Pan[s] = 7;
      SoloArray[s] = MuteArray[s] = 1;
      std::strcpy(NameBuffer[s], "x");
      for (int e = 0; e < EFFECT_ROW; ++e) {
        Pcomp[s][e] = Prms[s][e] = Pnlc[s][e] = Plim[s][e] = 9;
        Plshelf[s][e] = Pband1[s][e] = Pband2[s][e] = Phshelf[s][e] = 9;
        Php[s][e] = Pfxg[s][e] = Prev[s][e] = Ptrev[s][e] = 9;
      }
    }
    // The first dimension has one row more than NUM_CHANNELS, so the loop has to reach index
    // NUM_CHANNELS itself.
    for (int c = 0; c < NUM_CHANNELS + 1; ++c)
      for (int k = 0; k < NUM_GROUPS; ++k) SubAsn[c][k] = VcaAsn[c][k] = 1;
    for (int k = 0; k < NUM_GROUPS; ++k) SubOn[k] = VcaOn[k] = 1;
    std::strcpy(MixName, "old");
    std::strcpy(Path, "/p");
    std::strcpy(WavDirName, "/w");
    std::strcpy(MixDirName, "/m");
    std::strcpy(LaunchCommand, "l");
    std::strcpy(DeviceName, "hw");
    PreviewOn = monoOn = PlayMode = 1;
    OutbitsStore = 16;
    PanlawStore = 6;
    // Zero is the dirty value here and for Prev_width, since their defaults are 1 and 50.
    DitherBits = 0;
    Prev_width = 0;
    CNL = 50;
    // These two and tbuffer are set to prove the opposite: the reset must leave them as they are.
    color = 12;
    BrowseNumber = 4;
    std::strcpy(tbuffer, "last report");
    // Has to come after all the writes above, or the tests would read the dirt instead of the
    // defaults.
    ClearInternalArrays();
  }
  void TearDown() override {
    // The reset does not touch these two, so without this the values from SetUp would leak into
    // later tests of the same process.
    color = 97;
    BrowseNumber = 1;
  }
};

TEST_F(ModelDefaults, TimelineAndIndexTables) {
  for (int i = 0; i < TIMELINE_SIZE; ++i) {
    ASSERT_EQ(Volume[i], 0.0f) << i;
    ASSERT_EQ(Ramp[i], 0.0f) << i;
    ASSERT_EQ(Shape[i], 1.0f) << i;
    ASSERT_EQ(Offset[i], 0.0f) << i;
    ASSERT_EQ(ChanActive[i], 0) << i;
  }
  for (int i = 0; i < NUM_INDICES; ++i) {
    // Index 0 stays active after a reset; the others are off.
    ASSERT_EQ(IndexActiveArray[i], i == 0 ? 1 : 0) << i;
    // One sum covers three fields: a field the reset missed would still hold 7 and show up in it.
    ASSERT_EQ(IndexMin[i] + IndexSec[i] + IndexMsec[i], 0.0f) << i;
    ASSERT_STREQ(CueNameBuffer[i], "") << i;
  }
}

TEST_F(ModelDefaults, SlotTablesAndNames) {
  for (int s = 0; s < NUM_SLOTS; ++s) {
    EXPECT_EQ(Pan[s], 0.0f);
    EXPECT_EQ(SoloArray[s], 0);
    EXPECT_EQ(MuteArray[s], 0);
    // Stays empty for slots 1 to 127, which have no default name. Slot 130 gives "Submix 3" and
    // slot 137 gives "VCA 2".
    std::string expected;
    if (s == 0)
      expected = "Master";
    else if (s >= 128 && s <= 135)
      expected = "Submix " + std::to_string(s - 127);
    else if (s >= 136)
      expected = "VCA " + std::to_string(s - 135);
    EXPECT_EQ(NameBuffer[s], expected) << "slot " << s;
  }
}

TEST_F(ModelDefaults, EffectBlocks) {
  struct Row {
    const char* name;
    // Points to whole rows, so tables of the same row length fit in one list.
    float (*block)[EFFECT_ROW];
    // The last element checked, not a count: 4 means elements 0 to 4. Later elements of the row
    // are not compared.
    int n;
    // Has room for n up to 4; a larger n needs a longer array.
    float values[5];
  };
  const Row rows[] = {
      {"Pcomp", Pcomp, 4, {0, 0, 10, 100, 1.5f}},
      {"Prms", Prms, 4, {0, 0, 10, 100, 1.5f}},
      {"Pnlc", Pnlc, 3, {0, 0, 300, 2}},
      {"Plim", Plim, 1, {0, 0}},
      {"Plshelf", Plshelf, 3, {0, 500, 0, 1}},
      {"Pband1", Pband1, 3, {0, 500, 0, 1}},
      {"Pband2", Pband2, 3, {0, 2500, 0, 1}},
      {"Phshelf", Phshelf, 3, {0, 8000, 0, 1}},
      {"Php", Php, 1, {0, 100}},
      {"Pfxg", Pfxg, 1, {0, 0}},
      {"Prev", Prev, 1, {0, 0}},
      {"Ptrev", Ptrev, 1, {0, 0}},
  };
  for (const Row& r : rows)
    for (int s = 0; s < NUM_SLOTS; ++s)
      for (int e = 0; e <= r.n; ++e)
        ASSERT_EQ(r.block[s][e], r.values[e]) << r.name << " slot " << s << " element " << e;
}

TEST_F(ModelDefaults, ReverbRoutingAndSettings) {
  EXPECT_EQ(Prtn[0], 0);
  EXPECT_EQ(Prtn[1], 150);
  EXPECT_EQ(Ptrtn[0], 0);
  EXPECT_EQ(Ptrtn[1], 150);
  EXPECT_EQ(Ptrtn[2], 5);
  EXPECT_EQ(Prhp[0], 0);
  EXPECT_EQ(Prhp[1], 150);
  EXPECT_EQ(Prlp[0], 0);
  EXPECT_EQ(Prlp[1], 7000);
  EXPECT_EQ(Prev_width, 50);
  EXPECT_EQ(Prev_position[0], 37);
  EXPECT_EQ(Prev_position[1], 39);
  EXPECT_EQ(Prev_position[2], 43);
  for (int c = 0; c < NUM_CHANNELS + 1; ++c)
    for (int k = 0; k < NUM_GROUPS; ++k) {
      ASSERT_EQ(SubAsn[c][k], 0);
      ASSERT_EQ(VcaAsn[c][k], 0);
    }
  for (int k = 0; k < NUM_GROUPS; ++k) {
    EXPECT_EQ(SubOn[k], 0);
    EXPECT_EQ(VcaOn[k], 0);
  }
  EXPECT_STREQ(MixName, "mixFilename");
  EXPECT_STREQ(Path, "");
  EXPECT_STREQ(WavDirName, "");
  EXPECT_STREQ(MixDirName, "");
  EXPECT_STREQ(LaunchCommand, "");
  EXPECT_STREQ(DeviceName, "default");
  EXPECT_EQ(PreviewOn, 0);
  for (float v : PreviewArray) EXPECT_EQ(v, 0);
  for (float v : XinArray) EXPECT_EQ(v, 0);
  for (float v : XoutArray) EXPECT_EQ(v, 0);
  for (float v : HeadTailArray) EXPECT_EQ(v, 0);
  EXPECT_EQ(OutbitsStore, 24);
  EXPECT_EQ(PanlawStore, 3.0f);
  EXPECT_EQ(DitherBits, 1);
  EXPECT_EQ(monoOn, 0);
  EXPECT_EQ(PlayMode, 0);
  EXPECT_EQ(CNL, 1);
}

TEST_F(ModelDefaults, StartValuesKeptByTheReset) {
  EXPECT_EQ(color, 12);
  EXPECT_EQ(BrowseNumber, 4);
  EXPECT_STREQ(tbuffer, "last report");
}

TEST(SlotArithmetic, SlotsAndCells) {
  // Submix and VCA numbers start at 1, and the VCA slots follow directly on the submix slots: 127
  // + 3 is 130, 135 + 1 is 136.
  EXPECT_EQ(SubmixSlot(3), 130);
  EXPECT_EQ(SubmixSlot(8), 135);
  EXPECT_EQ(VcaSlot(1), 136);
  EXPECT_EQ(VcaSlot(8), 143);
  // VCA 2 at shown time index 5.
  EXPECT_EQ(TimelineCell(VcaSlot(2), 5 - 1), 137 * 512 + 4);
  // The last slot at its last time index is the last cell: 143 * 512 + 511 = 73727.
  EXPECT_EQ(TimelineCell(143, 511), TIMELINE_SIZE - 1);
}

// The string constructor repeats just a single char, and a UTF-8 character may take several.
std::string Repeat(const std::string& piece, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += piece;
  return out;
}

TEST(TextCells, CutToCellAndLineBreaksBlanked) {
  struct Case {
    std::string in;
    std::string expected;
  };
  // A cue cell keeps 63 bytes of text and the terminator. 62 + 2 bytes would end one byte too far,
  // so the whole "ä" goes, while 61 + 2 fits exactly. Forty "ä" are 80 bytes, of which 31 whole
  // ones, 62 bytes, remain.
  const Case cases[] = {
      {std::string(70, 'c'), std::string(63, 'c')},
      {std::string(63, 'd'), std::string(63, 'd')},
      {"", ""},
      {"a\nb\rc", "a b c"},
      {"50% wet", "50% wet"},
      // A cut never splits a UTF-8 character: "ä" is 2 bytes, "€" 3, "🎹" 4.
      {std::string(62, 'u') + "\xC3\xA4", std::string(62, 'u')},
      {std::string(61, 'u') + "\xC3\xA4x", std::string(61, 'u') + "\xC3\xA4"},
      {std::string(61, 'u') + "\xE2\x82\xAC", std::string(61, 'u')},
      {std::string(62, 'u') + "\xE2\x82\xAC", std::string(62, 'u')},
      {std::string(60, 'u') + "\xE2\x82\xAC", std::string(60, 'u') + "\xE2\x82\xAC"},
      {std::string(60, 'u') + "\xF0\x9F\x8E\xB9", std::string(60, 'u')},
      {Repeat("\xC3\xA4", 40), Repeat("\xC3\xA4", 31)},
  };
  for (const Case& c : cases) {
    char cell[CUE_CELL];
    // The filler exposes a missing terminator: the empty case would otherwise read back as a run
    // of z.
    std::memset(cell, 'z', sizeof cell);
    CopyToCell(cell, c.in.c_str());
    EXPECT_EQ(std::string(cell), c.expected) << c.in;
  }
  char cue[CUE_CELL];
  CopyToCell(CueNameBuffer[3], std::string(70, 'q').c_str());
  std::strcpy(cue, CueNameBuffer[3]);
  EXPECT_EQ(std::strlen(cue), 63u);
  // No size is passed, so the limit comes from the cell's own type: a name cell keeps 127 bytes
  // where a cue cell keeps 63.
  CopyToCell(NameBuffer[5], std::string(200, 'n').c_str());
  EXPECT_EQ(std::strlen(NameBuffer[5]), 127u);
}

}  // namespace
