// Levels in dB and their linear gains: the one arithmetic of the editor's
// automation and of the engine's mix, so that the two never disagree.
#pragma once

#include <cmath>

// Levels at or below this many dB are silence.
constexpr double SILENCE_DB = -144.0;

// dB to linear gain; silence at or below SILENCE_DB.
inline double DbToGain(double db) {
  return db <= SILENCE_DB ? 0.0 : std::exp(db * 0.11512925464970229);  // ln(10) / 20
}
