#include "project/routing.h"

#include <cstring>
#include <string>

#include "model/model.h"

namespace sonbus {

namespace {

bool AnySolo() {
  for (int c = 1; c <= NUM_CHANNELS; ++c)
    if (SoloArray[c] == 1) return true;
  for (int k = 1; k <= NUM_GROUPS; ++k)
    if (SoloArray[SubmixSlot(k)] == 1) return true;
  return false;
}

}  // namespace

bool Feeds(int c, int k) { return SubAsn[c - 1][k - 1] == 1; }

bool ChannelHeard(int c) {
  const bool muted = MuteArray[c] == 1, solo = SoloArray[c] == 1;
  if (!AnySolo()) return !muted;
  if (solo) return true;  // a channel's own solo overrides its own mute
  if (muted) return false;
  for (int k = 1; k <= NUM_GROUPS; ++k)
    if (Feeds(c, k) && SoloArray[SubmixSlot(k)] == 1) return true;
  return false;
}

bool SubmixHeard(int k) {
  const int slot = SubmixSlot(k);
  if (MuteArray[slot] == 1) return false;
  if (!AnySolo() || SoloArray[slot] == 1) return true;
  for (int c = 1; c <= NUM_CHANNELS; ++c)
    if (Feeds(c, k) && SoloArray[c] == 1) return true;
  return false;
}

// The names live with the model, where the editor's Timeline finds
// them too.
std::string TrackPath(int c) { return ::TrackFilePath(c); }

std::string DefaultOutputPath() { return ::MixFilePath(); }

}  // namespace sonbus
