// The mix document reader: channel fields, which occurrence counts, the mix
// name, routing lists, the overlay on the project, the timeline, and the
// inputs that used to corrupt the project.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

#include "document/document.h"
#include "model/model.h"
#include "support/test_support.h"

namespace {

const char kChannelMessage[] = ">>Channel number out of range or not specified!\n";

int Cell(int slot, int index) { return TimelineCell(slot, index); }

bool AnyOn(const float (*block)[EFFECT_ROW]) {
  for (int s = 0; s < NUM_SLOTS; ++s)
    if (block[s][0] != 0.0f) return true;
  return false;
}

void ExpectRow(const float* row, std::initializer_list<float> values) {
  int i = 0;
  for (float v : values) EXPECT_FLOAT_EQ(row[i++], v) << "element " << i - 1;
}

struct ReaderCase {
  const char* name;
  std::function<void()> before;  // project state before the recall
  std::string document;
  std::function<void()> check;
  std::string console;  // what the reader prints
};

// A document with a mix-name line and an end line around the body.
std::string Doc(const std::string& body) { return "Reader Test\n" + body + "end\n"; }

const std::string kComp = "\t-12\t10\t200\t2\n";

const ReaderCase kCases[] = {
    // Channel fields of effect lines.
    {"plain_channel", nullptr, Doc("comp\t5" + kComp),
     [] {
       ExpectRow(Pcomp[5], {1, -12, 10, 200, 2});
     },
     ""},
    {"submix_by_G", nullptr, Doc("comp\tG\t2" + kComp),
     [] {
       ExpectRow(Pcomp[SubmixSlot(2)], {1, -12, 10, 200, 2});
     },
     ""},
    {"master_by_M", nullptr, Doc("comp\tM" + kComp),
     [] {
       ExpectRow(Pcomp[0], {1, -12});
     },
     ""},
    {"master_by_zero", nullptr, Doc("comp\t0" + kComp),
     [] {
       ExpectRow(Pcomp[0], {1, -12});
     },
     ""},
    {"submix_by_number", nullptr, Doc("comp\t130" + kComp),
     [] {
       ExpectRow(Pcomp[SubmixSlot(3)], {1, -12});
     },
     ""},
    {"G_9_passed_over", nullptr, Doc("comp\tG\t9" + kComp),
     [] {
       EXPECT_FALSE(AnyOn(Pcomp));
       EXPECT_FLOAT_EQ(Pcomp[SubmixSlot(8)][1], 0);
     },
     kChannelMessage},
    {"G_0_passed_over", nullptr, Doc("comp\tG\t0" + kComp), [] { EXPECT_FALSE(AnyOn(Pcomp)); },
     kChannelMessage},
    {"VCA_slot_passed_over", nullptr, Doc("hp\t136\t80\n"), [] { EXPECT_FALSE(AnyOn(Php)); },
     kChannelMessage},
    {"negative_passed_over", nullptr, Doc("lim\t-1\t-3\n"), [] { EXPECT_FALSE(AnyOn(Plim)); },
     kChannelMessage},
    // Pan, rev and trev lines.
    {"pan_slot_200_silent", nullptr, Doc("p\t200\t50\n"),
     [] {
       for (float p : Pan) EXPECT_EQ(p, 0.0f);
     },
     ""},
    {"pan_G_9_silent", nullptr, Doc("p\tG\t9\t50\np\tG\t3\t-20\np\tM\t7\np\t140\t30\n"),
     [] {
       EXPECT_EQ(Pan[VcaSlot(1)], 0.0f);
       EXPECT_EQ(Pan[SubmixSlot(3)], -20.0f);
       EXPECT_EQ(Pan[0], 7.0f);
       EXPECT_EQ(Pan[140], 30.0f);
     },
     ""},
    {"rev_forms", nullptr, Doc("rev\tG\t3\t-6\nrev\tG\t0\t-7\ntrev\t12\t-2\ntrev\t300\t-1\n"),
     [] {
       ExpectRow(Prev[SubmixSlot(3)], {1, -6});
       EXPECT_EQ(Prev[127][0], 0.0f);
       ExpectRow(Ptrev[12], {1, -2});
     },
     ""},
    // Submix 8 in the G form of pan, rev and trev lines, and its
    // neighbours G 9 and G 0, which name no submix.
    {"p_rev_trev_G_8", nullptr, Doc("p\tG\t8\t-9\nrev\tG\t8\t-4\ntrev\tG\t8\t-5\n"),
     [] {
       EXPECT_EQ(Pan[SubmixSlot(8)], -9.0f);
       ExpectRow(Prev[SubmixSlot(8)], {1, -4});
       ExpectRow(Ptrev[SubmixSlot(8)], {1, -5});
     },
     ""},
    {"p_rev_trev_G_9_and_G_0_passed_over", nullptr,
     Doc("p\tG\t9\t-9\nrev\tG\t9\t-4\ntrev\tG\t9\t-5\n"
         "p\tG\t0\t-8\nrev\tG\t0\t-3\ntrev\tG\t0\t-2\n"),
     [] {
       for (float p : Pan) EXPECT_EQ(p, 0.0f);
       EXPECT_FALSE(AnyOn(Prev));
       EXPECT_FALSE(AnyOn(Ptrev));
     },
     ""},
    // VCAs have no sends: a rev or trev line for one is passed over, so
    // that the store after it writes back what was read.
    {"rev_trev_for_vca_passed_over", nullptr,
     Doc("rev\t140\t-3\ntrev\t136\t-1\ntrev\t143\t-2\nrev\t135\t-6\n"),
     [] {
       EXPECT_EQ(Prev[140][0], 0.0f);
       EXPECT_EQ(Ptrev[136][0], 0.0f);
       EXPECT_EQ(Ptrev[143][0], 0.0f);
       ExpectRow(Prev[135], {1, -6});
     },
     ""},
    // Which occurrence counts.
    {"later_effect_line_wins", nullptr, Doc("comp\t5\t1\t1\t1\t1\ncomp\t5\t2\t2\t2\t2\n"),
     [] {
       ExpectRow(Pcomp[5], {1, 2, 2, 2, 2});
     },
     ""},
    {"filters_first_only", nullptr, Doc("rlp\t5000\nrhp\t90\nrlp\t9000\nrhp\t300\n"),
     [] {
       ExpectRow(Prlp, {1, 5000});
       ExpectRow(Prhp, {1, 90});
     },
     ""},
    {"globals_later_wins", nullptr,
     Doc("rtn\t-1\t100\ntrtn\t1\t2\t3\nwidth\t70\npos\t1\t2\t3\nrtn\t-2\t200\nwidth\t80\n"),
     [] {
       ExpectRow(Prtn, {-2, 200});
       ExpectRow(Ptrtn, {1, 2, 3});
       EXPECT_EQ(Prev_width, 80.0f);
       ExpectRow(Prev_position, {1, 2, 3});
     },
     ""},
    // A width the writer would leave out is passed over (found by fuzzing:
    // width 500 was read, left out by the store, and the default written
    // by the store after that).
    {"width_outside_0_100_passed_over", nullptr, Doc("width\t70\nwidth\t500\t0\nwidth\t-1\n"),
     [] { EXPECT_EQ(Prev_width, 70.0f); }, ""},
    // Routing lists and their messages.
    {"list_items_out_of_range", nullptr, Doc("sub\t2\t3,x,200\n"),
     [] {
       EXPECT_EQ(SubOn[1], 1);
       EXPECT_EQ(SubAsn[2][1], 1);
     },
     "Channel assigned to sub 1 is out of range!\nChannel assigned to sub 1 is out of range!\n"},
    {"vca_list_with_zero", nullptr, Doc("vcaname\t1\tStrings\nVCA:\t1\t0,5\n"),
     [] {
       EXPECT_EQ(VcaOn[0], 1);
       EXPECT_EQ(VcaAsn[4][0], 1);
       EXPECT_STREQ(NameBuffer[VcaSlot(1)], "Strings");
     },
     "Channel assigned to VCA 0 is out of range!\n"},
    {"group_numbers_out_of_range", nullptr,
     Doc("sub\t9\t1,2\nsubname\t9\tNine\nVCA:\t0\t1\nvcaname\t0\tZero\n"),
     [] {
       for (int n = 0; n < NUM_GROUPS; ++n) EXPECT_EQ(SubOn[n] + VcaOn[n], 0);
       EXPECT_EQ(SubAsn[0][7], 0);
       EXPECT_STREQ(NameBuffer[SubmixSlot(8)], "Submix 8");
       EXPECT_STREQ(NameBuffer[SubmixSlot(1) - 1], "");
     },
     "Submix number out of range!\nVCA number out of range!\n"},
    {"later_list_replaces_earlier", nullptr, Doc("sub\t1\t3\nsub\t1\t4\n"),
     [] {
       EXPECT_EQ(SubAsn[2][0], 0);
       EXPECT_EQ(SubAsn[3][0], 1);
     },
     ""},
    // A recall gives what a fresh start gets: what the document does not
    // mention takes its default.
    {"unmentioned_routing_mutes_pans_take_their_defaults",
     [] {
       SubOn[3] = 1;
       SubAsn[4][3] = 1;
       MuteArray[SubmixSlot(2)] = 1;
       Pan[4] = 10;
       Prlp[0] = 1;
     },
     Doc("sub\t1\t2\nsubmu\t3\nsubso\t9\n"),
     [] {
       EXPECT_EQ(SubOn[3], 0);
       EXPECT_EQ(SubAsn[4][3], 0);
       EXPECT_EQ(SubAsn[1][0], 1);
       EXPECT_EQ(MuteArray[SubmixSlot(2)], 0);
       EXPECT_EQ(MuteArray[SubmixSlot(3)], 1);
       EXPECT_EQ(SoloArray[SubmixSlot(8)] + SoloArray[SubmixSlot(8) + 1], 0);
       EXPECT_EQ(Pan[4], 0.0f);
       EXPECT_EQ(Prlp[0], 0.0f);
     },
     ""},
    {"unmentioned_effects_take_their_defaults",
     [] {
       Pcomp[5][0] = 1;
       Pcomp[5][1] = -5;
       Prev[0][0] = 1;
       Ptrev[140][0] = 1;
     },
     Doc("p\t3\t10\n"),
     [] {
       float(*const blocks[])[EFFECT_ROW] = {Php,    Pcomp,   Prms,    Pnlc, Plim,  Pband1,
                                             Pband2, Phshelf, Plshelf, Prev, Ptrev, Pfxg};
       for (auto b : blocks) EXPECT_FALSE(AnyOn(b));
       EXPECT_EQ(Pcomp[5][1], 0.0f);
     },
     ""},
    // Names that equal a key, "end" or nothing no longer cut the document
    // short or take their values from the next line.
    {"submix_named_end", nullptr, Doc("subname\t1\tend\nsub\t1\t3\ncomp\t5" + kComp),
     [] {
       EXPECT_STREQ(NameBuffer[SubmixSlot(1)], "end");
       EXPECT_EQ(SubAsn[2][0], 1);
       EXPECT_EQ(Pcomp[5][0], 1.0f);
     },
     ""},
    {"submix_named_like_a_key", nullptr, Doc("subname\t1\tcomp\nsub\t1\t4\nvcaname\t2\tv\n"),
     [] {
       EXPECT_STREQ(NameBuffer[SubmixSlot(1)], "comp");
       EXPECT_STREQ(NameBuffer[VcaSlot(2)], "v");
       EXPECT_FALSE(AnyOn(Pcomp));
       EXPECT_EQ(SubAsn[3][0], 1);
     },
     ""},
    {"empty_submix_name", nullptr, Doc("subname\t1\t\nsub\t1\t3\n"),
     [] {
       EXPECT_STREQ(NameBuffer[SubmixSlot(1)], "");
       EXPECT_EQ(SubAsn[2][0], 1);
     },
     ""},
    {"empty_last_fields_read_as_zero", nullptr,
     Doc("sub\t1\t\nsub\t2\t7\nhp\t5\t\nwidth\nrtn\t-3\n"),
     [] {
       EXPECT_EQ(SubOn[0], 1);
       for (int r = 0; r < NUM_CHANNELS; ++r) EXPECT_EQ(SubAsn[r][0], 0);
       EXPECT_EQ(SubAsn[6][1], 1);
       ExpectRow(Php[5], {1, 0});
       EXPECT_EQ(Prev_width, 0.0f);
       ExpectRow(Prtn, {-3, 0});
     },
     ""},
    {"cue_named_like_keys", nullptr,
     Doc("cue\tt\nt\t0\t1\t0\nv\t3\t-2\ncue\tend\nt\t0\t2\t0\ncue\tv\nt\t0\t3\t0\n"),
     [] {
       EXPECT_STREQ(CueNameBuffer[0], "t");
       EXPECT_STREQ(CueNameBuffer[1], "end");
       EXPECT_STREQ(CueNameBuffer[2], "v");
       EXPECT_EQ(IndexActiveArray[3], 0);
       EXPECT_EQ(IndexSec[2], 3.0f);
       EXPECT_EQ(ChanActive[Cell(3, 0)], 1);
     },
     ""},
    // The timeline.
    {"inc_adds_seconds", nullptr, Doc("t\t1\t59\t0\ninc\t2.5\n"),
     [] {
       EXPECT_EQ(IndexActiveArray[1], 1);
       EXPECT_EQ(IndexMin[1], 1.0f);
       EXPECT_EQ(IndexSec[1], 61.5f);
       EXPECT_EQ(IndexMsec[1], 0.0f);
     },
     ""},
    {"level_line_forms", nullptr,
     Doc("t\t0\t0\t0\nv\tG\t2\t-1\nv\tM\t-2\nvca\t2\t-3\nv\t7\t-4\nv\t7\t-5\n"),
     [] {
       EXPECT_EQ(ChanActive[Cell(129, 0)], 1);
       EXPECT_EQ(Volume[Cell(129, 0)], -1.0f);
       EXPECT_EQ(Volume[Cell(0, 0)], -2.0f);
       EXPECT_EQ(ChanActive[Cell(137, 0)], 1);
       EXPECT_EQ(Volume[Cell(137, 0)], -3.0f);
       EXPECT_EQ(Volume[Cell(7, 0)], -5.0f);
     },
     ""},
    {"extras_follow_the_last_level_line", nullptr,
     Doc("cue\tIntro\nt\t0\t0\t0\nv\t4\t-1\nrmp\t2\nt\t0\t5\t0\nofs\t0.5\nshape\t3\n"),
     [] {
       EXPECT_STREQ(CueNameBuffer[0], "Intro");
       EXPECT_EQ(Ramp[Cell(4, 0)], 2.0f);
       EXPECT_EQ(Offset[Cell(4, 1)], 0.5f);
       EXPECT_EQ(Shape[Cell(4, 1)], 3.0f);
       EXPECT_EQ(ChanActive[Cell(4, 1)], 0);
     },
     ""},
    {"lines_without_a_place_touch_nothing", nullptr,
     Doc("v\t3\t-5\nofs\t1\nrmp\t1\nt\t0\t0\t0\nv\t200\t-3\nofs\t2\nv\tG\t9\t-3\nvca\t0\t-3\n"
         "vca\t9\t-3\nv\t-1\t-3\n"),
     [] {
       // Index -1 of slot 3 would be index 511 of slot 2, and so on.
       for (int cell : {Cell(2, 511), Cell(3, 0), Cell(135, 0), Cell(136, 0), Cell(143, 0)}) {
         EXPECT_EQ(ChanActive[cell], 0);
         EXPECT_EQ(Volume[cell], 0.0f);
         EXPECT_EQ(Offset[cell], 0.0f);
         EXPECT_EQ(Ramp[cell], 0.0f);
       }
       EXPECT_EQ(IndexActiveArray[1], 0);
     },
     ""},
};

class ReaderCases : public ProjectTest, public ::testing::WithParamInterface<ReaderCase> {};

TEST_P(ReaderCases, AppliesDocument) {
  const ReaderCase& c = GetParam();
  if (c.before) c.before();
  testing::internal::CaptureStdout();
  ApplyMixDocument(c.document);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), c.console);
  c.check();
}

INSTANTIATE_TEST_SUITE_P(Reader, ReaderCases, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

using Reader = ProjectTest;

TEST_F(Reader, MixNameRule) {
  const struct {
    const char* document;
    const char* expected;
  } cases[] = {
      {"Mix\n", "Mix"},  // short names are names too
      {"V1\n", "V1"},
      {"A\n", "A"},
      {"abcd\n", "abcd"},
      {"   \n", "mixFilename"},            // blanks name nothing
      {"\n\nLater Name\n", "Later Name"},  // the first non-empty line
      {"", "mixFilename"},
      {"hshelf\n", "hshelf"},  // a name that equals a key is only a name
  };
  for (const auto& c : cases) {
    CopyToCell(MixName, "mixFilename");
    ApplyMixDocument(c.document);
    EXPECT_STREQ(MixName, c.expected) << c.document;
    EXPECT_FALSE(AnyOn(Phshelf));
  }
  const std::string long_name(200, 'n');
  ApplyMixDocument(long_name + "\n");
  EXPECT_EQ(std::string(MixName), long_name.substr(0, 127));

  // A NUL byte ends the name (found by fuzzing: "Go\1" and NULs).
  CopyToCell(MixName, "mixFilename");
  ApplyMixDocument(std::string("Go\x01\0\0\0\0\0\0\0\x03\n", 12));
  EXPECT_STREQ(MixName, "Go\x01");
  ApplyMixDocument(std::string("Good\0x\n", 7));
  EXPECT_STREQ(MixName, "Good");
}

// Every name and cue that does not go into its cell as it stands is noted
// with its line: at the limit (a multi-byte character as its last one)
// nothing is, one byte past it the character goes and the cut is noted, a
// NUL byte cuts there, a carriage return is read as a blank.
TEST_F(Reader, NamesAndCuesThatDoNotFitTheirCellsAreNoted) {
  const std::string e = "\xc3\xa9";  // "é", two bytes
  struct Case {
    const char* name;
    std::string document;
    const char* cell;  // checked against stored
    std::string stored;
    std::string note;  // "": none
  };
  const std::string n127 = std::string(125, 'n') + e, n128 = std::string(126, 'n') + e;
  const std::string c63 = std::string(61, 'c') + e, c64 = std::string(62, 'c') + e;
  const std::string cut127 = " was longer than 127 characters and was cut";
  const Case cases[] = {
      {"mix name at the limit", n127 + "\nend\n", MixName, n127, ""},
      {"mix name one past", n128 + "\nend\n", MixName, n128.substr(0, 126),
       "the mix name (line 1)" + cut127},
      {"submix name at the limit", Doc("sub\t2\t\nsubname\t2\t" + n127 + "\n"),
       NameBuffer[SubmixSlot(2)], n127, ""},
      {"submix name one past", Doc("sub\t2\t\nsubname\t2\t" + n128 + "\n"),
       NameBuffer[SubmixSlot(2)], n128.substr(0, 126), "the name of submix 2 (line 3)" + cut127},
      {"submix name of 1000", Doc("subname\t2\t" + std::string(1000, 's') + "\n"),
       NameBuffer[SubmixSlot(2)], std::string(127, 's'), "the name of submix 2 (line 2)" + cut127},
      {"VCA name at the limit", Doc("vcaname\t8\t" + n127 + "\n"), NameBuffer[VcaSlot(8)], n127,
       ""},
      {"VCA name one past", Doc("vcaname\t8\t" + n128 + "\n"), NameBuffer[VcaSlot(8)],
       n128.substr(0, 126), "the name of VCA 8 (line 2)" + cut127},
      {"cue at the limit", Doc("cue\t" + c63 + "\nt\t0\t0\t0\n"), CueNameBuffer[0], c63, ""},
      {"cue one past", Doc("cue\t" + c64 + "\nt\t0\t0\t0\n"), CueNameBuffer[0], c64.substr(0, 62),
       "the cue name of time index 1 (line 2) was longer than 63 characters and was cut"},
      {"cue of 100", Doc("t\t0\t0\t0\ncue\t" + std::string(100, 'c') + "\nt\t1\t0\t0\n"),
       CueNameBuffer[1], std::string(63, 'c'),
       "the cue name of time index 2 (line 3) was longer than 63 characters and was cut"},
      {"NUL in a submix name", Doc(std::string("subname\t1\tDr\0ums\n", 16)),
       NameBuffer[SubmixSlot(1)], "Dr",
       "the name of submix 1 (line 2) held a NUL byte and was cut there"},
      {"NUL in the mix name", std::string("Go\0od\nend\n", 11), MixName, "Go",
       "the mix name (line 1) held a NUL byte and was cut there"},
      {"CR in a cue", Doc("cue\tA\rB\nt\t0\t0\t0\n"), CueNameBuffer[0], "A B",
       "the cue name of time index 1 (line 2) held a carriage return, read as a blank"},
      // blanks only, as the cell holds it: names nothing
      {"CR and a blank as the mix name", "\r \nend\n", MixName, "mixFilename",
       "the mix name (line 1) held a carriage return, read as a blank"},
      {"CR line end is no change", "Mix\r\nsubname\t1\tKeys\r\nend\r\n", NameBuffer[SubmixSlot(1)],
       "Keys", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ClearInternalArrays();
    CellChanges cells;
    ApplyMixDocument(c.document, nullptr, &cells);
    EXPECT_EQ(std::string(c.cell), c.stored);
    EXPECT_EQ(cells.count, c.note.empty() ? 0 : 1);
    EXPECT_EQ(cells.first, c.note);
  }
}

TEST_F(Reader, SeveralChangedNamesAreCountedAndTheFirstInTheFileIsNamed) {
  CellChanges cells;
  ApplyMixDocument(std::string(128, 'm') + "\nvcaname\t1\t" + std::string(130, 'v') +
                       "\nsubname\t1\tA\rB\ncue\t" + std::string(64, 'c') + "\nt\t0\t0\t0\nend\n",
                   nullptr, &cells);
  EXPECT_EQ(cells.count, 4);
  EXPECT_EQ(DescribeCellChanges("faders.txt", cells),
            "faders.txt: 4 texts were cut or changed; first: the mix name (line 1) was longer "
            "than 127 characters and was cut");
  CellChanges later;
  ApplyMixDocument(Doc("vcaname\t1\t" + std::string(130, 'v') + "\nsubname\t1\tA\rB\n"), nullptr,
                   &later);
  EXPECT_EQ(DescribeCellChanges("faders.txt", later),
            "faders.txt: 2 texts were cut or changed; first: the name of VCA 1 (line 2) was "
            "longer than 127 characters and was cut");
  EXPECT_EQ(DescribeCellChanges("faders.txt", CellChanges()), "");
}

// A key line that starts with blanks is a foreign line (a key counts only
// after tabs), so it does nothing; it is said, with its line.
TEST_F(Reader, KeyLinesIndentedWithBlanksAreForeignAndSaid) {
  const struct {
    const char* name;
    std::string document;
    int count;
    int first_line;
    float comp_on;  // channel 5's compressor after the read
  } cases[] = {
      {"blanks before a key", Doc("\n\n  comp\t5\t-12\t10\t200\t2\n"), 1, 4, 0},
      {"tabs alone are a key line", Doc("\t\tcomp\t5\t-12\t10\t200\t2\n"), 0, 0, 1},
      {"a tab and a blank", Doc("\t comp\t5\t-12\t10\t200\t2\n \tp\t3\t10\n"), 2, 2, 0},
      {"blanks before a foreign word", Doc("  # note\n"), 0, 0, 0},
      {"after the end line", "Mix\nend\n  comp\t5\t1\t1\t1\t1\n", 0, 0, 0},
      {"the mix-name line", "  comp\nend\n", 0, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ClearInternalArrays();
    ApplyMixDocument(c.document);
    EXPECT_EQ(Pcomp[5][0], c.comp_on);
    const IndentedKeyLines found = KeyLinesIndentedWithBlanks(c.document);
    EXPECT_EQ(found.count, c.count);
    EXPECT_EQ(found.first_line, c.first_line);
  }
  EXPECT_EQ(DescribeIndentedKeyLines("faders.txt", {1, 12}),
            "line 12 of faders.txt starts with blanks: kept as a foreign line");
  EXPECT_EQ(DescribeIndentedKeyLines("faders.txt", {3, 4}),
            "line 4 of faders.txt and 2 more start with blanks: kept as foreign lines");
  EXPECT_EQ(DescribeIndentedKeyLines("faders.txt", {}), "");
}

TEST_F(Reader, MixNamedEndDoesNotEndTheDocument) {
  ApplyMixDocument("end\ncomp\t5\t-12\t10\t200\t2\nend\ncomp\t6\t1\t1\t1\t1\n");
  EXPECT_EQ(Pcomp[5][0], 1.0f);
  EXPECT_EQ(Pcomp[6][0], 0.0f);  // after the end line
}

TEST_F(Reader, TimelineWithGapsReadsBackRenumbered) {
  // Written from indices 0, 3 and 9.
  const std::string text =
      ReadFileText(std::string(FADERWERK_FIXTURES) + "/document/line_forms.out.txt");
  ASSERT_FALSE(text.empty());
  ApplyMixDocument(text);
  for (int k = 0; k < NUM_INDICES; ++k) EXPECT_EQ(IndexActiveArray[k], k < 3 ? 1 : 0) << k;
  EXPECT_STREQ(CueNameBuffer[1], "Verse");
  EXPECT_EQ(IndexMin[1], 1.0f);
  EXPECT_EQ(IndexSec[1], 59.5f);
  EXPECT_EQ(IndexMsec[1], 250.0f);
  EXPECT_EQ(ChanActive[Cell(7, 1)], 1);
  EXPECT_EQ(Volume[Cell(7, 1)], -3.5f);
  EXPECT_EQ(Ramp[Cell(7, 1)], 2.0f);
  EXPECT_EQ(Shape[Cell(SubmixSlot(2), 1)], 2.0f);
  EXPECT_EQ(Offset[Cell(0, 1)], -0.5f);
  EXPECT_EQ(ChanActive[Cell(13, 2)], 1);
  EXPECT_EQ(Shape[Cell(13, 2)], 0.5f);
  EXPECT_EQ(ChanActive[Cell(7, 3)] + ChanActive[Cell(13, 9)], 0);
}

TEST_F(Reader, TimeLinesPastTheLastIndexArePassedOver) {
  std::string body;
  for (int k = 0; k < NUM_INDICES; ++k) body += "t\t0\t" + std::to_string(k) + "\t0\n";
  body += "cue\tLate\nt\t9\t9\t9\nv\t1\t-3\nofs\t1\n";
  const std::string after_cue(CueNameBuffer[NUM_INDICES - 1]);
  ApplyMixDocument(Doc(body));
  EXPECT_EQ(IndexSec[NUM_INDICES - 1], 511.0f);
  EXPECT_EQ(IndexMin[NUM_INDICES - 1], 0.0f);
  EXPECT_EQ(std::string(CueNameBuffer[NUM_INDICES - 1]), after_cue);
  // Index 512 of slot 1 would be index 0 of slot 2.
  EXPECT_EQ(ChanActive[Cell(2, 0)], 0);
  EXPECT_EQ(Volume[Cell(2, 0)], 0.0f);
  EXPECT_EQ(Offset[Cell(2, 0)], 0.0f);
}

TEST_F(Reader, CueNamesAreCut) {
  ApplyMixDocument(Doc("cue\t" + std::string(70, 'c') + "\nt\t0\t0\t0\n"));
  EXPECT_EQ(std::string(CueNameBuffer[0]), std::string(63, 'c'));
}

TEST_F(Reader, LongChannelListsAreReadWhole) {
  std::string list;
  for (int c = 1; c <= NUM_CHANNELS; ++c) list += (c > 1 ? "," : "") + std::to_string(c);
  ApplyMixDocument(Doc("sub\t4\t" + list + "\nVCA:\t8\t" + list + "\n"));
  for (int r = 0; r < NUM_CHANNELS; ++r) {
    EXPECT_EQ(SubAsn[r][3], 1) << r;
    EXPECT_EQ(VcaAsn[r][7], 1) << r;
  }
}

TEST_F(Reader, NumbersNeverComeFromTheNextLine) {
  // Blanks only in a last field; then a number on the next line.
  ApplyMixDocument(Doc("lim\t4\t   \n5\nwidth\t \n60\n"));
  ExpectRow(Plim[4], {1, 0});
  EXPECT_EQ(Prev_width, 0.0f);
}

// A value that is not a finite float reads as 0, as text that is not a
// number does, and the reader says which values it replaced.
TEST_F(Reader, NumbersThatAreNotFiniteReadAsZeroAndAreReported) {
  const struct {
    const char* name;
    std::string body;
    std::function<void()> set;  // a value the cell held before
    std::function<float()> cell;
    int count;
    const char* first;
  } cases[] = {
      {"effect", "comp\t1\tnan\tinf\t-inf\t1e39\n", [] { Pcomp[1][1] = 5; },
       [] { return Pcomp[1][1] + Pcomp[1][2] + Pcomp[1][3] + Pcomp[1][4]; }, 4, "comp 1 nan"},
      {"effect on a submix", "hp\tG\t2\tinfinity\n", [] { Php[SubmixSlot(2)][1] = 90; },
       [] { return Php[SubmixSlot(2)][1]; }, 1, "hp G 2 infinity"},
      {"level", "t\t0\t0\t0\nv\t3\tinf\n", [] { Volume[TimelineCell(3, 0)] = -6; },
       [] { return Volume[TimelineCell(3, 0)]; }, 1, "v 3 inf"},
      {"vca level", "t\t0\t0\t0\nvca\t2\t-1e39\n", [] { Volume[TimelineCell(137, 0)] = -6; },
       [] { return Volume[TimelineCell(137, 0)]; }, 1, "vca 2 -1e39"},
      {"offset", "t\t0\t0\t0\nv\tM\t-1\nofs\tNAN\n", [] { Offset[TimelineCell(0, 0)] = 2; },
       [] { return Offset[TimelineCell(0, 0)]; }, 1, "ofs M NAN"},
      {"pan", "p\tM\t-inf\n", [] { Pan[0] = 20; }, [] { return Pan[0]; }, 1, "p M -inf"},
      {"reverb send", "rev\t4\tnan\n", [] { Prev[4][1] = -3; }, [] { return Prev[4][1]; }, 1,
       "rev 4 nan"},
      {"reverb return", "trtn\t1\t2\t1e39\n", [] { Ptrtn[2] = 7; }, [] { return Ptrtn[2]; }, 1,
       "trtn 1e39"},
      {"time", "t\t0\tinf\t0\n", [] { IndexSec[0] = 4; }, [] { return IndexSec[0]; }, 1, "t inf"},
      {"increment past the float range", "t\t0\t3e38\t0\ninc\t3e38\n", [] { IndexSec[1] = 4; },
       [] { return IndexSec[1] - 3e38f; }, 1, "inc 3e38"},
      // reported at its own line, not at the names read after it
      {"channel of a submix list", "sub\t1\t3,x\nsubname\t1\tDrums\n", [] {},
       [] { return SubAsn[2][0] - 1.0f; }, 1, "sub x"},
      {"channel of a VCA list", "VCA:\t2\tinf,4\nvcaname\t2\tKeys\n", [] {},
       [] { return VcaAsn[3][1] - 1.0f; }, 1, "VCA: inf"},
      // text that holds no number is counted the same way: mistyped, it
      // must not pass for 0
      {"level that is text", "t\t0\t0\t0\nv\t1\tabc\n", [] { Volume[TimelineCell(1, 0)] = -6; },
       [] { return Volume[TimelineCell(1, 0)]; }, 1, "v 1 abc"},
      {"ramp left empty", "t\t0\t0\t0\nv\t2\t-3\nrmp\t\n", [] { Ramp[TimelineCell(2, 0)] = 2; },
       [] { return Ramp[TimelineCell(2, 0)]; }, 1, "rmp 2 (empty)"},
      {"a point alone", "rtn\t.\t150\n", [] { Prtn[0] = -3; }, [] { return Prtn[0]; }, 1, "rtn ."},
      {"increment that is text", "t\t0\t3\t0\ninc\tx\n", [] { IndexSec[1] = 4; },
       [] { return IndexSec[1] - 3; }, 1, "inc x"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ClearInternalArrays();
    c.set();
    BadNumbers bad;
    ApplyMixDocument(Doc(c.body), &bad);
    EXPECT_EQ(c.cell(), 0.0f);
    EXPECT_EQ(bad.count, c.count);
    EXPECT_EQ(bad.first, c.first);
  }
  // A long field is quoted in part, and never cut inside a UTF-8 character.
  {
    BadNumbers bad;
    ApplyMixDocument(Doc("hp\t1\t1e39" + std::string(35, 'x') + "\xc3\xa9\n"), &bad);
    EXPECT_EQ(bad.first, "hp 1 1e39" + std::string(33, 'x') + "\xe2\x80\xa6");
  }
  // Numbers at the edge of the float range are numbers.
  BadNumbers bad;
  ApplyMixDocument(Doc("rtn\t3.4e38\t-1e-50\n"), &bad);
  EXPECT_EQ(bad.count, 0);
  EXPECT_EQ(Prtn[0], 3.4e38f);
  EXPECT_EQ(DescribeBadNumbers("faders.txt", bad), "");
  bad.Add("hp 1 nan");
  EXPECT_EQ(DescribeBadNumbers("faders.txt", bad),
            "faders.txt: 1 value was not a number and read as 0: hp 1 nan");
  bad.Add("comp 2 inf");
  EXPECT_EQ(DescribeBadNumbers("faders.txt", bad),
            "faders.txt: 2 values were not numbers and read as 0; first: hp 1 nan");
}

}  // namespace

namespace {

// The reader takes a number as strtod and strtol take it (leading blanks,
// the longest numeric prefix, hexadecimal, a plus sign), whichever
// conversion it uses inside.
TEST_F(Reader, NumbersReadAsTheStandardConversionsReadThem) {
  const char* const values[] = {"1.5abc",
                                "-.5",
                                "+3.25",
                                "0x10",
                                "-0x1p3",
                                "1e",
                                "1e-400",
                                "-0",
                                "  7.125",
                                "00x5",
                                "1e-40",
                                "1.17549435e-38",
                                "123456789012345678901234567890",
                                "2.5e+3",
                                ".5e-2x",
                                "0.1000000000000000055511151231257827"};
  for (const char* text : values) {
    SCOPED_TRACE(text);
    BadNumbers bad;
    ApplyMixDocument(std::string("Mix\nrtn\t") + text + "\t150\nend\n", &bad);
    EXPECT_EQ(bad.count, 0);
    EXPECT_EQ(Prtn[0], static_cast<float>(std::strtod(text, nullptr)));
  }
  const struct {
    const char* slot;
    int expected;  // -1: the line is passed over
  } slots[] = {{"+3", 3}, {" 4", 4}, {"5x", 5}, {"-1", -1}, {"99999999999999999999", -1}};
  for (const auto& c : slots) {
    SCOPED_TRACE(c.slot);
    ApplyMixDocument(std::string("Mix\np\t") + c.slot + "\t10\nend\n");
    for (int s = 0; s < NUM_SLOTS; ++s) EXPECT_EQ(Pan[s], s == c.expected ? 10.0f : 0.0f) << s;
  }
}

}  // namespace
