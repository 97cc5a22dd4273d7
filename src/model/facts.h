// The facts the engine gives a program about what it did, each key written
// down once: the engine writes them (sonbus --facts FD), the editor reads
// them; neither reads the other's human text.
//
// The stream is plain text, one fact per line: "key: value". Its first line
// is "facts: N", the version of the format (FACTS_VERSION); a reader takes a
// stream of its own version only. A key is a word ("peak"), or a word, a
// number and a word for a fact of one stem or slot ("stem.2.peak",
// "slot.3.clipped"); the catalogue holds it with "#" for the number. A key
// may stand more than once where it says so (every warning is a line of its
// own). Values:
//   level    a figure with one decimal ("-1.1", "2.3"), "-inf" (silence),
//            "+inf", or "none" where there is no figure (a loudness that
//            cannot be measured)
//   count    a whole number, 0 or more
//   seconds  a decimal number of seconds (a clock time before nought, the
//            head of a mix, has a minus sign)
//   word     one of the words the key's entry lists ("yes", "wav" ...)
//   text     any text to the end of the line; a backslash, and every
//            control character (a line feed in a file's name), written as
//            "\\" and "\xHH"
// A line that does not follow this (no ": ", a key outside the catalogue,
// a number out of its range, a value of the wrong kind) is refused.
#pragma once

#include <string>
#include <string_view>

constexpr int FACTS_VERSION = 1;

enum class FactKind { Level, Count, Seconds, Word, Text };

struct FactKey {
  const char* key;  // "peak", "stem.#.peak"
  FactKind kind;
  const char* words;  // Word: the values it takes, separated by "|"
  bool repeats;       // may stand more than once
  const char* about;  // what the fact is, in the report's words
};

// Every key, in the order the engine writes them.
extern const FactKey FACT_KEYS[];
extern const int NUM_FACT_KEYS;

// The numbers a key's "#" takes: stems 1..MAX_FACT_STEMS, slots
// 0..NUM_SLOTS - 1.
// (one per regular channel at most: stems per channel)
constexpr int MAX_FACT_STEMS = 128;

// One line as read: its entry, the number of its "#" (-1 when it has
// none), and its value by kind.
struct Fact {
  const FactKey* entry = nullptr;
  int number = -1;
  double level = 0;  // Level (-inf, +inf; NaN for "none"), Seconds
  long long count = 0;
  std::string text;  // Text (unescaped), Word
};

// The entry of a key as written ("stem.#.peak"); nullptr when none.
const FactKey* FindFactKey(std::string_view key);
// Reads one line (without its line feed; a carriage return at its end is
// taken off); false when it is refused.
bool ParseFactLine(std::string_view line, Fact& fact);

// The line of a fact, with its line feed. key as in the catalogue; number
// replaces its "#".
std::string FactLine(const char* key, int number, std::string_view value);
// Values as a line carries them.
std::string FactLevel(double value);      // "-1.1", "-inf", "none" for NaN
std::string FactSeconds(double seconds);  // "12.345", "-1.000"
std::string FactCount(long long count);
std::string FactText(std::string_view text);  // escaped
