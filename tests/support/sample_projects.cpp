/*
 * Fills the model's global tables with fixed sample projects of rising size. The values come from
 * arithmetic on slot and index numbers, so a project is the same on every run, yet neighbouring
 * cells mostly differ. The larger projects give each index a time with ActivateIndex and its
 * points with SetPoint; one does not do the other's work.
 */
#include "support/sample_projects.h"

#include <cstdio>

#include "model/model.h"

namespace {

float (*const kBlocks[])[EFFECT_ROW] = {Pcomp,  Prms,    Pnlc, Plim, Plshelf, Pband1,
                                        Pband2, Phshelf, Php,  Pfxg, Prev,    Ptrev};

// Drops the fraction of seconds, then adds 0.25 s and index milliseconds: index 75 at 150 s
// becomes 2 min, 30.25 s, 75 ms. In MakeFullProject, indices 0 and 1 both truncate to second 0,
// and only the milliseconds keep them apart.
void ActivateIndex(int index, float seconds) {
  IndexActiveArray[index] = 1;
  IndexMin[index] = static_cast<float>(static_cast<int>(seconds) / 60);
  IndexSec[index] = static_cast<float>(static_cast<int>(seconds) % 60) + 0.25f;
  IndexMsec[index] = static_cast<float>(index % 1000);
}

}  // namespace

void SetPoint(int slot, int index, float level, float offset, float ramp, float shape) {
  const int cell = TimelineCell(slot, index);
  ChanActive[cell] = 1;
  Volume[cell] = level;
  Offset[cell] = offset;
  Ramp[cell] = ramp;
  Shape[cell] = shape;
}

void MakeDefaultProject() {
  ClearInternalArrays();
  CopyToCell(MixName, "Default Mix");
}

void MakeTypicalProject() {
  ClearInternalArrays();
  CopyToCell(MixName, "Typical Mix");
  for (int c = 1; c <= 40; ++c) {
    char name[NAME_CELL];
    std::snprintf(name, sizeof name, "take_%02d.wav", c);
    CopyToCell(NameBuffer[c], name);
    // Stays within -100 to 100: channel 1 gets -93, 28 gets 96, and 29 wraps to -98.
    Pan[c] = static_cast<float>((c * 7) % 201 - 100);
    SubAsn[c - 1][c % 2] = 1;
    if (c % 4 == 0) VcaAsn[c - 1][0] = 1;
  }
  // Set by hand to match the columns routed above: submix columns 0 and 1, VCA column 0.
  SubOn[0] = SubOn[1] = 1;
  VcaOn[0] = 1;
  for (int c = 1; c <= 8; ++c) {
    Pcomp[c][0] = 1;
    Plshelf[c][0] = 1;
    Php[c][0] = 1;
  }
  Prev[1][0] = 1;
  Prev[1][1] = -12;
  for (int k = 0; k < 100; ++k) {
    ActivateIndex(k, 2.0f * k);
    // Each index takes every fourth channel, so index 5 has points on 2, 6, up to 38, and each
    // channel has 25 points.
    for (int c = 1 + (k % 4); c <= 40; c += 4)
      SetPoint(c, k, -0.1f * static_cast<float>(k % 60), 0, k % 3 ? 0.5f : 0, 1);
    SetPoint(0, k, -1.0f, 0, 0, 1);
  }
}

void MakeFullProject() {
  ClearInternalArrays();
  CopyToCell(MixName, "Full Mix");
  for (int s = 0; s < NUM_SLOTS; ++s) {
    char name[NAME_CELL];
    if (s >= 1 && s <= NUM_CHANNELS) {
      std::snprintf(name, sizeof name, "/home/user/sessions/big/track_%03d.wav", s);
      CopyToCell(NameBuffer[s], name);
    }
    Pan[s] = static_cast<float>((s * 37) % 199 - 99);
  }
  for (float(*block)[EFFECT_ROW] : kBlocks)
    for (int s = 0; s <= SubmixSlot(8); ++s) {
      block[s][0] = 1;
      for (int e = 1; e < EFFECT_ROW; ++e) block[s][e] = static_cast<float>((s + e) % 17) - 3.5f;
    }
  for (int c = 0; c < NUM_CHANNELS; ++c)
    for (int k = 0; k < NUM_GROUPS; ++k) SubAsn[c][k] = VcaAsn[c][k] = 1;
  for (int k = 0; k < NUM_GROUPS; ++k) SubOn[k] = VcaOn[k] = 1;
  for (int n = 1; n <= NUM_GROUPS; ++n) {
    // Odd submixes are muted and even ones soloed, never both.
    MuteArray[SubmixSlot(n)] = n % 2;
    SoloArray[SubmixSlot(n)] = (n + 1) % 2;
  }
  Prhp[0] = Prlp[0] = 1;
  for (int i = 0; i < NUM_INDICES; ++i) {
    ActivateIndex(i, 0.5f * i);
    char cue[CUE_CELL];
    std::snprintf(cue, sizeof cue, "cue %d", i);
    CopyToCell(CueNameBuffer[i], cue);
    for (int s = 0; s < NUM_SLOTS; ++s)
      SetPoint(s, i, -0.37f * static_cast<float>((s + i) % 97), 0.125f * ((s + i) % 5),
               0.25f * ((s * i) % 7 + 1), 0.5f + 0.25f * ((s + 2 * i) % 9));
  }
}
