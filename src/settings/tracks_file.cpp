// tracks.txt: one line per regular channel with its name and its mute and
// solo state, read by the engine with this same code.
#include <cstring>
#include <string>

#include "model/model.h"
#include "settings/settings.h"

namespace {

const char* const kPlaceholderName = "----";
// What separates the fields of a track line on reading (the writer uses
// blanks; files edited elsewhere may have tabs).
const char* const kSeparators = " \t";

// The whole names of tracks.txt that were too long for their cell, by slot
// (empty for the others). While a cell still holds the cut start of its
// whole name, the writer writes the whole name back, so that a store never
// turns a long path into the path of another file.
std::string g_whole_names[NUM_SLOTS];

// The name to write for a slot: its cell, or the whole name it was cut from.
std::string NameToWrite(int slot) {
  const std::string& whole = g_whole_names[slot];
  const std::size_t cell = std::strlen(NameBuffer[slot]);
  if (!whole.empty() && cell == NAME_CELL - 1 && whole.compare(0, cell, NameBuffer[slot]) == 0)
    return whole;
  return NameBuffer[slot];
}

// The highest regular channel that has a name, muted or not, or 1: a muted
// channel is still part of the mix and keeps its line.
int LastTrackToWrite() {
  int last = 1;
  for (int slot = 1; slot <= NUM_CHANNELS; ++slot)
    if (NameBuffer[slot][0] != '\0') last = slot;
  return last;
}

// Where the notes of one track line go: the names cut to fit, the other
// changes of a name, and the line's number.
struct TrackNotes {
  CutNames& cut;
  CellChanges* cells;
  int line;
};

// Applies one track line (without its newline) to a slot. The state word
// is the last blank-separated field; the name is everything between the
// number and that field, so names with blanks come back whole. A name too
// long for its cell is cut there and noted in cut; a NUL byte or a carriage
// return in it is noted in cells.
void ApplyTrackLine(int slot, const std::string& line, std::size_t number_end,
                    const TrackNotes& notes) {
  std::string name;
  std::string state;
  if (number_end < line.size()) {
    const std::string rest = line.substr(number_end + 1);
    const std::size_t last_blank = rest.find_last_of(kSeparators);
    if (last_blank == std::string::npos) {
      name = rest;
    } else {
      name = rest.substr(0, last_blank);
      state = rest.substr(last_blank + 1);
    }
  }
  const unsigned change = CopyTextToCell(NameBuffer[slot], name);
  g_whole_names[slot].clear();
  if (change & CellCutToFit) {
    // A NUL byte past the cell ends the whole name too.
    const std::string whole = name.substr(0, name.find('\0'));
    notes.cut.Add(slot, notes.line, whole);
    g_whole_names[slot] = whole;
  }
  if (notes.cells != nullptr)
    notes.cells->AddOnLine(notes.line, static_cast<std::size_t>(notes.line),
                           "the name of track " + std::to_string(slot),
                           change & ~static_cast<unsigned>(CellCutToFit), NAME_CELL);
  // The reader only sets flags: "+" clears nothing, "++" leaves a mute.
  if (state == "++") {
    SoloArray[slot] = 1;
  } else if (state != "+") {
    MuteArray[slot] = 1;
  }
}

}  // namespace

std::string ComposeTracksText() {
  const int last = LastTrackToWrite();
  std::string out;
  for (int slot = 1; slot <= last; ++slot) {
    const bool unnamed = NameBuffer[slot][0] == '\0';
    // An unnamed channel goes out as the placeholder, muted.
    const bool muted = unnamed || MuteArray[slot] == 1;
    const char* state = "+";
    if (muted) state = "off";
    if (SoloArray[slot] == 1) state = "++";  // solo wins over mute
    out += std::to_string(slot);
    out += ' ';
    out += unnamed ? std::string(kPlaceholderName) : NameToWrite(slot);
    out += ' ';
    out += state;
    out += '\n';
  }
  out += "end\n";
  return out;
}

int MarkUnnamedTracks() {
  const int last = LastTrackToWrite();
  int marked = 0;
  for (int slot = 1; slot <= last; ++slot) {
    if (NameBuffer[slot][0] != '\0') continue;
    CopyToCell(NameBuffer[slot], kPlaceholderName);
    MuteArray[slot] = 1;
    ++marked;
  }
  return marked;
}

void CutNames::Add(int slot, int line, const std::string& name) {
  if (count == 0) {
    first_slot = slot;
    first_line = line;
    first = name;
  }
  ++count;
}

std::string DescribeCutNames(const CutNames& cut) {
  if (cut.count == 0) return std::string();
  const std::string where = "track " + std::to_string(cut.first_slot) + " (line " +
                            std::to_string(cut.first_line) + ") " + CutWithEllipsis(cut.first, 40);
  if (cut.count == 1)
    return "tracks.txt: 1 name was longer than " + std::to_string(NAME_CELL - 1) +
           " characters and was cut: " + where;
  return "tracks.txt: " + std::to_string(cut.count) + " names were longer than " +
         std::to_string(NAME_CELL - 1) + " characters and were cut; first: " + where;
}

void ApplyTracksText(const std::string& file_text, CutNames* cut, CellChanges* cells, bool* ended) {
  CutNames local;
  CutNames& report = cut != nullptr ? *cut : local;
  // A recall gives what a fresh start gets from the same file.
  ResetTrackTables();
  for (std::string& whole : g_whole_names) whole.clear();
  std::string scratch;
  const std::string& text = ReadableText(file_text, scratch);
  // Reading starts after the first line that is exactly "begin", if any.
  std::size_t pos = 0;
  int line_number = 1;
  for (std::size_t p = 0, n = 1; p < text.size(); ++n) {
    std::size_t eol = text.find('\n', p);
    if (eol == std::string::npos) eol = text.size();
    if (text.compare(p, eol - p, "begin") == 0) {
      pos = eol + 1;
      line_number = static_cast<int>(n) + 1;
      break;
    }
    p = eol + 1;
  }

  // Lines fill slots in their order; the number at their head is passed
  // over. Blank lines take no slot.
  int slot = 1;
  bool at_end = false;
  while (pos < text.size() && slot <= NUM_CHANNELS) {
    std::size_t eol = text.find('\n', pos);
    if (eol == std::string::npos) eol = text.size();
    // Trailing blanks and tabs are not part of the state word.
    std::size_t end = eol;
    while (end > pos && (text[end - 1] == ' ' || text[end - 1] == '\t')) --end;
    // Nor are those before the number.
    std::size_t start = pos;
    while (start < end && (text[start] == ' ' || text[start] == '\t')) ++start;
    const std::string line = text.substr(start, end - start);
    pos = eol + 1;
    const int this_line = line_number++;
    if (line.empty()) continue;
    std::size_t number_end = line.find_first_of(kSeparators);
    if (number_end == std::string::npos) number_end = line.size();
    if (line.compare(0, number_end, "end") == 0) {
      at_end = true;
      break;
    }
    ApplyTrackLine(slot, line, number_end, TrackNotes{report, cells, this_line});
    ++slot;
  }
  if (ended != nullptr) *ended = at_end || slot > NUM_CHANNELS;
}
