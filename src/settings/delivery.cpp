// The loudness presets of the Preferences window's Delivery group: the
// targets that streaming services, podcast platforms and broadcasters ask
// for, and a free value.
#include <cmath>

#include "model/model.h"
#include "settings/settings.h"

const LoudnessPreset kLoudnessPresets[NUM_LOUDNESS_PRESETS] = {
    {"Off", 0, DEFAULT_CEILING},
    {"Streaming: -14 LUFS, -1 dBTP", -14, -1},
    {"Podcast: -16 LUFS, -1 dBTP", -16, -1},
    {"EBU R128: -23 LUFS, -1 dBTP", -23, -1},
    {"ATSC A/85: -24 LKFS, -2 dBTP", -24, -2},
    {"Free value", 0, 0},
};

int CurrentLoudnessPreset() {
  if (LoudnessOn != 1) return LOUDNESS_OFF;
  // as prefs.txt writes them, to a tenth
  auto same = [](float a, float b) {
    return std::nearbyint(a * 10.0f) == std::nearbyint(b * 10.0f);
  };
  for (int p = LOUDNESS_OFF + 1; p < LOUDNESS_FREE; ++p)
    if (same(LoudnessTarget, kLoudnessPresets[p].lufs) &&
        same(TruePeakCeiling, kLoudnessPresets[p].ceiling))
      return p;
  return LOUDNESS_FREE;
}

void ApplyLoudnessPreset(int preset) {
  if (preset == LOUDNESS_OFF) {
    LoudnessOn = 0;
    return;
  }
  LoudnessOn = 1;
  if (preset > LOUDNESS_OFF && preset < LOUDNESS_FREE) {
    LoudnessTarget = kLoudnessPresets[preset].lufs;
    TruePeakCeiling = kLoudnessPresets[preset].ceiling;
  }
}
