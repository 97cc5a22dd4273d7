// The project's tables, and the resets made from the catalogue's defaults.
#include "model/model.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "model/catalogue.h"

float Volume[TIMELINE_SIZE];
float Ramp[TIMELINE_SIZE];
float Shape[TIMELINE_SIZE];
float Offset[TIMELINE_SIZE];
int ChanActive[TIMELINE_SIZE];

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
int monoOn;
int PlayMode;
char DeviceName[DEVICE_CELL];
int LoudnessOn;
float LoudnessTarget = DEFAULT_LOUDNESS_TARGET;
float TruePeakCeiling = DEFAULT_CEILING;
int StemsOn;
int DualMonoOn;
int OutputFormat = FORMAT_WAV;
int color = kDefaultColor;

int CNL = 1;
char tbuffer[STATUS_CELL] = "Faderwerk 1.065";
int BrowseNumber = 1;

void CopyToCell(char* cell, std::size_t cell_size, const char* text) {
  if (cell == nullptr || cell_size == 0) return;
  if (text == nullptr) text = "";
  std::size_t n = 0;
  for (; n + 1 < cell_size && text[n] != '\0'; ++n) cell[n] = text[n];
  // A cut that falls inside a UTF-8 character drops the character's lead
  // and continuation bytes that made it in, so the cell stays valid text.
  if (text[n] != '\0') {
    std::size_t start = n;
    while (start > 0 && (static_cast<unsigned char>(cell[start - 1]) & 0xC0) == 0x80) --start;
    if (start > 0 && static_cast<unsigned char>(cell[start - 1]) >= 0xC0) {
      const unsigned char lead = static_cast<unsigned char>(cell[start - 1]);
      const std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
      if (n - (start - 1) < length) n = start - 1;
    }
  }
  cell[n] = '\0';
  for (std::size_t i = 0; i < n; ++i)
    if (cell[i] == '\n' || cell[i] == '\r') cell[i] = ' ';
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
  std::vsnprintf(tbuffer, sizeof tbuffer, fmt, ap);
  va_end(ap);
  if (g_status_sink) g_status_sink(tbuffer);
}

void ClearStatus() {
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
// Text
// ---------------------------------------------------------------------------

std::string CutWithEllipsis(const std::string& text, std::size_t max_bytes) {
  static const char kEllipsis[] = "\xE2\x80\xA6";  // "…"
  const std::size_t ellipsis = sizeof kEllipsis - 1;
  if (text.size() <= max_bytes) return text;
  if (max_bytes < ellipsis) return std::string();
  std::size_t cut = max_bytes - ellipsis;
  // Back to the first byte of a character: never leave half of one.
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  return text.substr(0, cut) + kEllipsis;
}
