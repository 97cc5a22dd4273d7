/*
 * Describes each effect block as one row of a constant table and offers two lookups on it. A
 * caller holding one of the effect arrays gets its row from FindEffectBlock, then passes that row
 * and an element number to EffectElementUndoName. Controls that several blocks share come from
 * common constants or small constexpr builders, so a change to one of these reaches every block
 * that uses it. A row's params must equal the number of entries in its list, as the slots after
 * them stay zeroed.
 */
#include "model/effect_params.h"

namespace {

using B = BeyondRange;

// Shared rows of the dynamics and the EQ.
// clang-format off
constexpr EffectParam kThreshold30 = {"threshold", -30, 0, 0.1, 0, 1, "dB", "threshold", "threshold", B::Limit};
constexpr EffectParam kRelease = {"release", 10, 1000, 1, 200, 1, "ms", "release", "release", B::Limit};
constexpr EffectParam kRatio4 = {"ratio", 1.1, 4, 0.1, 1.5, 1, "", "ratio", "ratio", B::Limit};
// Refused beyond either end, while the frequency and Q beside it in the same four EQ rows are held
// to their range.
constexpr EffectParam kEqGain = {"dB", -12, 12, 0.1, 0, 1, "dB", "EQ gain", "gain", B::Refuse};
constexpr EffectParam kEqQ = {"Q", 0.1, 8, 0.1, 1, 1, "", "Q", "Q", B::Limit};
// clang-format on

constexpr EffectParam Attack(double hi) {
  // The start value is fixed at 10, so hi must not be lower; the rows pass 50 and 200.
  return {"attack", 0.1, hi, 0.1, 10, 1, "ms", "attack", "attack", B::Limit};
}
constexpr EffectParam Frequency(double lo, double hi, double initial) {
  return {"Hz", lo, hi, 1, initial, 1, "Hz", "frequency", "frequency", B::Limit};
}
// A send level below the slider's bottom is only quieter (at -144 dB silent).
constexpr EffectParam SendLevel(const char* check_name) {
  return {"chan send level", -24, 0, 0.1, 0, 1, "dB", check_name, "level", B::RefuseAbove};
}

}  // namespace

// clang-format off
const EffectBlock EFFECT_BLOCKS[NUM_EFFECT_BLOCKS] = {
    {"comp", Pcomp, "Peak Comp", "Peak Comp", 4,
     {kThreshold30, Attack(50), kRelease, kRatio4}},
    {"rms", Prms, "RMS Comp", "RMS Comp", 4,
     {kThreshold30, Attack(200), kRelease, kRatio4}},
    {"nlc", Pnlc, "Non Lin Comp", "Non Lin Comp", 3,
     {kThreshold30,
      {"sample window", 10, 2000, 1, 300, 1, "samples", "sample window", "sample window", B::Limit},
      {"ratio", 1.1, 8, 0.1, 2, 1, "", "ratio", "ratio", B::Limit}}},
    {"lim", Plim, "Limiter", "Limiter", 1,
     {{"threshold", -18, 0, 0.1, 0, 1, "dB", "threshold", "threshold", B::Limit}}},
    {"lshelf", Plshelf, "EQ: Low Shelf", "EQ Low Shelf", 3,
     {Frequency(30, 300, 100), kEqGain, kEqQ}},
    {"band1", Pband1, "EQ: Band 1", "EQ Band 1", 3,
     {Frequency(60, 1000, 500), kEqGain, kEqQ}},
    {"band2", Pband2, "EQ: Band 2", "EQ Band 2", 3,
     {Frequency(1000, 16000, 2000), kEqGain, kEqQ}},
    {"hshelf", Phshelf, "EQ: High Shelf", "EQ High Shelf", 3,
     {Frequency(4000, 16000, 8000), kEqGain, kEqQ}},
    {"hp", Php, "EQ: High Pass", "EQ High Pass", 1,
     {Frequency(60, 600, 100)}},
    // the effects gain below the slider's bottom is only quieter
    {"fxg", Pfxg, "Effects Gain", "Effects Gain", 1,
     {{"dB", -15, 15, 0.1, 0, 1, "dB", "effects gain", "gain", B::RefuseAbove}}},
    {"rev", Prev, "Reverb", "reverb send", 1,
     {SendLevel("reverb send level")}},
    {"trev", Ptrev, "Tap Reverb", "tap reverb send", 1,
     {SendLevel("tap reverb send level")}},
};
// clang-format on

const EffectBlock* FindEffectBlock(const float (*table)[EFFECT_ROW]) {
  // Matches by the array's address, not its contents, so a copy of a table is not found.
  for (const EffectBlock& b : EFFECT_BLOCKS)
    if (b.table == table) return &b;
  return nullptr;
}

const char* EffectElementUndoName(const EffectBlock& block, int element) {
  if (element == 0) return "on/off";
  // Elements count from 1 but param from 0: element 4 of "comp" is param[3], "ratio". Element 2 of
  // "lim", which has one parameter, falls through to nullptr.
  if (element >= 1 && element <= block.params) return block.param[element - 1].undo_name;
  return nullptr;
}
