// The mix's rules of hearing and of its range, shared by the engine and the
// editor.
#include "model/mix_rules.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "model/model.h"

namespace {

bool AnySolo() {
  for (int c = 1; c <= NUM_CHANNELS; ++c)
    if (SoloArray[c] == 1) return true;
  for (int k = 1; k <= NUM_GROUPS; ++k)
    if (SoloArray[SubmixSlot(k)] == 1) return true;
  return false;
}

double ClockSeconds(const float* t) { return t[0] * 60.0 + t[1] + t[2] / 1000.0; }

bool ClockSet(const float* t) { return t[0] != 0 || t[1] != 0 || t[2] != 0; }

// [start, end) from the preview and Xin / Xout settings.
bool RangeBounds(double fs, MixRange& r, std::string& error) {
  if (PreviewOn == 1) {
    r.start = SecondsToFrames(ClockSeconds(PreviewArray), fs);
    const long long len = SecondsToFrames(PreviewArray[3], fs);
    if (len <= 0) {
      error = "preview mode is on but the preview length is 0 s";
      return false;
    }
    r.end = r.start + len;
  }
  if (ClockSet(XinArray)) r.start = std::max(r.start, SecondsToFrames(ClockSeconds(XinArray), fs));
  if (ClockSet(XoutArray)) r.end = std::min(r.end, SecondsToFrames(ClockSeconds(XoutArray), fs));
  return true;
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

Hearing SlotHearing(int slot) {
  if (slot >= 1 && slot <= NUM_CHANNELS) {
    if (!ChannelHeard(slot)) {
      // Not heard: by its own mute (which wins over a solo elsewhere), or
      // because something else is soloed.
      const bool own_mute = MuteArray[slot] == 1 && SoloArray[slot] != 1;
      return own_mute ? Hearing::Muted : Hearing::NotHeardSolo;
    }
    // A heard channel that feeds submixes is heard through one of them; a
    // submix it feeds that is not heard then is muted (a solo elsewhere
    // that leaves the channel heard runs through that submix).
    bool feeds_any = false;
    for (int k = 1; k <= NUM_GROUPS; ++k) {
      if (!Feeds(slot, k)) continue;
      if (SubmixHeard(k)) return Hearing::Heard;
      feeds_any = true;
    }
    return feeds_any ? Hearing::Muted : Hearing::Heard;
  }
  if (slot >= SubmixSlot(1) && slot <= SubmixSlot(NUM_GROUPS)) {
    const int k = slot - SubmixSlot(1) + 1;
    if (SubmixHeard(k)) return Hearing::Heard;
    return MuteArray[slot] == 1 ? Hearing::Muted : Hearing::NotHeardSolo;
  }
  return Hearing::Heard;
}

const char* HearingText(Hearing h) {
  switch (h) {
    case Hearing::Muted:
      return "muted";
    case Hearing::NotHeardSolo:
      return "not heard (solo)";
    case Hearing::Heard:
      break;
  }
  return "";
}

std::vector<int> HeardTrackChannels() {
  std::vector<int> slots;
  for (int c = 1; c <= NUM_CHANNELS; ++c)
    if (!TrackFilePath(c).empty() && ChannelHeard(c)) slots.push_back(c);
  return slots;
}

long long SecondsToFrames(double seconds, double fs) {
  if (!(seconds > 0)) return 0;
  // held far below the range of long long, so that sums of ranges never
  // overflow (a billion hours is no mix anyway)
  return std::llround(std::min(seconds * fs, 1e15));
}

bool ComputeMixRange(long long longest, double fs, MixRange& r, std::string& error) {
  r = MixRange();
  r.longest = longest;
  r.end = longest;
  if (!RangeBounds(fs, r, error)) return false;
  char b[200];
  if (r.start >= longest) {
    std::snprintf(b, sizeof b,
                  "nothing to render: the range starts at %.3f s, after every track has ended "
                  "(the longest ends at %.3f s)",
                  r.start / fs, longest / fs);
    error = b;
    return false;
  }
  if (r.end <= r.start) {
    std::snprintf(b, sizeof b, "nothing to render: the range %.3f s .. %.3f s is empty",
                  r.start / fs, r.end / fs);
    error = b;
    return false;
  }
  r.head = SecondsToFrames(HeadTailArray[0], fs);
  r.tail = SecondsToFrames(HeadTailArray[1], fs);
  return true;
}
