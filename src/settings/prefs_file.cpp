// prefs.txt: the render settings as key/value lines, composed and parsed
// without widgets so that the engine reads the file with the same code.
#include <strings.h>

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "document/document.h"
#include "model/model.h"
#include "settings/settings.h"

namespace {

void AppendFormat(std::string& out, const char* fmt, double a) {
  char line[128];
  std::snprintf(line, sizeof line, fmt, a);
  out += line;
}

void AppendFormat3(std::string& out, const char* fmt, double a, double b, double c) {
  // %.3f of a float can run to 40 digits; the buffer holds three of them.
  char line[256];
  std::snprintf(line, sizeof line, fmt, a, b, c);
  out += line;
}

void AppendTextLine(std::string& out, const char* key, const char* text) {
  out += key;
  out += '\t';
  out += text;
  out += '\n';
}

// True when the value is not written as zero with three decimals ("0.000"
// or "-0.000"): a value that would be written so reads back as 0 and would
// not be written by the next store, so it is left out like 0 itself.
bool WritesNonZero(float v) { return std::nearbyint(static_cast<double>(v) * 1000.0) != 0.0; }

bool AnyNonZero(const float* v, int n) {
  for (int i = 0; i < n; ++i)
    if (WritesNonZero(v[i])) return true;  // NaN counts as set
  return false;
}

// The pan law is written when its one-decimal text lies within 0.0..6.0:
// 6.04 is written as 6.0; 6.05 would be written as 6.1, which the engine
// does not take, so it is not written at all. 0 is written ("pan\t0.0").
bool PanlawIsWritten(float v) {
  const double tenths = std::nearbyint(static_cast<double>(v) * 10.0);
  return tenths >= 0.0 && tenths <= PAN_LAW_HIGHEST * 10;
}

// Where the numbers that are not finite are counted during one read, and
// the key of the line being read.
BadNumbers* g_bad = nullptr;
const char* g_key = "";
std::size_t g_line = 0;  // where the line being read begins in the text

// kept: what the setting is left at when it is not read as 0.
void NoteBadNumber(const std::string& field, const std::string& kept = std::string()) {
  if (g_bad == nullptr) return;
  std::size_t i = field.find_first_not_of(" \t");
  std::string text = i == std::string::npos ? std::string("(empty)") : field.substr(i, 40);
  g_bad->Add(std::string(g_key) + " " + text, g_line, kept);
}

// A decimal field: false, counted, for text that is not a number ("abc",
// an empty field), "nan", "inf" and numbers beyond the float range; kept
// names what the caller then leaves the setting at, empty when it reads 0.
bool ReadNumber(const std::string& field, float& value, const std::string& kept = std::string()) {
  if (StartsWithNumber(field) && RoundsToFloat(std::strtod(field.c_str(), nullptr), value))
    return true;
  NoteBadNumber(field, kept);
  return false;
}

// The same, read as 0 when it is not a number.
float ToFloat(const std::string& field) {
  float f;
  return ReadNumber(field, f) ? f : 0.0f;
}

// A word of a setting, in any case, blanks around it aside ("Off", "FLAC").
bool IsWord(const std::string& field, const char* word) {
  const std::size_t a = field.find_first_not_of(" \t");
  if (a == std::string::npos) return *word == '\0';
  const std::size_t b = field.find_last_not_of(" \t");
  // lengths first: the field may hold NUL bytes, at which a comparison of
  // C strings would stop early
  const std::size_t length = b - a + 1;
  return length == std::strlen(word) && strncasecmp(field.c_str() + a, word, length) == 0;
}

// A delivery figure: a number alone or followed by its unit ("-16",
// "-16 LUFS"); anything else after it ("-1O" for -10) makes it not a
// number, since read as its first digits a mistyped target would be held
// to the loudest one.
bool ReadDeliveryNumber(const std::string& field, const char* unit, float& value,
                        const std::string& kept) {
  char* end = nullptr;
  const double v = StartsWithNumber(field) ? std::strtod(field.c_str(), &end) : NAN;
  const std::string after = end != nullptr ? std::string(end) : std::string();
  const bool alone = after.find_first_not_of(" \t") == std::string::npos || IsWord(after, unit);
  if (alone && RoundsToFloat(v, value)) return true;
  NoteBadNumber(field, kept);
  return false;
}

// An integer field: the digits up to the first other character, held to
// the range of an int. A field without digits ("inf", "x") reads as 0 and
// is counted like a value that is not finite.
int ToInt(const std::string& field) {
  if (!StartsWithWholeNumber(field)) {
    NoteBadNumber(field);
    return 0;
  }
  const long v = std::strtol(field.c_str(), nullptr, 10);
  if (v > INT_MAX) return INT_MAX;
  if (v < INT_MIN) return INT_MIN;
  return static_cast<int>(v);
}

// A decimal number truncated to an integer ("outbits" 16.9 is 16).
int TruncatedToInt(const std::string& field) {
  char* end = nullptr;
  const double v = std::strtod(field.c_str(), &end);
  if (!std::isfinite(v) || end == field.c_str()) {
    NoteBadNumber(field);
    return 0;
  }
  if (v >= static_cast<double>(INT_MAX)) return INT_MAX;
  if (v <= static_cast<double>(INT_MIN)) return INT_MIN;
  return static_cast<int>(v);
}

// Splits the fields of one line (the text after the key) at tabs, a run of
// tabs counting as one separator. The last field wanted runs to the end of
// the line, tabs and blanks included.
int SplitFields(const std::string& rest, std::string* fields, int wanted) {
  std::size_t pos = 0;
  for (int i = 0; i < wanted; ++i) {
    if (i < wanted - 1) pos = std::min(rest.find_first_not_of('\t', pos), rest.size());
    if (i == wanted - 1) {
      fields[i] = rest.substr(pos);
      return wanted;
    }
    const std::size_t tab = rest.find('\t', pos);
    if (tab == std::string::npos) {
      fields[i] = rest.substr(pos);
      return i + 1;
    }
    fields[i] = rest.substr(pos, tab - pos);
    pos = tab + 1;
  }
  return wanted;
}

bool KeyIs(const std::string& key, const char* name) { return key == name; }

// Where the values limited to their control's range during one read are
// noted ("pan 7 read as 6").
std::vector<std::string>* g_limited = nullptr;

// A value read from the file, kept within what its control in the
// Preferences window takes: the window then never shows a value that the
// writer would leave out or the engine would not use.
template <typename T>
T Limited(T v, T lowest, T highest) {
  if (v >= lowest && v <= highest) return v;
  const T kept = v < lowest ? lowest : highest;
  if (g_limited != nullptr)
    g_limited->push_back(std::string(g_key) + " " + ReportedNumber(v) + " read as " +
                         ReportedNumber(kept));
  return kept;
}

constexpr float kLongestTime = 9999.0f;  // the time fields' top

// The delivery settings' lines: a loudness target ("loudness -16.0", or
// "off" in any case), the true-peak ceiling, stems and dual-mono metering
// (keys alone, like "mono") and the output format (a word of kFormatWords,
// in any case). A target or ceiling that is not a number is counted and leaves the
// setting at its default (no target, a ceiling of -1 dBTP): read as 0, a
// target would be held to the loudest one and a ceiling would rise to 0
// dBTP. Another format is noted ("format aac read as wav").
// "channelstems post" or "channelstems pre" (any case): the stems are one
// per channel, after or before its fader; another word is noted and leaves
// the setting as it was.
void ApplyChannelStemsLine(const std::string& rest) {
  if (IsWord(rest, "post")) {
    StemSource = STEMS_POST_FADER;
  } else if (IsWord(rest, "pre")) {
    StemSource = STEMS_PRE_FADER;
  } else if (g_limited != nullptr) {
    const std::size_t a = rest.find_first_not_of(" \t");
    g_limited->push_back(std::string(Str_channelstems) + " " +
                         (a == std::string::npos ? "(empty)" : rest.substr(a, 40)) + " read as " +
                         (StemSource == STEMS_POST_FADER  ? "post"
                          : StemSource == STEMS_PRE_FADER ? "pre"
                                                          : "the buses' stems"));
  }
}

void ApplyDeliveryLine(const std::string& key, const std::string& rest) {
  float v;
  if (KeyIs(key, Str_channelstems)) {
    ApplyChannelStemsLine(rest);
  } else if (KeyIs(key, Str_loudness)) {
    if (IsWord(rest, "off")) {
      LoudnessOn = 0;
    } else if (ReadDeliveryNumber(
                   rest, "LUFS", v,
                   LoudnessOn == 1 ? ShownNumber(LoudnessTarget, 0, 1) + " LUFS" : "off")) {
      LoudnessOn = 1;
      LoudnessTarget = Limited(v, LOWEST_LOUDNESS_TARGET, HIGHEST_LOUDNESS_TARGET);
    }
  } else if (KeyIs(key, Str_ceiling)) {
    if (ReadDeliveryNumber(rest, "dBTP", v, ShownNumber(TruePeakCeiling, 0, 1) + " dBTP"))
      TruePeakCeiling = Limited(v, LOWEST_CEILING, HIGHEST_CEILING);
  } else if (KeyIs(key, Str_format)) {
    const std::size_t a = rest.find_first_not_of(" \t");
    const std::size_t b = rest.find_last_not_of(" \t");
    const int format = a == std::string::npos ? -1 : FormatOfWord(rest.substr(a, b - a + 1));
    if (format >= 0) {
      OutputFormat = format;
    } else if (g_limited != nullptr) {
      g_limited->push_back(std::string(Str_format) + " " +
                           (a == std::string::npos ? "(empty)" : rest.substr(a, 40)) + " read as " +
                           FormatWord(OutputFormat));
    }
  }
}

bool IsDeliveryKey(const std::string& key) {
  return KeyIs(key, Str_loudness) || KeyIs(key, Str_ceiling) || KeyIs(key, Str_format) ||
         KeyIs(key, Str_channelstems);
}

// Written only when they differ from their defaults, so that the file of a
// project that never set them keeps its bytes.
void AppendDeliveryLines(std::string& out) {
  if (LoudnessOn == 1) AppendFormat(out, "loudness\t%.1f\n", LoudnessTarget);
  // compared as written: a ceiling that would read back as the default is
  // the default
  std::string ceiling, default_ceiling;
  AppendFormat(ceiling, "ceiling\t%.1f\n", TruePeakCeiling);
  AppendFormat(default_ceiling, "ceiling\t%.1f\n", DEFAULT_CEILING);
  if (ceiling != default_ceiling) out += ceiling;
  if (StemsOn == 1) out += "stems\n";
  if (StemSource == STEMS_POST_FADER) out += "channelstems\tpost\n";
  if (StemSource == STEMS_PRE_FADER) out += "channelstems\tpre\n";
  if (DualMonoOn == 1) out += "dualmono\n";
  if (MixRate != 0) out += "rate\t" + std::to_string(MixRate) + "\n";
  if (GainOnlyOn == 1) out += "gainonly\n";
  if (DitherShape == DITHER_SHAPED) out += "noiseshaping\n";
  if (Mp3Vbr == 1) out += "vbr\n";
  if (CueSheetOn == 1) out += "cuesheet\n";
  if (OutputFormat != FORMAT_WAV) out += std::string("format\t") + FormatWord(OutputFormat) + "\n";
}

// Where the texts that did not go into their cells as they stood are noted
// during one read (none when null), and the text read, for their lines.
CellChanges* g_cells = nullptr;
std::string_view g_text;

// The text settings: a key, its cell and what the reports call it.
struct TextSetting {
  const char* const* key;
  char* cell;
  std::size_t size;
  const char* what;
};

// Stores a text setting's line; false when key is not one.
bool ApplyTextLine(const std::string& key, const std::string& rest) {
  const TextSetting settings[] = {
      {&Str_path, Path, sizeof Path, "the engine folder"},
      {&Str_wavdir, WavDirName, sizeof WavDirName, "the wave folder"},
      {&Str_mixdir, MixDirName, sizeof MixDirName, "the mix folder"},
      {&Str_oname, MixName, sizeof MixName, "the mix name"},
      {&Str_device, DeviceName, sizeof DeviceName, "the play device"},
      {&Str_launch, LaunchCommand, sizeof LaunchCommand, "the launch command"},
  };
  for (const TextSetting& setting : settings) {
    if (!KeyIs(key, *setting.key)) continue;
    const unsigned change = CopyTextToCell(setting.cell, setting.size, rest);
    if (g_cells != nullptr) g_cells->Add(g_text, g_line, setting.what, change, setting.size);
    return true;
  }
  return false;
}

// The settings that a key alone turns on ("mono"); false when key is not
// one. A word after it other than "on" ("mono off") is noted, as the line
// turns the setting on all the same.
bool ApplySwitchLine(const std::string& key, const std::string& rest) {
  int* setting = KeyIs(key, Str_mono)           ? &monoOn
                 : KeyIs(key, Str_stems)        ? &StemsOn
                 : KeyIs(key, Str_dualmono)     ? &DualMonoOn
                 : KeyIs(key, Str_gainonly)     ? &GainOnlyOn
                 : KeyIs(key, Str_noiseshaping) ? &DitherShape
                 : KeyIs(key, Str_vbr)          ? &Mp3Vbr
                 : KeyIs(key, Str_cuesheet)     ? &CueSheetOn
                                                : nullptr;
  if (setting == nullptr) return false;
  *setting = 1;
  const std::size_t a = rest.find_first_not_of(" \t");
  if (a != std::string::npos && !IsWord(rest, "on") && g_limited != nullptr)
    g_limited->push_back(key + " " + rest.substr(a, 40) + " read as on");
  return true;
}

// Stores the fields of one owned line. rest is what follows the key's tab;
// has_fields is false when the key stands alone on its line.
void ApplyPreferenceLine(const std::string& key, bool has_fields, const std::string& rest) {
  g_key = FindKey(key);
  if (g_key == nullptr) g_key = "";
  if (ApplySwitchLine(key, rest)) return;
  if (!has_fields) return;  // a key without its fields changes nothing
  if (IsDeliveryKey(key)) {
    ApplyDeliveryLine(key, rest);
    return;
  }

  std::string f[3];
  if (KeyIs(key, Str_start) || KeyIs(key, Str_xin) || KeyIs(key, Str_xout)) {
    float* target = KeyIs(key, Str_start) ? PreviewArray
                    : KeyIs(key, Str_xin) ? XinArray
                                          : XoutArray;
    // a field the line lacks is empty: counted like text, read as 0
    SplitFields(rest, f, 3);
    for (int i = 0; i < 3; ++i) target[i] = Limited(ToFloat(f[i]), 0.0f, kLongestTime);
  } else if (KeyIs(key, Str_pre)) {
    // "On" is on: read otherwise, a preview would be mixed as the whole
    // range. Another word leaves the setting and is noted.
    if (IsWord(rest, "on")) {
      PreviewOn = 1;
    } else if (IsWord(rest, "off")) {
      PreviewOn = 0;
    } else if (g_limited != nullptr) {
      const std::size_t a = rest.find_first_not_of(" \t");
      g_limited->push_back(std::string(Str_pre) + " " +
                           (a == std::string::npos ? "(empty)" : rest.substr(a, 40)) + " read as " +
                           (PreviewOn == 1 ? "on" : "off"));
    }
  } else if (KeyIs(key, Str_length)) {
    PreviewArray[3] = Limited(ToFloat(rest), 0.0f, kLongestTime);
  } else if (KeyIs(key, Str_head)) {
    HeadTailArray[0] = Limited(ToFloat(rest), 0.0f, kLongestTime);
  } else if (KeyIs(key, Str_tail)) {
    HeadTailArray[1] = Limited(ToFloat(rest), 0.0f, kLongestTime);
  } else if (KeyIs(key, Str_panlaw)) {
    PanlawStore = Limited(ToFloat(rest), 0.0f, static_cast<float>(PAN_LAW_HIGHEST));
  } else if (KeyIs(key, Str_rate)) {
    // 0: the tracks' own rate, as when the line is not there
    const int rate = TruncatedToInt(rest);
    MixRate = rate == 0 ? 0 : Limited(rate, LOWEST_MIX_RATE, HIGHEST_MIX_RATE);
  } else if (KeyIs(key, Str_outbits)) {
    OutbitsStore = TruncatedToInt(rest);
  } else if (KeyIs(key, Str_dither)) {
    DitherBits = Limited(ToInt(rest), 0, DITHER_HIGHEST);
  } else if (KeyIs(key, Str_color)) {
    color = Limited(ToInt(rest), 0, 255);
  } else if (KeyIs(key, Str_play)) {
    PlayMode = ToInt(rest);
  } else {
    ApplyTextLine(key, rest);
  }
}

}  // namespace

std::string ComposePreferencesText(const std::string& old_text) {
  std::string kept = old_text;
  ScrubPrefs(kept);

  std::string out;
  out += PreviewOn == 1 ? "pre\ton\n" : "pre\toff\n";
  AppendFormat3(out, "start\t%.3f\t%.3f\t%.0f\n", PreviewArray[0], PreviewArray[1],
                PreviewArray[2]);
  AppendFormat(out, "length\t%.3f\n", PreviewArray[3]);
  if (AnyNonZero(XinArray, 3))
    AppendFormat3(out, "xin\t%.3f\t%.3f\t%.3f\n", XinArray[0], XinArray[1], XinArray[2]);
  if (AnyNonZero(XoutArray, 3))
    AppendFormat3(out, "xout\t%.3f\t%.3f\t%.3f\n", XoutArray[0], XoutArray[1], XoutArray[2]);
  if (WritesNonZero(HeadTailArray[0])) AppendFormat(out, "head\t%.3f\n", HeadTailArray[0]);
  if (WritesNonZero(HeadTailArray[1])) AppendFormat(out, "tail\t%.3f\n", HeadTailArray[1]);
  // A one-character engine directory or launch command is taken as unset.
  if (std::strlen(Path) >= 2) AppendTextLine(out, Str_path, Path);
  if (MixDirName[0] != '\0') AppendTextLine(out, Str_mixdir, MixDirName);
  if (WavDirName[0] != '\0') AppendTextLine(out, Str_wavdir, WavDirName);
  if (PanlawIsWritten(PanlawStore)) AppendFormat(out, "pan\t%.1f\n", PanlawStore);
  out += "outbits\t" + std::to_string(OutbitsStore) + "\n";
  out += "dither\t" + std::to_string(DitherBits) + "\n";
  if (monoOn == 1) out += "mono\n";
  out += "color\t" + std::to_string(color) + "\n";
  if (std::strlen(LaunchCommand) >= 2) AppendTextLine(out, Str_launch, LaunchCommand);
  // Playback settings only when the user set them: a project that never
  // did keeps its bytes.
  if (PlayMode != 0) out += "play\t" + std::to_string(PlayMode) + "\n";
  if (std::strcmp(DeviceName, "default") != 0) AppendTextLine(out, Str_device, DeviceName);
  AppendDeliveryLines(out);
  out += kept;
  out += "end\n";
  return out;
}

void ApplyPreferencesText(const std::string& file_text, BadNumbers* bad,
                          std::vector<std::string>* limited, CellChanges* cells) {
  BadNumbers local;
  g_bad = bad != nullptr ? bad : &local;
  g_limited = limited;
  g_cells = cells;
  struct Done {
    ~Done() {
      g_bad = nullptr;
      g_limited = nullptr;
      g_cells = nullptr;
      g_text = std::string_view();
    }
  } done;
  // A recall gives what a fresh start gets from the same file.
  ResetRenderSettings();
  std::string scratch;
  const std::string& text = ReadableText(file_text, scratch);
  g_text = text;
  // Line by line: a key counts only as the first field of a line (after any
  // leading tabs), and its handler reads only the rest of that line.
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t eol = text.find('\n', pos);
    if (eol == std::string::npos) eol = text.size();
    std::size_t key_begin = pos;
    while (key_begin < eol && text[key_begin] == '\t') ++key_begin;
    std::size_t key_end = key_begin;
    while (key_end < eol && text[key_end] != '\t') ++key_end;
    const std::string key = text.substr(key_begin, key_end - key_begin);
    if (key == "end") return;
    if (!key.empty() && CheckForKey(key.c_str()) == 1) {
      const bool has_fields = key_end < eol;
      const std::string rest =
          has_fields ? text.substr(key_end + 1, eol - key_end - 1) : std::string();
      g_line = pos;
      ApplyPreferenceLine(key, has_fields, rest);
    }
    pos = eol + 1;
  }
}
