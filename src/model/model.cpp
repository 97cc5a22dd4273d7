// The project's tables, and the resets made from the catalogue's defaults.
#include "model/model.h"

#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "model/catalogue.h"

// Holds the storage for the project's tables and settings as plain globals, together with the
// small services that work on them. Timeline tables are flat arrays of 144 slots by 512 time
// indices, and callers pick a set of five through TablesOf. Text enters a cell through one copying
// routine, whose change flags are turned into wording for the status line or collected per file.
// Reports are formatted into a shared buffer and passed to a sink if one is installed. The refresh
// hook and project folder source are likewise plain function pointers that may be null.
float Volume[TIMELINE_SIZE];
float Ramp[TIMELINE_SIZE];
float Shape[TIMELINE_SIZE];
float Offset[TIMELINE_SIZE];
int ChanActive[TIMELINE_SIZE];

float PanPoint[TIMELINE_SIZE];
float PanRamp[TIMELINE_SIZE];
float PanShape[TIMELINE_SIZE];
float PanOffset[TIMELINE_SIZE];
int PanActive[TIMELINE_SIZE];
float Send1Level[TIMELINE_SIZE];
float Send1Ramp[TIMELINE_SIZE];
float Send1Shape[TIMELINE_SIZE];
float Send1Offset[TIMELINE_SIZE];
int Send1Active[TIMELINE_SIZE];
float Send2Level[TIMELINE_SIZE];
float Send2Ramp[TIMELINE_SIZE];
float Send2Shape[TIMELINE_SIZE];
float Send2Offset[TIMELINE_SIZE];
int Send2Active[TIMELINE_SIZE];

// Hands out pointers to the live tables, not copies, so a write through the result changes the
// project. Level leaves the switch and shares the final return, which also serves a value outside
// the enum.
PointTables TablesOf(PointParam param) {
  switch (param) {
    case PointParam::Pan:
      return {PanPoint, PanRamp, PanShape, PanOffset, PanActive};
    case PointParam::Send1:
      return {Send1Level, Send1Ramp, Send1Shape, Send1Offset, Send1Active};
    case PointParam::Send2:
      return {Send2Level, Send2Ramp, Send2Shape, Send2Offset, Send2Active};
    case PointParam::Level:
      break;
  }
  return {Volume, Ramp, Shape, Offset, ChanActive};
}

bool HasPoints(int slot, PointParam param) {
  if (slot < 0 || slot >= NUM_SLOTS) return false;
  // Cells of one slot lie side by side, so the slot's row starts at TimelineCell(slot, 0): slot 2
  // starts at element 1024 and i then walks its 512 time indices.
  const int* active = TablesOf(param).active + TimelineCell(slot, 0);
  for (int i = 0; i < NUM_INDICES; ++i)
    if (active[i] == 1 && IndexActiveArray[i] == 1) return true;
  return false;
}

bool TakesPoints(int slot, PointParam param) {
  if (slot < 0 || slot >= NUM_SLOTS) return false;
  switch (param) {
    case PointParam::Level:
      return true;
    case PointParam::Pan:
    case PointParam::Send1:
    case PointParam::Send2:
      // SubmixSlot(8) is 135, so slots 1..135 pass, while the master (0) and the VCAs (136..143)
      // are refused.
      return slot >= 1 && slot <= SubmixSlot(NUM_GROUPS);
  }
  return false;
}

float IndexMin[NUM_INDICES];
float IndexSec[NUM_INDICES];
float IndexMsec[NUM_INDICES];
int IndexActiveArray[NUM_INDICES];
char CueNameBuffer[NUM_INDICES][CUE_CELL];

float Pan[NUM_SLOTS];
int SoloArray[NUM_SLOTS];
int MuteArray[NUM_SLOTS];
char NameBuffer[NUM_SLOTS][NAME_CELL];

float Pcomp[NUM_SLOTS][EFFECT_ROW];
float Prms[NUM_SLOTS][EFFECT_ROW];
float Pnlc[NUM_SLOTS][EFFECT_ROW];
float Plim[NUM_SLOTS][EFFECT_ROW];
float Plshelf[NUM_SLOTS][EFFECT_ROW];
float Pband1[NUM_SLOTS][EFFECT_ROW];
float Pband2[NUM_SLOTS][EFFECT_ROW];
float Phshelf[NUM_SLOTS][EFFECT_ROW];
float Php[NUM_SLOTS][EFFECT_ROW];
float Pfxg[NUM_SLOTS][EFFECT_ROW];
float Prev[NUM_SLOTS][EFFECT_ROW];
float Ptrev[NUM_SLOTS][EFFECT_ROW];

float Prtn[2];
float Ptrtn[3];
float Prhp[2];
float Prlp[2];
float Prev_width;
float Prev_position[3];

int SubAsn[NUM_CHANNELS + 1][NUM_GROUPS];
int SubOn[NUM_GROUPS];
int VcaAsn[NUM_CHANNELS + 1][NUM_GROUPS];
int VcaOn[NUM_GROUPS];

char MixName[MIXNAME_CELL];
char Path[SETTING_CELL];
char WavDirName[SETTING_CELL];
char MixDirName[SETTING_CELL];
char LaunchCommand[SETTING_CELL];
int PreviewOn;
float PreviewArray[4];
float XinArray[3];
float XoutArray[3];
float HeadTailArray[2];
int OutbitsStore;
float PanlawStore;
int DitherBits;
// The settings with an initial value here hold it even before a reset has run; the globals without
// one start as zero or empty text.
int DitherShape = DITHER_FLAT;
int monoOn;
int PlayMode;
char DeviceName[DEVICE_CELL];
int LoudnessOn;
float LoudnessTarget = DEFAULT_LOUDNESS_TARGET;
float TruePeakCeiling = DEFAULT_CEILING;
int StemsOn;
int StemSource = STEMS_OF_BUSES;
int DualMonoOn;
int GainOnlyOn;
int OutputFormat = FORMAT_WAV;
int MixRate;
int Mp3Vbr;
int CueSheetOn;
int color = kDefaultColor;

int CNL = 1;
char tbuffer[STATUS_CELL] = "Faderwerk 1.065";
int BrowseNumber = 1;

void CopyToCell(char* cell, std::size_t cell_size, const char* text) {
  // A null text becomes an empty view, which empties the cell. The change flags are dropped here;
  // a caller that must report a cut uses CopyTextToCell.
  CopyTextToCell(cell, cell_size, text != nullptr ? std::string_view(text) : std::string_view());
}

unsigned CopyTextToCell(char* cell, std::size_t cell_size, std::string_view text) {
  // Size 0 has to leave here, because the closing NUL below needs at least one byte.
  if (cell == nullptr || cell_size == 0) return CellAsIs;
  unsigned change = CellAsIs;
  // Cutting at the NUL comes before the length is measured, so bytes behind it never count as a
  // text too long for the cell.
  const std::size_t nul = text.find('\0');
  if (nul != std::string_view::npos) {
    text = text.substr(0, nul);
    change |= CellCutAtNul;
  }
  std::size_t n = 0;
  // Comparing n + 1 keeps the last byte free for the NUL: a cell of 128 takes at most 127 bytes.
  for (; n + 1 < cell_size && n < text.size(); ++n) cell[n] = text[n];
  // A cut that falls inside a UTF-8 character drops the character's lead
  // and continuation bytes that made it in, so the cell stays valid text.
  if (n < text.size()) {
    change |= CellCutToFit;
    // Steps back over continuation bytes (10xxxxxx) to find the lead byte of the last character
    // copied.
    std::size_t start = n;
    while (start > 0 && (static_cast<unsigned char>(cell[start - 1]) & 0xC0) == 0x80) --start;
    if (start > 0 && static_cast<unsigned char>(cell[start - 1]) >= 0xC0) {
      const unsigned char lead = static_cast<unsigned char>(cell[start - 1]);
      const std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
      // Drops the character only if its bytes did not all fit. "abcé" is 5 bytes; a cell of 5
      // takes 4, ending in the lead byte 0xC3, so 1 of 2 bytes is there and n goes back to 3. Had
      // both bytes fitted, n would stay.
      if (n - (start - 1) < length) n = start - 1;
    }
  }
  cell[n] = '\0';
  // Runs after the cut, so only line ends that reached the cell are flagged. One byte replaces one
  // byte, so the length stays n.
  for (std::size_t i = 0; i < n; ++i) {
    if (cell[i] == '\r') change |= CellBlankedCr;
    if (cell[i] == '\n') change |= CellBlankedLf;
    if (cell[i] == '\n' || cell[i] == '\r') cell[i] = ' ';
  }
  return change;
}

std::string DescribeCellChange(unsigned change, std::size_t cell_size) {
  std::string out;
  auto add = [&out](const std::string& part) { out += (out.empty() ? "" : ", ") + part; };
  if (change & CellBlankedCr) add("held a carriage return, read as a blank");
  if (change & CellBlankedLf) add("held a line feed, read as a blank");
  if (change & CellCutAtNul) add("held a NUL byte and was cut there");
  if (change & CellCutToFit)
    add("was longer than " + std::to_string(cell_size - 1) + " characters and was cut");
  return out;
}

void CellChanges::Add(std::string_view text, std::size_t at, const std::string& what,
                      unsigned change, std::size_t cell_size) {
  // Leaves before the scan, so an unchanged text costs no line counting.
  if (change == CellAsIs) return;
  int line = 1;
  // Lines are counted only for a change that may become the first.
  if (count == 0 || at < first_at)
    for (std::size_t i = 0; i < at && i < text.size(); ++i)
      if (text[i] == '\n') ++line;
  AddOnLine(line, at, what, change, cell_size);
}

void CellChanges::AddOnLine(int line, std::size_t at, const std::string& what, unsigned change,
                            std::size_t cell_size) {
  if (change == CellAsIs) return;
  // The count is tested first because first_at starts at 0, and no position is below that. With
  // changes at 90 and then 40, the one at 40 takes over as first; at an equal position the earlier
  // report stays.
  if (count == 0 || at < first_at) {
    first = what + " (line " + std::to_string(line) + ") " + DescribeCellChange(change, cell_size);
    first_at = at;
  }
  ++count;
}

std::string DescribeCellChanges(const char* file, const CellChanges& changes) {
  if (changes.count == 0) return std::string();
  if (changes.count == 1) return std::string(file) + ": " + changes.first;
  return std::string(file) + ": " + std::to_string(changes.count) +
         " texts were cut or changed; first: " + changes.first;
}

// The cell is written in either case: false means that it now holds the altered text, not that the
// old one was kept.
bool CopyTypedToCell(char* cell, std::size_t cell_size, const char* text, const char* what) {
  const unsigned change = CopyTextToCell(
      cell, cell_size, text != nullptr ? std::string_view(text) : std::string_view());
  if (change == CellAsIs) return true;
  ReportStatus("%s %s", what, DescribeCellChange(change, cell_size).c_str());
  return false;
}

// The defaults are in the catalogue, one for each entry; a recall resets
// the entries of its file.
void ResetMixDocumentTables() { ResetFileEntries(ProjectFile::Faders); }
void ResetTrackTables() { ResetFileEntries(ProjectFile::Tracks); }
void ResetRenderSettings() { ResetFileEntries(ProjectFile::Prefs); }

void ClearInternalArrays() {
  ResetEntriesForNewStart();
  CNL = 1;
}

// ---------------------------------------------------------------------------
// Status line
// ---------------------------------------------------------------------------

namespace {
StatusSink g_status_sink = nullptr;
}

void SetStatusSink(StatusSink sink) { g_status_sink = sink; }
StatusSink CurrentStatusSink() { return g_status_sink; }

void ReportStatus(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  // A report longer than the buffer is cut to 255 bytes. Arguments must not point into tbuffer,
  // since vsnprintf does not allow its source and target to overlap.
  std::vsnprintf(tbuffer, sizeof tbuffer, fmt, ap);
  va_end(ap);
  // The sink receives the shared buffer itself, so a sink that needs the text after the next
  // report must copy it.
  if (g_status_sink) g_status_sink(tbuffer);
}

void ClearStatus() {
  // Sends an empty text of its own rather than emptying tbuffer, which lets ShowStatusBuffer bring
  // the last report back.
  if (g_status_sink) g_status_sink("");
}

void ShowStatusBuffer() {
  if (g_status_sink) g_status_sink(tbuffer);
}

// ---------------------------------------------------------------------------
// Refresh hook
// ---------------------------------------------------------------------------

namespace {
RefreshHook g_refresh_hook = nullptr;
}

void SetRefreshHook(RefreshHook hook) { g_refresh_hook = hook; }

void RefreshWindows() {
  if (g_refresh_hook) g_refresh_hook();
}

// ---------------------------------------------------------------------------
// The project folder
// ---------------------------------------------------------------------------

namespace {

ProjectFolderSource g_project_folder_source = nullptr;

}  // namespace

void SetProjectFolderSource(ProjectFolderSource source) { g_project_folder_source = source; }

std::string KnownProjectFolder() {
  // An installed source has the last word: even an empty answer is returned, without falling back
  // to the working folder.
  if (g_project_folder_source) return g_project_folder_source();
  std::string buffer(4096, '\0');
  while (::getcwd(&buffer[0], buffer.size()) == nullptr) {
    // ERANGE means the path did not fit, so the buffer doubles from 4096 bytes and the call is
    // repeated; another error gives up at once. The last size tried is 2 MiB.
    if (errno != ERANGE || buffer.size() > (1u << 20)) return std::string();
    buffer.resize(buffer.size() * 2);
  }
  // Going through c_str() ends the result at the path's NUL; returning buffer itself would carry
  // the zero padding along.
  return buffer.c_str();
}

// ---------------------------------------------------------------------------
// Text
// ---------------------------------------------------------------------------

std::string CutWithEllipsis(const std::string& text, std::size_t max_bytes) {
  static const char kEllipsis[] = "\xE2\x80\xA6";  // "…"
  const std::size_t ellipsis = sizeof kEllipsis - 1;
  if (text.size() <= max_bytes) return text;
  // The ellipsis takes 3 bytes, so a limit of 0 to 2 has no room for it and gives an empty text.
  if (max_bytes < ellipsis) return std::string();
  // Here text[cut] is the first byte left out; if it is a continuation byte, the cut would split a
  // character. With a limit of 8, cut starts at 5; if byte 5 is the second half of "é", it moves
  // to 4 and the result has 7 bytes.
  std::size_t cut = max_bytes - ellipsis;
  // Back to the first byte of a character: never leave half of one.
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  return text.substr(0, cut) + kEllipsis;
}
