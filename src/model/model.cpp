// The project's tables and their defaults.
#include "model/model.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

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
int OutputFormat = FORMAT_WAV;
int color = kDefaultColor;

int CNL = 1;
char tbuffer[STATUS_CELL] = "Faderwerk 1.065";
int BrowseNumber = 1;

namespace {

// Default row of each effect block: element 0 (off) and the parameters.
struct EffectDefault {
  float (*block)[EFFECT_ROW];
  float values[EFFECT_ROW];
};

const EffectDefault kEffectDefaults[] = {
    {Pcomp, {0, 0, 10, 100, 1.5f}},
    {Prms, {0, 0, 10, 100, 1.5f}},
    {Pnlc, {0, 0, 300, 2}},
    {Plim, {0, 0}},
    {Plshelf, {0, 500, 0, 1}},
    {Pband1, {0, 500, 0, 1}},
    {Pband2, {0, 2500, 0, 1}},
    {Phshelf, {0, 8000, 0, 1}},
    {Php, {0, 100}},
    {Pfxg, {0, 0}},
    {Prev, {0, 0}},
    {Ptrev, {0, 0}},
};

template <typename T, std::size_t N>
void Fill(T (&table)[N], T value) {
  for (auto& v : table) v = value;
}

}  // namespace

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

namespace {

// The slots whose name, mute and solo faders.txt holds or no file holds:
// the master, the submixes and the VCAs (the regular channels' are in
// tracks.txt).
void ResetGroupSlots() {
  SoloArray[MASTER_SLOT] = 0;
  MuteArray[MASTER_SLOT] = 0;
  for (int s = SubmixSlot(1); s < NUM_SLOTS; ++s) {
    SoloArray[s] = 0;
    MuteArray[s] = 0;
  }
  // Whole cells, so that a cell holds nothing of an older, longer name.
  std::memset(NameBuffer[MASTER_SLOT], 0, NAME_CELL);
  std::memset(NameBuffer[SubmixSlot(1)], 0, 2 * NUM_GROUPS * NAME_CELL);
  CopyToCell(NameBuffer[MASTER_SLOT], "Master");
  for (int n = 1; n <= NUM_GROUPS; ++n) {
    std::snprintf(NameBuffer[SubmixSlot(n)], NAME_CELL, "Submix %i", n);
    std::snprintf(NameBuffer[VcaSlot(n)], NAME_CELL, "VCA %i", n);
  }
}

// Every render setting but the window colour.
void ResetSettingsButColor() {
  Path[0] = '\0';
  WavDirName[0] = '\0';
  MixDirName[0] = '\0';
  LaunchCommand[0] = '\0';
  PreviewOn = 0;
  Fill(PreviewArray, 0.0f);
  Fill(XinArray, 0.0f);
  Fill(XoutArray, 0.0f);
  Fill(HeadTailArray, 0.0f);
  OutbitsStore = 24;
  PanlawStore = 3.0f;
  DitherBits = 1;
  monoOn = 0;
  PlayMode = 0;
  CopyToCell(DeviceName, "default");
  LoudnessOn = 0;
  LoudnessTarget = DEFAULT_LOUDNESS_TARGET;
  TruePeakCeiling = DEFAULT_CEILING;
  StemsOn = 0;
  OutputFormat = FORMAT_WAV;
}

}  // namespace

void ResetMixDocumentTables() {
  Fill(Volume, 0.0f);
  Fill(Ramp, 0.0f);
  Fill(Shape, 1.0f);
  Fill(Offset, 0.0f);
  Fill(ChanActive, 0);

  Fill(IndexMin, 0.0f);
  Fill(IndexSec, 0.0f);
  Fill(IndexMsec, 0.0f);
  Fill(IndexActiveArray, 0);
  IndexActiveArray[0] = 1;
  std::memset(CueNameBuffer, 0, sizeof CueNameBuffer);

  Fill(Pan, 0.0f);
  ResetGroupSlots();

  for (const EffectDefault& d : kEffectDefaults)
    for (int s = 0; s < NUM_SLOTS; ++s) std::memcpy(d.block[s], d.values, sizeof d.values);

  Prtn[0] = 0;
  Prtn[1] = 150;
  Ptrtn[0] = 0;
  Ptrtn[1] = 150;
  Ptrtn[2] = 5;
  Prhp[0] = 0;
  Prhp[1] = 150;
  Prlp[0] = 0;
  Prlp[1] = 7000;
  Prev_width = 50;
  Prev_position[0] = 37;
  Prev_position[1] = 39;
  Prev_position[2] = 43;

  std::memset(SubAsn, 0, sizeof SubAsn);
  Fill(SubOn, 0);
  std::memset(VcaAsn, 0, sizeof VcaAsn);
  Fill(VcaOn, 0);

  CopyToCell(MixName, "MixFilename");
}

void ResetTrackTables() {
  for (int s = 1; s <= NUM_CHANNELS; ++s) {
    SoloArray[s] = 0;
    MuteArray[s] = 0;
    std::memset(NameBuffer[s], 0, NAME_CELL);
  }
}

void ResetRenderSettings() {
  ResetSettingsButColor();
  color = kDefaultColor;
}

void ClearInternalArrays() {
  ResetMixDocumentTables();
  ResetTrackTables();
  ResetSettingsButColor();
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
