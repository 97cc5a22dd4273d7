// The effect blocks and their parameters, each written down once: the key
// of its faders.txt line, the Effects window's captions, ranges, steps and
// decimals, the unit and the name the engine gives a value beyond the
// range, and the names of undo steps. The Effects window, the mix document
// writer, the engine's range checks and the undo history all read this
// table, so they cannot disagree.
#pragma once

#include "model/model.h"

// What the engine does with a value beyond its control's range (a damaged
// or hand-edited faders.txt).
enum class BeyondRange {
  Refuse,       // a gain: beyond either end, the project is not mixed
  RefuseAbove,  // a level: above the top refused; below the bottom it is only quieter
  Limit,        // a setting: held to the range, with a warning
};

// Element e (1..4) of a block's row: param[e - 1].
struct EffectParam {
  const char* label;  // the Effects window's caption of its slider
  double lo, hi;      // the slider's range
  double step;
  double initial;          // shown until the project is loaded
  int decimals;            // as faders.txt writes it and the slider shows it
  const char* unit;        // "" when none
  const char* check_name;  // in the engine's message about a value beyond the range
  const char* undo_name;   // "<block> <undo_name> of <slot>"
  BeyondRange beyond;
};

constexpr int MAX_EFFECT_PARAMS = 4;

// One block: element 0 of a row switches it on (1) or off, elements
// 1..params are its parameters, the rest are unused.
struct EffectBlock {
  const char* key;  // of its line in faders.txt
  float (*table)[EFFECT_ROW];
  const char* label;      // the Effects window's switch
  const char* undo_name;  // "<undo_name> on/off of <slot>"
  int params;
  EffectParam param[MAX_EFFECT_PARAMS];
};

// In the order of the Effects window: the ten effects proper, then the two
// reverb sends.
constexpr int NUM_EFFECT_BLOCKS = 12;
extern const EffectBlock EFFECT_BLOCKS[NUM_EFFECT_BLOCKS];

// The entry of an effect table (Pcomp ... Ptrev); nullptr for any other.
const EffectBlock* FindEffectBlock(const float (*table)[EFFECT_ROW]);
// The name of element e of a block's row in undo steps: "on/off" for 0,
// the parameter's for 1..params; nullptr for the unused elements.
const char* EffectElementUndoName(const EffectBlock& block, int element);
