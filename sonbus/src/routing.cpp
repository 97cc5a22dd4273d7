/*
 * Decides from the mute, solo and assignment arrays which channels and submixes are audible, and
 * builds the paths of track files and of the finished mix. Channels and submixes share one solo
 * array, so a solo anywhere silences each strip that is neither soloed itself nor linked to a
 * soloed one.
 */
#include "routing.h"

#include <cstring>
#include <string>

#include "model/model.h"
#include "render.h"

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
  // A soloed submix keeps its unmuted feeding channels audible, or it would have nothing to play.
  for (int k = 1; k <= NUM_GROUPS; ++k)
    if (Feeds(c, k) && SoloArray[SubmixSlot(k)] == 1) return true;
  return false;
}

bool SubmixHeard(int k) {
  const int slot = SubmixSlot(k);
  // Unlike a channel's, a submix's mute wins over its own solo.
  if (MuteArray[slot] == 1) return false;
  if (!AnySolo() || SoloArray[slot] == 1) return true;
  // A soloed channel opens the submixes it feeds, since its sound travels through them.
  for (int c = 1; c <= NUM_CHANNELS; ++c)
    if (Feeds(c, k) && SoloArray[c] == 1) return true;
  return false;
}

std::string SafeFileName(const std::string& name) {
  std::string s;
  for (unsigned char ch : name) {
    if (ch < 0x20 || ch == 0x7f || std::strchr("/\\:*?\"<>|", ch))
      s += '_';
    else
      s += static_cast<char>(ch);
  }
  while (!s.empty() && s.back() == ' ') s.pop_back();
  std::size_t first = s.find_first_not_of(' ');
  s = first == std::string::npos ? std::string() : s.substr(first);
  // A leading dot would hide the file and a dash could pass for an option: " -a/b " ends as
  // "_a_b".
  if (!s.empty() && (s[0] == '.' || s[0] == '-')) s[0] = '_';
  if (s.size() > 200) s.resize(200);
  return s.empty() ? "mix" : s;
}

std::string TrackPath(int c) {
  const std::string name = NameBuffer[c];
  if (name.empty() || name == "----") return std::string();
  if (name[0] == '/' || WavDirName[0] == '\0') return name;
  // "~/" is the home folder, as in the engine's own folder setting.
  std::string dir = ExpandHomePath(WavDirName);
  if (dir.back() != '/') dir += '/';
  return dir + name;
}

std::string DefaultOutputPath() {
  std::string dir = ExpandHomePath(MixDirName);
  if (!dir.empty() && dir.back() != '/') dir += '/';
  return dir + SafeFileName(MixName) + ".wav";
}

}  // namespace sonbus
