// The loudness presets of the Preferences window's Delivery group: the
// targets that streaming services, podcast platforms and broadcasters ask
// for, and a free value. prefs.txt holds the figures, never the preset, so
// a file means the same target whatever presets there are.
#include <cstdio>
#include <cstring>

#include "model/model.h"
#include "settings/settings.h"

const LoudnessPreset kLoudnessPresets[NUM_LOUDNESS_PRESETS] = {
    {"Off", 0, DEFAULT_CEILING},
    {"Streaming: -14 LUFS, -1 dBTP", -14, -1},
    {"Podcast: -16 LUFS, -1 dBTP", -16, -1},
    // a mono mix measured as one channel: -16 in stereo terms
    {"Podcast mono: -19 LUFS, -1 dBTP", -19, -1},
    {"EBU R128: -23 LUFS, -1 dBTP", -23, -1},
    {"ATSC A/85: -24 LKFS, -2 dBTP", -24, -2},
    {"Free value", 0, 0},
};

int CurrentLoudnessPreset() {
  if (LoudnessOn != 1) return LOUDNESS_OFF;
  // as prefs.txt writes them ("%.1f"): rounding the tenths in floats took
  // -14.05, written "-14.1", for -14
  auto same = [](float a, float b) {
    char ta[64], tb[64];
    std::snprintf(ta, sizeof ta, "%.1f", static_cast<double>(a));
    std::snprintf(tb, sizeof tb, "%.1f", static_cast<double>(b));
    return std::strcmp(ta, tb) == 0;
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
