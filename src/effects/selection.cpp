// Slot and page arithmetic of the Effects window's channel selector and the
// routing matrices, and the in-use flags of the routing tables. No widgets:
// the windows feed these with their spinner values.
#include <cmath>

#include "effects/effects.h"
#include "model/model.h"

namespace {

// Rows of a routing table (SubAsn, VcaAsn) and rows on one matrix page.
constexpr int kRoutingRows = NUM_CHANNELS + 1;
constexpr int kPageRows = 5;

}  // namespace

int RegularSelectorSlot(double spinner_value) {
  // Compare as doubles first so that no huge value is ever cast to int.
  const double v = std::trunc(spinner_value);
  if (v > NUM_CHANNELS) return NUM_CHANNELS;
  if (!(v >= 1)) return 1;
  return static_cast<int>(v);
}

int SubmixSelectorSlot(double spinner_value, bool* clamped_high) {
  const double v = std::trunc(spinner_value + NUM_CHANNELS);
  if (clamped_high) *clamped_high = false;
  if (v > SubmixSlot(NUM_GROUPS)) {
    if (clamped_high) *clamped_high = true;
    return SubmixSlot(NUM_GROUPS);
  }
  // The spinner stops at 1, so this only guards the effect tables against a
  // value set from code: a submix selection never lands on a regular channel.
  if (!(v >= SubmixSlot(1))) return SubmixSlot(1);
  return static_cast<int>(v);
}

int MatrixPageBase(double bank_value) {
  const double page = std::trunc(bank_value - 1);
  // The bank spinner runs 1..26; the last page starts at channel 126, and
  // its rows past channel 127 hold no channel (see MatrixRowHasChannel).
  // Anything set from code is kept on a page that starts at a channel.
  if (!(page >= 0)) return 0;
  if (page >= MATRIX_BANKS) return (MATRIX_BANKS - 1) * kPageRows;
  return static_cast<int>(page) * kPageRows;
}

bool MatrixRowHasChannel(int base, int row) {
  return row >= 0 && row < kPageRows && base + row + 1 <= NUM_CHANNELS;
}

void RecomputeInUse(const int (*assign)[8], int* in_use) {
  for (int k = 0; k < NUM_GROUPS; ++k) in_use[k] = 0;
  for (int k = 0; k < NUM_GROUPS; ++k)
    for (int row = 0; row < kRoutingRows; ++row)
      if (assign[row][k] == 1) in_use[k] = 1;
}
