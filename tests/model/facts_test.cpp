// The lines of the engine's facts as a reader takes them: a table of lines
// taken, with what they say, and of lines refused.
#include "model/facts.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>

namespace {

struct Taken {
  const char* line;
  const char* key;  // as the catalogue holds it
  int number;
  double level;  // Level and Seconds
  long long count;
  const char* text;  // Text and Word
};

const Taken kTaken[] = {
    {"facts: 1", "facts", -1, 0, 1, ""},
    {"peak: -1.1", "peak", -1, -1.1, 0, ""},
    {"peak: 2.3", "peak", -1, 2.3, 0, ""},
    {"peak: +2.3", "peak", -1, 2.3, 0, ""},
    {"peak: -inf", "peak", -1, -INFINITY, 0, ""},
    {"true-peak: +inf", "true-peak", -1, INFINITY, 0, ""},
    {"loudness: none", "loudness", -1, NAN, 0, ""},
    {"loudness: -14.0\r", "loudness", -1, -14.0, 0, ""},
    {"clipped: 1040", "clipped", -1, 0, 1040, ""},
    {"clipped: 0", "clipped", -1, 0, 0, ""},
    {"seconds: 22.057", "seconds", -1, 22.057, 0, ""},
    {"play.at: -0.500", "play.at", -1, -0.5, 0, ""},
    {"play.12.peak: -6.0", "play.#.peak", 12, -6.0, 0, ""},
    {"slot.0.clipped: 3", "slot.#.clipped", 0, 0, 3, ""},
    {"slot.143.peak: -inf", "slot.#.peak", 143, -INFINITY, 0, ""},
    {"container: rf64", "container", -1, 0, 0, "rf64"},
    {"delivery.limited: no", "delivery.limited", -1, 0, 0, "no"},
    {"delivery.missed: 2.6", "delivery.missed", -1, 2.6, 0, ""},
    {"stem.1.file: Demo-Mix - Drums.wav", "stem.#.file", 1, 0, 0, "Demo-Mix - Drums.wav"},
    {"stem.128.clipped: 10057", "stem.#.clipped", 128, 0, 10057, ""},
    {"file: a: b.wav", "file", -1, 0, 0, "a: b.wav"},
    {"file: two\\x0alines\\\\.wav", "file", -1, 0, 0, "two\nlines\\.wav"},
    {"file: ", "file", -1, 0, 0, ""},
    {"warning: the mix name \"../x\" is not a safe file name", "warning", -1, 0, 0,
     "the mix name \"../x\" is not a safe file name"},
    {"end: mixed", "end", -1, 0, 0, "mixed"},
};

TEST(FactLines, TakenWithWhatTheySay) {
  for (const Taken& t : kTaken) {
    SCOPED_TRACE(t.line);
    Fact f;
    ASSERT_TRUE(ParseFactLine(t.line, f));
    EXPECT_STREQ(f.entry->key, t.key);
    EXPECT_EQ(f.number, t.number);
    switch (f.entry->kind) {
      case FactKind::Level:
      case FactKind::Seconds:
        if (std::isnan(t.level))
          EXPECT_TRUE(std::isnan(f.level));
        else
          EXPECT_DOUBLE_EQ(f.level, t.level);
        break;
      case FactKind::Count:
        EXPECT_EQ(f.count, t.count);
        break;
      case FactKind::Word:
      case FactKind::Text:
        EXPECT_EQ(f.text, t.text);
        break;
    }
  }
}

const char* const kRefused[] = {
    "",
    "peak",
    "peak:-1.1",                     // no blank after the colon
    "peak : -1.1",                   // a blank in the key
    ": -1.1",                        // no key
    "Peak: -1.1",                    // keys are as the catalogue spells them
    "lra: 7.0",                      // a key outside the catalogue
    "peak: ",                        // no figure
    "peak: -1.1 dB",                 // a unit
    "peak: 1e3",                     // no exponents
    "peak: -",                       //
    "peak: 1.",                      // a point needs digits after it
    "peak: .5",                      // and before
    "peak: inf",                     // infinity has its sign
    "peak: nan",                     //
    "peak: 1.2.3",                   //
    "clipped: -1",                   // counts are 0 or more
    "clipped: 01",                   // no leading zeros
    "clipped: 1.5",                  //
    "clipped: 1234567890123456789",  // beyond what a count holds
    "container: WAV",                // words as listed
    "container: wa",                 //
    "delivery.limited: ",            //
    "stem.0.file: x",                // stems count from 1
    "stem.129.file: x",              // and up to MAX_FACT_STEMS
    "stem.01.file: x",               // no leading zeros
    "stem.x.file: x",                //
    "stem.file: x",                  // its number is missing
    "stem.1.2.file: x",              // two numbers
    "stem.1.color: x",               // a figure a stem has not
    "peak.1: -1.0",                  // a fact that has no number given one
    "file: a\tb",                    // a control character
    "file: a\\xzz",                  // a broken escape
    "file: a\\",                     //
    "file: a\\x4",                   //
    "file: a\\n",                    // only \\ and \xHH
};

TEST(FactLines, BrokenOnesAreRefused) {
  for (const char* line : kRefused) {
    Fact f;
    EXPECT_FALSE(ParseFactLine(line, f)) << line;
    EXPECT_EQ(f.entry, nullptr) << line;
  }
}

// What the engine writes reads back as it was: texts with any byte, and
// the figures' special values.
TEST(FactLines, WrittenLinesReadBack) {
  const std::string texts[] = {"plain",       "tab\there", "line\nfeed",
                               "back\\slash", "\x7f\x01",  "é ü"};
  for (const std::string& text : texts) {
    Fact f;
    const std::string line = FactLine("stem.#.file", 3, FactText(text));
    ASSERT_EQ(line.back(), '\n');
    ASSERT_TRUE(ParseFactLine(line.substr(0, line.size() - 1), f)) << line;
    EXPECT_EQ(f.text, text);
    EXPECT_EQ(f.number, 3);
  }
  EXPECT_EQ(FactLevel(-0.04), "0.0");
  EXPECT_EQ(FactLevel(NAN), "none");
  EXPECT_EQ(FactLevel(-INFINITY), "-inf");
  EXPECT_EQ(FactLevel(1e300), "+inf");
  EXPECT_EQ(FactLevel(-14.04), "-14.0");
  EXPECT_EQ(FactSeconds(-1), "-1.000");
  EXPECT_EQ(FactSeconds(NAN), "0.000");
  for (double v : {-1.24, 3.0, 1e11}) {
    Fact f;
    ASSERT_TRUE(ParseFactLine("peak: " + FactLevel(v), f)) << v;
    EXPECT_NEAR(f.level, v, 0.05);
  }
}

// Each key stands once in the catalogue, and its words are words.
TEST(FactLines, CatalogueHoldsEachKeyOnce) {
  std::set<std::string> keys;
  for (int i = 0; i < NUM_FACT_KEYS; ++i) {
    const FactKey& k = FACT_KEYS[i];
    EXPECT_TRUE(keys.insert(k.key).second) << k.key;
    EXPECT_EQ(FindFactKey(k.key), &k);
    EXPECT_EQ(k.kind == FactKind::Word, k.words != nullptr) << k.key;
  }
  EXPECT_STREQ(FACT_KEYS[0].key, "facts");
}

}  // namespace
