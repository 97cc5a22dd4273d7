// Which channel slot each strip of the Faders window shows.
#include "model/model.h"

int StripSlot(int bank, int strip) {
  if (bank < 1 || bank > NUM_BANKS) return -1;
  if (strip >= 1 && strip <= REGULAR_STRIPS) {
    // The last bank holds channels 121..127 on strips 1..7 only.
    const int channel = REGULAR_STRIPS * (bank - 1) + strip;
    return channel <= NUM_CHANNELS ? channel : -1;
  }
  // Only banks 1..8 have a submix and a VCA to show.
  if (strip == SUBMIX_STRIP) return bank <= NUM_GROUPS ? SubmixSlot(bank) : -1;
  if (strip == VCA_STRIP) return bank <= NUM_GROUPS ? VcaSlot(bank) : -1;
  if (strip == MASTER_STRIP) return MASTER_SLOT;
  return -1;
}

int BankFromValue(double value) {
  if (!(value >= 1)) return 1;  // also catches NaN
  if (value >= NUM_BANKS) return NUM_BANKS;
  return static_cast<int>(value);
}

int StoredIndexFromValue(double value) {
  const double k = value - 1;
  if (!(k >= 0)) return 0;
  if (k >= NUM_INDICES - 1) return NUM_INDICES - 1;
  return static_cast<int>(k);
}
