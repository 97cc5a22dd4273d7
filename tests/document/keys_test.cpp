// The key table and scrub-and-rewrite of faders.txt and prefs.txt.
#include <gtest/gtest.h>

#include <string>

#include "document/document.h"
#include "model/model.h"
#include "support/test_support.h"

namespace {

// Checks the table from both sides: each listed key must be found and come back with the same
// spelling, and near misses must be refused.
TEST(KeyTable, HoldsExactlyTheFiftySevenKeys) {
  const char* const keys[] = {
      "hp",     "comp",   "rms",    "nlc",    "lim",      "fxg",     "band1", "band2",
      "hshelf", "lshelf", "rev",    "trev",   "rtn",      "trtn",    "rhp",   "rlp",
      "width",  "pos",    "shape",  "t",      "p",        "inc",     "ofs",   "rmp",
      "v",      "sub",    "vca",    "VCA:",   "subname",  "vcaname", "cue",   "submu",
      "subso",  "pre",    "start",  "length", "xin",      "xout",    "head",  "tail",
      "oname",  "path",   "color",  "pan",    "outbits",  "mono",    "play",  "device",
      "wavdir", "mixdir", "launch", "dither", "loudness", "ceiling", "stems", "dualmono",
      "format"};
  // Ties the list to its count, so a key added or removed here without changing 57 stops the
  // build.
  static_assert(sizeof keys / sizeof keys[0] == 57, "57 keys");
  for (const char* k : keys) {
    EXPECT_EQ(CheckForKey(k), 1) << k;
    EXPECT_STREQ(FindKey(k), k);
  }
  // Matching is exact: another case, a missing colon, a blank on either side or a longer word
  // makes a different word. "end", "G" and "M" have a meaning in the documents but are no keys.
  for (const char* other :
       {"end", "", "HP", "Comp", "VCA", "vca:", "hp ", " hp", "subnames", "mixFilename", "G", "M"})
    EXPECT_EQ(CheckForKey(other), 0) << other;
  EXPECT_EQ(CheckForKey(nullptr), 0);
  EXPECT_EQ(FindKey("t"), Str_time);
  EXPECT_EQ(FindKey("VCA:"), Str_VCA_List);
}

struct ScrubCase {
  const char* name;
  const char* input;
  const char* effects;  // ScrubEffects with MixName "Now"
  const char* prefs;    // ScrubPrefs
};

// In six_lines, "Old" goes as the first line, the blank line and the hp line are dropped, and
// "end" cuts off "foreign two". The word ends the text only as the first field after any tabs, so
// "\tnote\tend" stays.
const ScrubCase kScrubCases[] = {
    {"six_lines", "Old\nforeign one\n\nhp\t5\t100.0\nend\nforeign two\n", "Now\nforeign one\n",
     "foreign one\n"},
    {"foreign_after_blank_lines", "Old\n\n\t\t\nnote\n", "Now\nnote\n", "note\n"},
    {"keys_match_exactly", "Old\nHp\t1\nVCA\t2\nVCA:\t3\n", "Now\nHp\t1\nVCA\t2\n",
     "Hp\t1\nVCA\t2\n"},
    {"shared_table", "Old\noutbits\t16\nhp\t1\t2\n", "Now\n", ""},
    {"foreign_first_line_dropped", "# foreign first\nx\n", "Now\nx\n", "x\n"},
    {"end_as_later_field", "Old\n\tnote\tend\n\t\tend\nlost\n", "Now\n\tnote\tend\n",
     "\tnote\tend\n"},
    {"empty_input", "", "Now\n", ""},
    {"last_line_without_newline", "Old\na\nb", "Now\na\nb\n", "a\nb\n"},
    {"key_after_leading_tabs", "Old\n\t\tcomp\t1\n\tfoo\tcomp\n", "Now\n\tfoo\tcomp\n",
     "\tfoo\tcomp\n"},
    // The first line of faders.txt is the old mix name, never the end line.
    {"mix_named_end", "end\nkept\nend\nlost\n", "Now\nkept\n", ""},
};

class Scrub : public ProjectTest, public ::testing::WithParamInterface<ScrubCase> {};

// MixName is set first because ScrubEffects writes it as the new first line. Both scrubs change
// their argument in place, so each gets its own copy of the input.
TEST_P(Scrub, KeepsForeignLinesInOrder) {
  const ScrubCase& c = GetParam();
  CopyToCell(MixName, "Now");
  std::string effects = c.input;
  ScrubEffects(effects);
  EXPECT_EQ(effects, c.effects);
  std::string prefs = c.input;
  ScrubPrefs(prefs);
  EXPECT_EQ(prefs, c.prefs);
}

// The case names become test names, so they must be unique and hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Keys, Scrub, ::testing::ValuesIn(kScrubCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ScrubLimits, LongAndManyForeignLinesPassWhole) {
  std::string text = "Old\n";
  std::string expected = "mixFilename\n";
  const std::string long_line = "foreign\t" + std::string(1000, 'x');
  // Odd rounds add a foreign line of 1008 characters, even ones a "v" key line that must vanish,
  // so 3000 long lines, about 3 MB, remain.
  for (int i = 0; i < 6000; ++i) {
    const std::string line = i % 2 ? long_line : "v\t1\t-3.00";
    text += line + "\n";
    if (i % 2) expected += line + "\n";
  }
  // Must come before the scrub: it puts MixName back to "mixFilename", the first line expected
  // here.
  ClearInternalArrays();
  ScrubEffects(text);
  EXPECT_TRUE(text == expected);
}

}  // namespace
