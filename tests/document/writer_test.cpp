// The mix document writer against golden documents: every line form, order,
// blank line and number format that the engine reads byte for byte.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "document/document.h"
#include "model/effect_params.h"
#include "model/model.h"
#include "support/sample_projects.h"
#include "support/test_support.h"

namespace {

std::string Fixture(const std::string& name) {
  const std::string path = std::string(FADERWERK_FIXTURES) + "/document/" + name;
  EXPECT_TRUE(FileExists(path)) << path;
  return ReadFileText(path);
}

void SetRow(float (*block)[EFFECT_ROW], int slot, std::initializer_list<float> values) {
  int i = 0;
  for (float v : values) block[slot][i++] = v;
}

float (*const kAllBlocks[])[EFFECT_ROW] = {Php,    Pcomp,   Prms,    Pnlc, Plim,  Pband1,
                                           Pband2, Phshelf, Plshelf, Prev, Ptrev, Pfxg};

void SwitchAllOn(int slot) {
  for (auto block : kAllBlocks) block[slot][0] = 1.0f;
}

void NoChange() {}

// Every line form: routing with an empty list, effects of a channel, a
// submix and the master, reverb lines, rounded pans, a timeline with gaps,
// cue names, point extras and the submix state; plus values that must not
// be written.
void LineForms() {
  SubOn[0] = 1;
  CopyToCell(NameBuffer[SubmixSlot(1)], "Drums");
  SubAsn[11][0] = SubAsn[2][0] = SubAsn[3][0] = 1;
  SubOn[1] = 1;  // in use, nothing routed
  VcaOn[2] = 1;
  VcaAsn[39][2] = 1;
  VcaAsn[1][2] = 1;

  SwitchAllOn(1);
  Prev[1][1] = -6;
  Ptrev[1][1] = -9;
  SetRow(Pcomp, 5, {1, -12, 10, 200, 2});
  SwitchAllOn(SubmixSlot(2));
  SetRow(Pcomp, SubmixSlot(2), {1, -12, 10, 200, 2});
  Prev[SubmixSlot(2)][1] = -6;
  Ptrev[SubmixSlot(2)][1] = -9;
  SwitchAllOn(MASTER_SLOT);
  Pfxg[0][1] = 1.5f;
  Prev[0][1] = -4;
  Ptrev[0][1] = -8;
  Pcomp[VcaSlot(1)][0] = 1;  // VCAs have no effects
  Pcomp[9][0] = 0.5f;        // only exactly 1.0 is on

  Prtn[0] = -3;
  Prtn[1] = 200;
  Ptrtn[0] = -2;
  Ptrtn[1] = 120;
  Ptrtn[2] = 7;
  Prlp[0] = 1;
  Prlp[1] = 6000;
  Prhp[0] = 1;
  Prhp[1] = 120;

  Pan[2] = 12.6f;
  Pan[127] = -100;
  Pan[SubmixSlot(3)] = 33.5f;
  Pan[MASTER_SLOT] = 5;
  Pan[VcaSlot(1)] = 20;  // VCAs have no pan line

  SetPoint(1, 0, 0);
  IndexActiveArray[3] = 1;
  IndexMin[3] = 1;
  IndexSec[3] = 59.5f;
  IndexMsec[3] = 250;
  CopyToCell(CueNameBuffer[3], "Verse");
  SetPoint(7, 3, -3.5f, 0, 2, 1);
  SetPoint(SubmixSlot(2), 3, -6, 0, 0, 2);
  SetPoint(VcaSlot(2), 3, 1.25f);
  SetPoint(MASTER_SLOT, 3, -1, -0.5f);
  Volume[TimelineCell(8, 3)] = -20;  // typed, but no point there
  IndexActiveArray[9] = 1;
  IndexMin[9] = 2;
  IndexSec[9] = 3.25f;
  CopyToCell(CueNameBuffer[9], "X");  // one character is a name too
  SetPoint(13, 9, -10, 0.25f, 1.5f, 0.5f);
  Volume[TimelineCell(20, 5)] = 3;  // index 5 is not active
  ChanActive[TimelineCell(20, 5)] = 1;

  MuteArray[SubmixSlot(3)] = 1;
  SoloArray[SubmixSlot(1)] = 1;
  MuteArray[5] = 1;  // channel mutes belong to tracks.txt
}

void MasterReverbWide() {
  Prev[0][0] = 1;
  Prev[0][1] = -3;
  Prev_width = 150;
}

void FiltersWithoutSends() {
  Prlp[0] = 1;
  Prlp[1] = 7000;
  Prhp[0] = 1;
  Prhp[1] = 150;
  Prev_width = 20;  // no send: no width line
}

void LongLists() {
  SubOn[0] = 1;
  CopyToCell(NameBuffer[SubmixSlot(1)], "Everything");
  for (int c = 1; c <= NUM_CHANNELS; ++c) SubAsn[c - 1][0] = 1;
  VcaOn[7] = 1;
  for (int c = 10; c <= 30; ++c) VcaAsn[c - 1][7] = 1;
}

struct GoldenCase {
  const char* name;
  void (*setup)();
  const char* old_document;  // fixture holding the previous faders.txt, or ""
  const char* expected;
  bool reads_back;  // false when the document leaves a written value out
};

const GoldenCase kGoldenCases[] = {
    {"defaults", NoChange, "", "defaults.out.txt", true},
    {"line_forms", LineForms, "", "line_forms.out.txt", true},
    // A width of 150 is left out, so a read keeps the width in memory.
    {"master_reverb_wide", MasterReverbWide, "", "master_reverb_wide.out.txt", false},
    {"filters_without_sends", FiltersWithoutSends, "", "filters_without_sends.out.txt", true},
    {"long_lists", LongLists, "", "long_lists.out.txt", true},
    {"foreign_lines_kept", NoChange, "foreign.in.txt", "foreign.out.txt", true},
};

class GoldenDocument : public ProjectTest, public ::testing::WithParamInterface<GoldenCase> {};

TEST_P(GoldenDocument, ComposesExactText) {
  const GoldenCase& c = GetParam();
  CopyToCell(MixName, "Golden Mix");
  c.setup();
  const std::string old = c.old_document[0] ? Fixture(c.old_document) : std::string();
  EXPECT_EQ(ComposeMixDocument(old), Fixture(c.expected));
}

// Reading a golden document onto the defaults and writing it again gives the
// same bytes: every line form reads back into the value it was written from.
TEST_P(GoldenDocument, ReadsBackToTheSameText) {
  const GoldenCase& c = GetParam();
  if (!c.reads_back) return;  // the document leaves a value out on purpose
  const std::string expected = Fixture(c.expected);
  ApplyMixDocument(expected);
  EXPECT_STREQ(MixName, "Golden Mix");
  EXPECT_EQ(ComposeMixDocument(expected), expected);
}

INSTANTIATE_TEST_SUITE_P(Golden, GoldenDocument, ::testing::ValuesIn(kGoldenCases),
                         [](const auto& info) { return std::string(info.param.name); });

using Writer = ProjectTest;

TEST_F(Writer, DefaultProjectIsSixteenLines) {
  const std::string text = ComposeMixDocument("");
  EXPECT_EQ(text, "mixFilename\n" + std::string(12, '\n') + "t\t0\t0.000\t0\n\nend\n");
}

TEST_F(Writer, EmptyMixNameWritesTheNameOfANewFile) {
  MixName[0] = '\0';
  const std::string text = ComposeMixDocument("Old\n");
  EXPECT_EQ(text.substr(0, 12), "mixFilename\n");
}

TEST_F(Writer, HugeValuesAreWrittenWhole) {
  SetRow(Pcomp, 3, {1, 3e38f, -3e38f, 3e38f, -3e38f});
  const std::string text = ComposeMixDocument("");
  char expected[1024];
  std::snprintf(expected, sizeof expected, "comp\t3\t%.1f\t%.1f\t%.1f\t%.1f\n", 3e38f, -3e38f,
                3e38f, -3e38f);
  EXPECT_NE(text.find(expected), std::string::npos);
}

TEST_F(Writer, ValuesThatWouldBeWrittenAsTheDefaultAreLeftOut) {
  // Each would have been written as "0", "0.000" or "1.000", read back as
  // the default, and then left out by the next store (found by fuzzing).
  Pan[2] = 0.2f;
  Pan[3] = -0.4f;
  Pan[SubmixSlot(3)] = 0.5f;  // rounds half to even: "0"
  Pan[4] = 0.6f;              // written as 1
  SetPoint(5, 0, -1);
  const int cell = TimelineCell(5, 0);
  Offset[cell] = 0.0004f;
  Ramp[cell] = -0.0004f;
  Shape[cell] = 1.0004f;
  const std::string text = ComposeMixDocument("");
  EXPECT_EQ(text.find("p\t2\t"), std::string::npos);
  EXPECT_EQ(text.find("p\t3\t"), std::string::npos);
  EXPECT_EQ(text.find("p\tG\t3"), std::string::npos);
  EXPECT_NE(text.find("p\t4\t1\n"), std::string::npos);
  EXPECT_NE(text.find("v\t5\t-1.00\n\n"), std::string::npos) << text;
  ClearInternalArrays();
  ApplyMixDocument(text);
  EXPECT_EQ(ComposeMixDocument(text), text);
}

// Every block of the effect table, switched on in a channel, a submix and
// the master with each parameter at a value of its own, is written on a
// line under its key, each value with the table's decimals, and read back.
TEST_F(Writer, EveryEffectOfTheTableIsWrittenUnderItsKeyAndReadBack) {
  struct SlotCase {
    int slot;
    const char* field;
  };
  const SlotCase slots[] = {{3, "3"}, {SubmixSlot(2), "G\t2"}, {MASTER_SLOT, "M"}};
  for (const EffectBlock& b : EFFECT_BLOCKS)
    for (const SlotCase& s : slots) {
      SCOPED_TRACE(std::string(b.key) + " " + s.field);
      ClearInternalArrays();
      b.table[s.slot][0] = 1.0f;
      std::string line = std::string(b.key) + "\t" + s.field;
      for (int i = 0; i < b.params; ++i) {
        const EffectParam& p = b.param[i];
        // one step above the bottom, plus the element: no two values alike
        const float v = static_cast<float>(p.lo + p.step * (i + 1));
        b.table[s.slot][i + 1] = v;
        char field[64];
        std::snprintf(field, sizeof field, "\t%.*f", p.decimals, v);
        line += field;
      }
      const std::string text = ComposeMixDocument("");
      EXPECT_NE(text.find("\n" + line + "\n"), std::string::npos) << line << "\n" << text;

      float written[EFFECT_ROW];
      std::memcpy(written, b.table[s.slot], sizeof written);
      ClearInternalArrays();
      ApplyMixDocument(text);
      for (int e = 0; e <= b.params; ++e) EXPECT_EQ(b.table[s.slot][e], written[e]) << e;
    }
}

TEST_F(Writer, AppendersExtendWhateverTheTextHolds) {
  std::string text = "head\n";
  AppendBuffer(text);
  EXPECT_EQ(text, "head\n" + std::string(8, '\n'));
  VolumeWerkToText(text);
  EXPECT_EQ(text, "head\n" + std::string(12, '\n') + "t\t0\t0.000\t0\n\nend\n");
}

}  // namespace
