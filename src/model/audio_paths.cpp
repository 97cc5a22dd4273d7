// Where the project's audio lives: each regular channel's track file and
// the rendered mix, as the engine reads and writes them. The engine and the
// Timeline's lanes both take them from here, so that a lane draws exactly
// the file the engine mixes.
#include <strings.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "model/model.h"

// Unsafe bytes become '_' first, then spaces are trimmed, then the first character is checked, so
// " -a/b " turns into "_a_b". The result is never empty: a name of nothing but spaces comes out as
// "mix". The test for ch < 0x20 also keeps a zero byte away from strchr, which would match it with
// its terminator.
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
  if (!s.empty() && (s[0] == '.' || s[0] == '-')) s[0] = '_';
  // Counted in bytes, and it leaves room for an extension under the usual 255-byte limit on file
  // names.
  if (s.size() > 200) s.resize(200);
  return s.empty() ? "mix" : s;
}

// An empty result means that the channel has no file: c is out of range, or the name is empty or
// "----".
std::string TrackFilePath(int c) {
  if (c < 1 || c > NUM_CHANNELS) return std::string();
  const std::string name = NameBuffer[c];
  if (name.empty() || name == "----") return std::string();
  // An empty folder must leave here, before the slash test below, as back() needs a non-empty
  // string.
  if (name[0] == '/' || WavDirName[0] == '\0') return name;
  // "~/" is the home folder, as in the engine's own folder setting.
  std::string dir = ExpandHomePath(WavDirName);
  if (dir.back() != '/') dir += '/';
  return dir + name;
}

namespace {
const char* const kFormatWords[NUM_FORMATS] = {"wav", "flac", "float", "mp3", "opus"};
}  // namespace

const char* FormatWord(int format) {
  return format >= 0 && format < NUM_FORMATS ? kFormatWords[format] : "wav";
}

int FormatOfWord(const std::string& word) {
  // strcasecmp stops at a zero byte, so the length test rejects a word that carries more bytes
  // after one.
  for (int f = 0; f < NUM_FORMATS; ++f)
    if (strcasecmp(word.c_str(), kFormatWords[f]) == 0 &&
        word.size() == std::strlen(kFormatWords[f]))
      return f;
  return -1;
}

std::string FormatWordList() {
  std::string list;
  for (const char* word : kFormatWords) list += (list.empty() ? "" : ", ") + std::string(word);
  return list;
}

std::string FormatExtension(int format) {
  switch (format) {
    case FORMAT_FLAC:
      return ".flac";
    case FORMAT_MP3:
      return ".mp3";
    case FORMAT_OPUS:
      return ".opus";
    default:
      return ".wav";
  }
}

std::string MixFileExtension() { return FormatExtension(OutputFormat); }

std::string MixFilePath() {
  std::string dir = ExpandHomePath(MixDirName);
  if (!dir.empty() && dir.back() != '/') dir += '/';
  return dir + SafeFileName(MixName) + MixFileExtension();
}

// The stem takes the folder and extension of mix_path: "/m/song.flac" with bus "Drums" gives
// "/m/song - Drums.flac". A '/' in the bus name becomes '_' and so can't change the folder.
std::string StemFilePath(const std::string& mix_path, const std::string& bus) {
  const std::size_t slash = mix_path.rfind('/');
  const std::string dir =
      slash == std::string::npos ? std::string() : mix_path.substr(0, slash + 1);
  std::string base = slash == std::string::npos ? mix_path : mix_path.substr(slash + 1);
  std::string ext = MixFileExtension();
  const std::size_t dot = base.rfind('.');
  // A dot in first place belongs to the name; such a name gets the extension of the current output
  // format.
  if (dot != std::string::npos && dot > 0) {
    ext = base.substr(dot);
    base.resize(dot);
  }
  return dir + SafeFileName(base + " - " + bus) + ext;
}

namespace {

double Clock(const float* t) { return t[0] * 60.0 + t[1] + t[2] / 1000.0; }
bool ClockSet(const float* t) { return t[0] != 0 || t[1] != 0 || t[2] != 0; }

}  // namespace

double MixFileStart() {
  double start = PreviewOn == 1 ? Clock(PreviewArray) : 0.0;
  if (ClockSet(XinArray)) start = std::max(start, Clock(XinArray));
  return start - HeadTailArray[0];
}
