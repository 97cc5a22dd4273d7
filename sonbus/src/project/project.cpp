#include "project/project.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "document/document.h"
#include "model/model.h"
#include "settings/settings.h"

namespace sonbus {

namespace {

const char kNotMixed[] = "; the project is not mixed";

// The 1-based line of position at in the text the readers saw (line ends
// as LF only: the same lines as the file's).
int LineAt(const std::string& file_text, std::size_t at) {
  std::string scratch;
  const std::string& text = ReadableText(file_text, scratch);
  int line = 1;
  for (std::size_t i = 0; i < at && i < text.size(); ++i)
    if (text[i] == '\n') ++line;
  return line;
}

// The line of prefs.txt that a setting was read from: the last one with
// that key (the last occurrence wins); 0 when none has it.
int LineOfKey(const std::string& file_text, const std::string& key) {
  std::string scratch;
  const std::string& text = ReadableText(file_text, scratch);
  int line = 0, found = 0;
  for (std::size_t pos = 0; pos < text.size();) {
    std::size_t eol = text.find('\n', pos);
    if (eol == std::string::npos) eol = text.size();
    ++line;
    std::size_t a = pos;
    while (a < eol && text[a] == '\t') ++a;
    std::size_t b = a;
    while (b < eol && text[b] != '\t') ++b;
    const std::string first = text.substr(a, b - a);
    if (first == "end") break;
    if (first == key) found = line;
    pos = eol + 1;
  }
  return found;
}

std::string FileLine(const char* file, int line) {
  return line > 0 ? std::string(file) + " line " + std::to_string(line) : std::string(file);
}

// "faders.txt line 4: v 1 abc is not a number (nor are 2 more values); the
// project is not mixed": a value that is not a number would be mixed as 0.
std::string DescribeNotNumbers(const char* file, const std::string& text, const BadNumbers& bad) {
  std::string out =
      FileLine(file, LineAt(text, bad.first_at)) + ": " + bad.first + " is not a number";
  if (bad.count == 2) out += " (nor is 1 more value)";
  if (bad.count > 2) out += " (nor are " + std::to_string(bad.count - 1) + " more values)";
  return out + kNotMixed;
}

// The settings that fix how long the mix is: beyond their range (a tail of
// 1e30 s) they would turn into hours of silence, so the project is refused.
bool SetsTheLength(const std::string& key) {
  static const char* const kKeys[] = {"start", "length", "xin", "xout", "head", "tail"};
  for (const char* k : kKeys)
    if (key == k) return true;
  return false;
}

// A delivery setting held to its range ("loudness -70 read as -60") is
// safe to mix only when what is used is quieter, or its ceiling lower, than
// what the file asks for.
bool HeldLouder(const std::string& key, const std::string& entry) {
  if (key != Str_loudness && key != Str_ceiling) return false;
  const std::size_t as = entry.find(" read as ");
  if (as == std::string::npos) return true;
  const double asked = std::strtod(entry.c_str() + key.size() + 1, nullptr);
  const double used = std::strtod(entry.c_str() + as + 9, nullptr);
  return !(used < asked);
}

// The unit of a setting's value as the refusals name it.
const char* UnitOf(const std::string& key) {
  if (SetsTheLength(key)) return " s";
  if (key == Str_loudness) return " LUFS";
  if (key == Str_ceiling) return " dBTP";
  if (key == Str_rate) return " Hz";
  return "";
}

// "tail 1e+30 s is out of range (at most 9999 s)": a limited setting
// ("tail 1e+30 read as 9999") as the file holds it, with the end of the
// range it passed; the value it would be held to is never used.
std::string OutOfRange(const std::string& key, const std::string& entry) {
  const std::size_t as = entry.find(" read as ");
  const std::string asked = entry.substr(key.size() + 1, as - key.size() - 1);
  const std::string held = as == std::string::npos ? std::string() : entry.substr(as + 9);
  const bool above = std::strtod(asked.c_str(), nullptr) > std::strtod(held.c_str(), nullptr);
  const char* unit = UnitOf(key);
  return key + " " + asked + unit + " is out of range (" + (above ? "at most " : "at least ") +
         held + unit + ")";
}

// Why a setting that the reader read otherwise than the file says refuses
// the project; empty when it is only a warning.
std::string RefusalOf(const std::string& entry, const std::string& prefs) {
  const std::string key = entry.substr(0, entry.find(' '));
  const std::string where = FileLine("prefs.txt", LineOfKey(prefs, key)) + ": ";
  const std::string word = entry.substr(key.size() + 1, entry.rfind(" read as ") - key.size() - 1);
  if (key == Str_format)
    return where + "format " + word + " is none of " + FormatWordList() + kNotMixed;
  // read otherwise, a preview would be mixed as the whole range or the
  // whole range as a preview
  if (key == Str_pre) return where + "pre " + word + " is neither on nor off" + kNotMixed;
  // read otherwise, the stems would be files nobody asked for
  if (key == Str_channelstems)
    return where + "channelstems " + word + " is neither post nor pre" + kNotMixed;
  // "mono off" would be mixed in mono: the line alone turns it on
  if (key == Str_mono || key == Str_stems || key == Str_dualmono || key == Str_vbr ||
      key == Str_cuesheet || key == Str_gainonly || key == Str_noiseshaping)
    return where + key + " " + word + ": \"" + key +
           "\" takes no value, its line alone turns it on" + kNotMixed;
  if (HeldLouder(key, entry))
    return where + OutOfRange(key, entry) + ", and held there the mix would be louder than asked" +
           kNotMixed;
  // held there, the mix would be at a rate nobody asked for
  if (SetsTheLength(key) || key == Str_rate) return where + OutOfRange(key, entry) + kNotMixed;
  return std::string();
}

// Settings that the reader limited to their controls' range ("pan 7 read as
// 6"): the mix goes on with the limited value and a warning, unless one of
// them sets the mix's length, the format, or makes the delivery louder.
bool CheckLimitedSettings(const std::vector<std::string>& limited, const std::string& prefs,
                          std::string& error, std::vector<std::string>* warnings) {
  for (const std::string& entry : limited) {
    error = RefusalOf(entry, prefs);
    if (!error.empty()) return false;
  }
  if (warnings)
    for (const std::string& entry : limited)
      warnings->push_back("prefs.txt: a value was out of range: " + entry);
  return true;
}

bool ReadProjectFiles(std::string& faders, std::string& tracks, std::string& prefs,
                      bool& have_prefs, std::string& error) {
  std::string why;
  if (!ReadWholeFile("faders.txt", faders, why)) {
    error = "cannot read faders.txt: " + why;
    return false;
  }
  if (!ReadWholeFile("tracks.txt", tracks, why)) {
    error = "cannot read tracks.txt: " + why;
    return false;
  }
  have_prefs = ::access("prefs.txt", F_OK) == 0;
  if (have_prefs && !ReadWholeFile("prefs.txt", prefs, why)) {
    error = "cannot read prefs.txt: " + why;
    return false;
  }
  return true;
}

// A faders.txt that is empty, binary or cut off would be mixed at the
// defaults for all it lacks: every level, effect and route lost, with a
// mix written as if it were the one asked for. It is refused; the editor
// recalls what it can of it, and a store there writes a whole document.
bool CheckMixDocument(const std::string& faders, std::string& error) {
  const std::string damage = MixDocumentDamage(faders);
  if (!damage.empty()) {
    error = "faders.txt " + damage + ", so it is damaged or not a mix document" + kNotMixed;
    return false;
  }
  const DroppedTimeLines dropped = TimeLinesBeyondTheIndices(faders);
  if (dropped.count > 0) {
    error = DescribeDroppedTimeLines("faders.txt", dropped) + kNotMixed;
    return false;
  }
  return true;
}

// A prefs.txt that is empty, binary or cut off would be mixed at the
// defaults for all it lacks (the loudness target, the word length, mono):
// refused as faders.txt is. A missing prefs.txt is a project of defaults.
bool CheckSettingsFile(const std::string& prefs, std::string& error) {
  const std::string damage = SettingsFileDamage(prefs);
  if (damage.empty()) return true;
  error = "prefs.txt " + damage + ", so it is damaged or not a preferences file" + kNotMixed;
  return false;
}

// The reader's messages about the lines and items of faders.txt it passes
// over, collected while it reads.
struct ReaderNotes {
  std::vector<ReaderMessage> messages;
  static void Take(const ReaderMessage& m, void* self) {
    static_cast<ReaderNotes*>(self)->messages.push_back(m);
  }
};

// A reader's message in the engine's words: the line, what it names and
// the numbers as the user counts them (submix 1, not position 0).
std::string ReaderWarning(const ReaderMessage& m, const std::string& faders) {
  const std::string where =
      m.at == std::string::npos ? "faders.txt" : FileLine("faders.txt", LineAt(faders, m.at));
  const std::string item = m.item.empty() ? "nothing" : "\"" + CutWithEllipsis(m.item, 40) + "\"";
  const char* group = m.vca ? "VCA" : "submix";
  switch (m.kind) {
    case ReaderMessage::GROUP_NUMBER:
      return where + ": \"" + m.key + "\" names " + group + " " + item + ", but the " + group +
             (m.vca ? "s" : "es") + " are 1 to 8; the line is passed over";
    case ReaderMessage::ROUTED_CHANNEL:
      return where + ": " + group + " " + std::to_string(m.group) + " lists channel " + item +
             ", but the channels are 1 to 127; it is passed over";
    case ReaderMessage::EFFECT_SLOT:
      break;
  }
  return where + ": \"" + m.key + "\" names channel " + item +
         ", but the channels are 1 to 127, \"G 1\" to \"G 8\" and \"M\"; the line is passed over";
}

// The line of faders.txt that switches on the master's row of an effect
// key ("rev\tM", or its slot number 0); 0 when none is found.
int LineOfMasterRow(const std::string& faders, const char* key) {
  std::string scratch;
  const std::string& text = ReadableText(faders, scratch);
  const std::string tab_key = std::string(key) + "\t";
  int line = 0, found = 0;
  for (std::size_t pos = 0; pos < text.size();) {
    std::size_t eol = text.find('\n', pos);
    if (eol == std::string::npos) eol = text.size();
    ++line;
    std::size_t a = text.find_first_not_of('\t', pos);
    if (a < eol && text.compare(a, tab_key.size(), tab_key) == 0) {
      a = std::min(text.find_first_not_of('\t', a + tab_key.size()), eol);
      // the whole field: "M", or the master's slot number 0 ("07" is channel 7)
      const std::size_t end = std::min(text.find_first_of("\t\r", a), eol);
      const std::string field = text.substr(a, end - a);
      if (field == "M" || (!field.empty() && field.find_first_not_of('0') == std::string::npos))
        found = line;
    }
    pos = eol + 1;
  }
  return found;
}

// The master's reverb sends: the master feeds no reverb (the reverbs
// return into it), so a send on its row is not mixed, and the mix says so.
void WarnMasterSends(const std::string& faders, std::vector<std::string>* warnings) {
  if (!warnings) return;
  const struct {
    const char* key;
    const float* row;
    const char* name;
  } sends[] = {{Str_rev, Prev[MASTER_SLOT], "reverb"},
               {Str_trev, Ptrev[MASTER_SLOT], "tap reverb"}};
  for (const auto& s : sends)
    if (s.row[0] == 1.0f)
      warnings->push_back(FileLine("faders.txt", LineOfMasterRow(faders, s.key)) +
                          ": the master's " + s.name + " send (\"" + s.key +
                          " M\") is not mixed: the master feeds no reverb, the reverbs return "
                          "into it");
}

// Applies faders.txt with the reader's messages taken as warnings.
void ApplyFaders(const std::string& faders, BadNumbers& bad, CellChanges& cells,
                 std::vector<std::string>* warnings) {
  ReaderNotes notes;
  SetReaderMessageSink(&ReaderNotes::Take, &notes);
  ApplyMixDocument(faders, &bad, &cells);
  SetReaderMessageSink(nullptr, nullptr);
  // in the order of the file, as the user reads it
  std::stable_sort(notes.messages.begin(), notes.messages.end(),
                   [](const ReaderMessage& a, const ReaderMessage& b) { return a.at < b.at; });
  if (warnings)
    for (const ReaderMessage& m : notes.messages) warnings->push_back(ReaderWarning(m, faders));
  WarnMasterSends(faders, warnings);
}

}  // namespace

bool LoadProject(std::string& error, std::vector<std::string>* warnings) {
  ClearInternalArrays();
  std::string faders, tracks, prefs;
  bool have_prefs = false;
  if (!ReadProjectFiles(faders, tracks, prefs, have_prefs, error)) return false;
  if (!CheckMixDocument(faders, error)) return false;
  if (have_prefs && !CheckSettingsFile(prefs, error)) return false;
  // A value that is not a number would be rendered as 0 without a word:
  // such a project is refused, naming the line.
  BadNumbers bad_faders, bad_prefs;
  CutNames cut;
  CellChanges cells_faders, cells_tracks, cells_prefs;
  ApplyFaders(faders, bad_faders, cells_faders, warnings);
  // a tracks.txt cut off would be mixed without the channels it lost
  bool tracks_ended = false;
  ApplyTracksText(tracks, &cut, &cells_tracks, &tracks_ended);
  if (!tracks_ended) {
    error = "tracks.txt has no \"end\" line, so it is damaged or cut off" + std::string(kNotMixed);
    return false;
  }
  std::vector<std::string> limited;
  if (have_prefs) ApplyPreferencesText(prefs, &bad_prefs, &limited, &cells_prefs);
  if (bad_faders.count > 0) {
    error = DescribeNotNumbers("faders.txt", faders, bad_faders);
    return false;
  }
  if (bad_prefs.count > 0) {
    error = DescribeNotNumbers("prefs.txt", prefs, bad_prefs);
    return false;
  }
  if (!CheckLimitedSettings(limited, prefs, error, warnings)) return false;
  // A path cut to the name cell names another file, or none: the project
  // is refused rather than mixed from what the cut happens to find.
  if (cut.count > 0) {
    error = "track " + std::to_string(cut.first_slot) + ": path longer than " +
            std::to_string(NAME_CELL - 1) + " characters: " + CutWithEllipsis(cut.first, 60);
    if (cut.count > 1) error += " (and " + std::to_string(cut.count - 1) + " more)";
    return false;
  }
  // Names cut or changed on reading, and key lines that the blanks before
  // them make foreign, are mixed as read, with a word.
  if (warnings) {
    const std::string said[] = {
        DescribeCellChanges("faders.txt", cells_faders),
        DescribeCellChanges("tracks.txt", cells_tracks),
        DescribeCellChanges("prefs.txt", cells_prefs),
        DescribeIndentedKeyLines("faders.txt", KeyLinesIndentedWithBlanks(faders)),
    };
    for (const std::string& warning : said)
      if (!warning.empty()) warnings->push_back(warning);
  }
  return true;
}

}  // namespace sonbus
