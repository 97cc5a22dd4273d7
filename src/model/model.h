// The project's tables (their files, undo names and defaults are in the
// catalogue, catalogue.h) and the resets made from it, slot arithmetic,
// text cells, the plain rules of number fields, the status text and its
// sink, the refresh hook and the project files' helpers: the bottom of the
// program, which the engine, the fuzz targets and the logic tests use
// without any toolkit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// ---------------------------------------------------------------------------
// Sizes and slot arithmetic
// ---------------------------------------------------------------------------

constexpr int NUM_SLOTS = 144;     // master, 127 channels, 8 submixes, 8 VCAs
constexpr int NUM_INDICES = 512;   // time indices, stored 0..511
constexpr int NUM_CHANNELS = 127;  // regular channels 1..127
constexpr int NUM_GROUPS = 8;      // submixes and VCAs each
constexpr int TIMELINE_SIZE = NUM_SLOTS * NUM_INDICES;
constexpr int EFFECT_ROW = 8;  // floats per effect block row

constexpr int NAME_CELL = 128;     // channel names
constexpr int CUE_CELL = 64;       // cue names
constexpr int MIXNAME_CELL = 128;  // mix name
constexpr int SETTING_CELL = 256;  // directories and the launch command
constexpr int DEVICE_CELL = 32;    // play device name
constexpr int STATUS_CELL = 256;   // status text
constexpr int FILE_BUFFER_SIZE = 262144;

constexpr int MASTER_SLOT = 0;

// DitherShape: the spectrum of the dither (and the quantiser's error).
constexpr int DITHER_FLAT = 0;    // TPDF, white
constexpr int DITHER_SHAPED = 1;  // noise-shaped, 16-bit output only
// StemSource: what the stems are, with StemsOn.
constexpr int STEMS_OF_BUSES = 0;    // each bus into the master
constexpr int STEMS_POST_FADER = 1;  // each channel after its fader and pan
constexpr int STEMS_PRE_FADER = 2;   // each channel after its effects, before its fader
constexpr int FORMAT_WAV = 0;        // OutputFormat: WAV (RF64 past 4 GiB)
constexpr int FORMAT_FLAC = 1;       // OutputFormat: FLAC
constexpr int FORMAT_FLOAT = 2;      // OutputFormat: 32-bit float WAV (or RF64)
constexpr int FORMAT_MP3 = 3;        // OutputFormat: MP3 (Mp3Vbr: CBR or VBR)
constexpr int FORMAT_OPUS = 4;       // OutputFormat: Opus in Ogg, at 48 kHz
constexpr int NUM_FORMATS = 5;
constexpr int OPUS_RATE = 48000;       // the one rate an Opus mix is written at
constexpr int LOWEST_MIX_RATE = 8000;  // MixRate, Hz, when set
constexpr int HIGHEST_MIX_RATE = 384000;
constexpr float DEFAULT_LOUDNESS_TARGET = -14.0f;  // LUFS, shown while no target is set
constexpr float DEFAULT_CEILING = -1.0f;           // dBTP
constexpr float LOWEST_LOUDNESS_TARGET = -60.0f;   // LUFS
constexpr float HIGHEST_LOUDNESS_TARGET = -5.0f;
constexpr float LOWEST_CEILING = -20.0f;  // dBTP
constexpr float HIGHEST_CEILING = 0.0f;
// The ranges of the Faders window's controls, to which a recall and the
// engine hold what a damaged file holds: a level up to LEVEL_TOP_DB (its
// bottom is silence, SILENCE_DB in levels.h), a ramp shape within
// SHAPE_LOWEST .. SHAPE_HIGHEST, a pan within -PAN_LIMIT .. PAN_LIMIT.
constexpr double LEVEL_TOP_DB = 12;
constexpr double SHAPE_LOWEST = 0.125;
constexpr double SHAPE_HIGHEST = 8;
constexpr double PAN_LIMIT = 100;  // percent
// The top of a reverb send's level (its bottom is silence).
constexpr double SEND_TOP_DB = 0;
// The Preferences window's pan law (0 .. PAN_LAW_HIGHEST dB) and dither
// (0 .. DITHER_HIGHEST bits), which prefs.txt's reader and the engine hold
// a file to as well.
constexpr double PAN_LAW_HIGHEST = 6;
constexpr int DITHER_HIGHEST = 8;
// Slot of submix n (1..8): 128..135.
constexpr int SubmixSlot(int n) { return NUM_CHANNELS + n; }
// Slot of VCA n (1..8): 136..143.
constexpr int VcaSlot(int n) { return NUM_CHANNELS + NUM_GROUPS + n; }
// Element of slot s at stored time index i in a timeline table.
constexpr int TimelineCell(int slot, int index) { return slot * NUM_INDICES + index; }

// ---------------------------------------------------------------------------
// Strips of the Faders window and the slots they show
// ---------------------------------------------------------------------------

constexpr int NUM_STRIPS = 13;  // 10 regular strips, submix, VCA, master
constexpr int NUM_BANKS = 13;   // banks of ten regular channels; 13 holds 121..127
constexpr int REGULAR_STRIPS = 10;
constexpr int SUBMIX_STRIP = 11;
constexpr int VCA_STRIP = 12;
constexpr int MASTER_STRIP = 13;

// Channel slot that strip (1..13) shows at bank (1..13); -1 when the strip
// has no slot there (submix and VCA strips at banks 9..13, strips 8..10 at
// bank 13, numbers out of range).
int StripSlot(int bank, int strip);
// Bank spinner value as a bank number, truncated and kept within 1..13.
int BankFromValue(double value);
// Time index spinner value (1..512) as a stored index 0..511, truncated.
int StoredIndexFromValue(double value);

// Every table and setting of the project below has its entry in the
// catalogue (catalogue.cpp): its file, its undo names, its default. Program
// state that is not project data stands under "Program state".

// ---------------------------------------------------------------------------
// Timeline tables: 144 x 512, slot-major
// ---------------------------------------------------------------------------

extern float Volume[TIMELINE_SIZE];    // level in dB
extern float Ramp[TIMELINE_SIZE];      // ramp length of the point
extern float Shape[TIMELINE_SIZE];     // ramp shape, 1 = linear
extern float Offset[TIMELINE_SIZE];    // offset of the point
extern int ChanActive[TIMELINE_SIZE];  // 1 = automation point here

// Pan and reverb send automation, beside the level's and in its layout: at
// a time index a slot can carry a pan point (percent) and a point for each
// reverb send (dB), each with its own ramp, shape and offset. Where a slot
// has none, and before its first, the static pan (Pan) and the static send
// (Prev, Ptrev) hold.
extern float PanPoint[TIMELINE_SIZE];  // pan in percent, -100..100
extern float PanRamp[TIMELINE_SIZE];
extern float PanShape[TIMELINE_SIZE];
extern float PanOffset[TIMELINE_SIZE];
extern int PanActive[TIMELINE_SIZE];     // 1 = pan point here
extern float Send1Level[TIMELINE_SIZE];  // reverb send level in dB
extern float Send1Ramp[TIMELINE_SIZE];
extern float Send1Shape[TIMELINE_SIZE];
extern float Send1Offset[TIMELINE_SIZE];
extern int Send1Active[TIMELINE_SIZE];
extern float Send2Level[TIMELINE_SIZE];  // tap reverb send level in dB
extern float Send2Ramp[TIMELINE_SIZE];
extern float Send2Shape[TIMELINE_SIZE];
extern float Send2Offset[TIMELINE_SIZE];
extern int Send2Active[TIMELINE_SIZE];

// What an automation point sets: the fader level, the pan, or the send to
// reverb 1 (Prev) or 2 (Ptrev).
enum class PointParam { Level, Pan, Send1, Send2 };
constexpr int NUM_POINT_PARAMS = 4;
constexpr PointParam POINT_PARAMS[NUM_POINT_PARAMS] = {PointParam::Level, PointParam::Pan,
                                                       PointParam::Send1, PointParam::Send2};
// The five tables of one kind of point.
struct PointTables {
  float* value;
  float* ramp;
  float* shape;
  float* offset;
  int* active;
};
PointTables TablesOf(PointParam param);
// True when the slot has a point of param at an active time index.
bool HasPoints(int slot, PointParam param);
// True when the slot can carry points of param: levels every slot; pans and
// sends the channels and submixes.
bool TakesPoints(int slot, PointParam param);

// ---------------------------------------------------------------------------
// Index tables: 512 entries
// ---------------------------------------------------------------------------

extern float IndexMin[NUM_INDICES];   // minutes or measures
extern float IndexSec[NUM_INDICES];   // seconds or beats
extern float IndexMsec[NUM_INDICES];  // milliseconds or ticks
extern int IndexActiveArray[NUM_INDICES];
extern char CueNameBuffer[NUM_INDICES][CUE_CELL];

// ---------------------------------------------------------------------------
// Per-slot tables
// ---------------------------------------------------------------------------

extern float Pan[NUM_SLOTS];  // percent, -100..100
extern int SoloArray[NUM_SLOTS];
extern int MuteArray[NUM_SLOTS];
extern char NameBuffer[NUM_SLOTS][NAME_CELL];

// ---------------------------------------------------------------------------
// Effect blocks: 144 rows of 8 floats; element 0 on/off, 1..n parameters
// ---------------------------------------------------------------------------

extern float Pcomp[NUM_SLOTS][EFFECT_ROW];
extern float Prms[NUM_SLOTS][EFFECT_ROW];
extern float Pnlc[NUM_SLOTS][EFFECT_ROW];
extern float Plim[NUM_SLOTS][EFFECT_ROW];
extern float Plshelf[NUM_SLOTS][EFFECT_ROW];
extern float Pband1[NUM_SLOTS][EFFECT_ROW];
extern float Pband2[NUM_SLOTS][EFFECT_ROW];
extern float Phshelf[NUM_SLOTS][EFFECT_ROW];
extern float Php[NUM_SLOTS][EFFECT_ROW];
extern float Pfxg[NUM_SLOTS][EFFECT_ROW];
extern float Prev[NUM_SLOTS][EFFECT_ROW];
extern float Ptrev[NUM_SLOTS][EFFECT_ROW];

// ---------------------------------------------------------------------------
// Reverb globals
// ---------------------------------------------------------------------------

extern float Prtn[2];   // reverb return level, room length
extern float Ptrtn[3];  // tap reverb return level, room length, taps
extern float Prhp[2];   // reverb high-pass on/off, frequency
extern float Prlp[2];   // reverb low-pass on/off, frequency
extern float Prev_width;
extern float Prev_position[3];  // front/back, left/right, floor/ceiling

// ---------------------------------------------------------------------------
// Routing: row = channel - 1, column = submix or VCA - 1
// ---------------------------------------------------------------------------

extern int SubAsn[NUM_CHANNELS + 1][NUM_GROUPS];
extern int SubOn[NUM_GROUPS];
extern int VcaAsn[NUM_CHANNELS + 1][NUM_GROUPS];
extern int VcaOn[NUM_GROUPS];

// ---------------------------------------------------------------------------
// Mix name and render settings
// ---------------------------------------------------------------------------

extern char MixName[MIXNAME_CELL];
extern char Path[SETTING_CELL];  // directory of the engine
extern char WavDirName[SETTING_CELL];
extern char MixDirName[SETTING_CELL];
extern char LaunchCommand[SETTING_CELL];
extern int PreviewOn;
extern float PreviewArray[4];  // start min, sec, msec; length
extern float XinArray[3];
extern float XoutArray[3];
extern float HeadTailArray[2];
extern int OutbitsStore;
extern float PanlawStore;
extern int DitherBits;
extern int DitherShape;  // DITHER_FLAT or DITHER_SHAPED
extern int monoOn;
extern int PlayMode;
extern char DeviceName[DEVICE_CELL];
// Delivery: a loudness target under a true-peak ceiling, stems, the format.
extern int LoudnessOn;         // 1: the mix is brought to LoudnessTarget
extern float LoudnessTarget;   // integrated loudness, LUFS
extern float TruePeakCeiling;  // dBTP, held when a target is set
extern int StemsOn;            // 1: every bus into the master as a file too
extern int StemSource;         // STEMS_OF_BUSES, STEMS_POST_FADER or STEMS_PRE_FADER
// 1: a mono mix is metered as if it played on both loudspeakers (3 LU
// above its one channel), the convention of some podcast specifications;
// 0: as one channel, as standard meters do.
extern int DualMonoOn;
// 1: the loudness target is reached by gain alone, never by limiting: where
// the target's gain would break the true-peak ceiling the gain is lowered
// to the most the ceiling allows, and the miss is reported.
extern int GainOnlyOn;
extern int OutputFormat;  // FORMAT_WAV, FORMAT_FLAC ... FORMAT_OPUS
// 1: an MP3 mix is encoded at a variable bit rate (LAME's best quality);
// 0: at a constant 320 kbit/s.
extern int Mp3Vbr;
// 1: the cue names of the active time indices are written beside the mix
// as a CUE sheet ("<mix name>.cue"), one track each.
extern int CueSheetOn;
// The mix's sample rate in Hz; 0: the tracks' own (which they must share).
// A track at another rate is converted while it is read.
extern int MixRate;
extern int color;  // background colour index of every window
constexpr int kDefaultColor = 97;

// ---------------------------------------------------------------------------
// Program state
// ---------------------------------------------------------------------------

extern int CNL;                    // slot shown in the Effects window
extern char tbuffer[STATUS_CELL];  // status text
extern int BrowseNumber;           // field the next chooser pick goes to

// Gives every table and setting its default (color, tbuffer, BrowseNumber
// and CH keep theirs) and makes channel 1 the Effects window's slot.
void ClearInternalArrays();
// The defaults of what one project file describes, which its recall sets
// before reading it, so that a recall gives the project a fresh start gets
// from the same file:
// faders.txt: the timeline, pans, effects, reverbs, routing, the mix name,
// and the names, mutes and solos of the master, submixes and VCAs.
void ResetMixDocumentTables();
// tracks.txt: the names, mutes and solos of the regular channels.
void ResetTrackTables();
// prefs.txt: every render setting, the window colour included.
void ResetRenderSettings();

// Copies text into a text cell of cell_size bytes as plain text: cut to
// cell_size - 1 bytes, never inside a UTF-8 character, with line feeds and
// carriage returns turned into blanks so that a name can never split a line
// of the project files.
void CopyToCell(char* cell, std::size_t cell_size, const char* text);
template <std::size_t N>
inline void CopyToCell(char (&cell)[N], const char* text) {
  CopyToCell(cell, N, text);
}

// What CopyTextToCell changed of a text on its way into a cell (flags; none
// when the cell holds the text as it stood).
enum CellChange : unsigned {
  CellAsIs = 0,
  CellCutAtNul = 1,   // a NUL byte ended it there
  CellCutToFit = 2,   // longer than the cell: cut to fit
  CellBlankedCr = 4,  // a carriage return became a blank
  CellBlankedLf = 8,  // a line feed became a blank
};
// CopyToCell of the whole text, NUL bytes included (a NUL ends what goes
// in), telling what changed.
unsigned CopyTextToCell(char* cell, std::size_t cell_size, std::string_view text);
template <std::size_t N>
inline unsigned CopyTextToCell(char (&cell)[N], std::string_view text) {
  return CopyTextToCell(cell, N, text);
}
// What a change did, as the end of a sentence about the text: "was longer
// than 127 characters and was cut", "held a NUL byte and was cut there",
// "held a carriage return, read as a blank", joined by ", "; empty for
// CellAsIs.
std::string DescribeCellChange(unsigned change, std::size_t cell_size);
// The names and cues that a reader changed on their way into their cells:
// how many, and the first in the file, said whole ("the name of submix 2
// (line 4) was longer than 127 characters and was cut").
struct CellChanges {
  int count = 0;
  std::string first;
  std::size_t first_at = 0;  // where in the file the first one stands
  // Counts one change of what ("the mix name") unless change is CellAsIs.
  // at is where its line stands in text, whose lines are counted for the
  // report when it becomes the first.
  void Add(std::string_view text, std::size_t at, const std::string& what, unsigned change,
           std::size_t cell_size);
  // The same for a change on line (1-based), which stands at at.
  void AddOnLine(int line, std::size_t at, const std::string& what, unsigned change,
                 std::size_t cell_size);
};
// "faders.txt: the mix name (line 1) held a NUL byte and was cut there", or
// "faders.txt: 3 texts were cut or changed; first: ..."; empty when
// none was.
std::string DescribeCellChanges(const char* file, const CellChanges& changes);
// Copies a typed text into its cell; when it did not go in as it stood,
// reports so on the status line ("The mix name was longer than 127
// characters and was cut") and gives false. what names the cell.
bool CopyTypedToCell(char* cell, std::size_t cell_size, const char* text, const char* what);
template <std::size_t N>
inline bool CopyTypedToCell(char (&cell)[N], const char* text, const char* what) {
  return CopyTypedToCell(cell, N, text, what);
}

// Turns every control character (below 0x20, and 0x7f) of text into a blank.
void BlankControlCharacters(char* text, std::size_t length);

// ---------------------------------------------------------------------------
// Number and text fields (plain rules; the widgets are in widgets/)
// ---------------------------------------------------------------------------

// Decimals of a step (0.1 -> 1, 0.001 -> 3, 1 or 0 -> 0).
int StepDecimals(double step);
// How many decimals show value as the project stores it (a float): the
// fewest from min_decimals up that read back as the same float, at most
// max_decimals (the decimals the project files write it with).
int ShownDecimals(double value, int min_decimals, int max_decimals);
// value with ShownDecimals decimals ("150.4", "-3.25", "0.0").
std::string ShownNumber(double value, int min_decimals, int max_decimals);
// A value as a report names it: ShownNumber with up to 3 decimals, or six
// significant digits from a million on ("1e+30", not 31 digits).
std::string ReportedNumber(double value);
// Where one spinner step from value lands: the next point of the step grid
// above (direction > 0) or below, kept within minimum..maximum. A spinner
// stops at its ends: a value at or beyond the end it moves towards stays;
// a value beyond the other end steps into the range. Zero is never -0.
double StepOnGrid(double value, double step, int direction, double minimum, double maximum);

// What a number typed into a field must be to be stored. Typed numbers are
// decimal only ("010" is ten, "0x20" is refused); a rule may add a range
// (either end may be infinite) and ask for whole numbers.
struct TypedRule {
  const char* what;  // "Level", "Minutes": the start of the reason
  double minimum;
  double maximum;
  bool whole;
  const char* unit;  // " dB", or "" for none
};
// Reads the text of a number field as a decimal number (blanks around it
// allowed; digits with an optional sign, point and exponent; a decimal
// comma is read as the point). False for anything else: hexadecimal, "inf",
// "nan", text, a second point or comma, an empty field.
bool ReadTypedNumber(const char* text, double& value);
// Why a typed text is refused under rule (nullptr: any decimal number), or
// an empty string when value holds the number to store. E.g. "Level must be
// between -144 and 12 dB", "Minutes must be a whole number".
std::string TypedRefusal(const char* text, const TypedRule* rule, double& value);

// Keyboard routing. The program's shortcuts (Ctrl+M, Ctrl+S, Ctrl+Q, the
// Show/Hide keys, and any others handled as FL_SHORTCUT, e.g. through
// Fl::add_handler or a button/menu shortcut) work with the focus in any text
// or number field of any window:
// - A Ctrl+character key typed in a field is the field's own only when
//   ClassifyFieldKey says so: Ctrl+A and Ctrl+C; Ctrl+X and Ctrl+V in an
//   editable field; Ctrl+Z, Ctrl+Shift+Z and Ctrl+Y while the field holds
//   typing not yet committed. Such a key goes to the field alone.
// - Any other Ctrl+character key first commits the field (as leaving it
//   would: its store runs) and is then delivered as an FL_SHORTCUT event to
//   the field's window, so nothing, not even a control character such as
//   Ctrl+M's carriage return, reaches the field.
// - A shortcut that no widget of its window and no handler takes is offered
//   to the control window, so its shortcuts act from every window.
// - Pasted text has its control characters turned into blanks.
// Other code only handles FL_SHORTCUT events; it never routes keys itself.
enum class FieldKey { Field, Program };
// key is the FLTK key code (Fl::event_key()).
FieldKey ClassifyFieldKey(int key, bool ctrl, bool shift, bool read_only, bool uncommitted);

// ---------------------------------------------------------------------------
// Status line
// ---------------------------------------------------------------------------

// Formats a report into tbuffer and shows it on the status line.
void ReportStatus(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
// Empties the status line; tbuffer keeps the last report.
void ClearStatus();
// Shows tbuffer on the status line again.
void ShowStatusBuffer();
// Where the status line helpers send their text; the control window installs
// itself here, headless code leaves it empty.
using StatusSink = void (*)(const char* text);
void SetStatusSink(StatusSink sink);
StatusSink CurrentStatusSink();

// Asks every window to show the project again (the whole refresh). The
// program sets the hook once its windows are built; headless code leaves it
// empty and the call does nothing.
using RefreshHook = void (*)();
void SetRefreshHook(RefreshHook hook);
void RefreshWindows();

// The project folder's path as the program knows it: the folder it holds
// open, followed through a rename, and where it last was once it is
// deleted (the working folder can stand elsewhere for a moment then, while
// a folder chooser runs). The program sets the source once it holds a
// folder; without one it is the working folder. Empty when unknown.
using ProjectFolderSource = std::string (*)();
void SetProjectFolderSource(ProjectFolderSource source);
std::string KnownProjectFolder();

// ---------------------------------------------------------------------------
// Text
// ---------------------------------------------------------------------------

// Text cut to at most max_bytes bytes: a longer text ends in "…" and is cut
// between whole UTF-8 characters.
std::string CutWithEllipsis(const std::string& text, std::size_t max_bytes);
// A time in seconds as "m:ss.mmm", rounded to the millisecond first
// (59.9996 s is "1:00.000"), the minutes as many as it takes. NaN and
// infinite times read as 0; a negative time as "0:00.000", or with
// with_sign as "-m:ss.mmm".
std::string ClockText(double seconds, bool with_sign = false);
// The same for a length that may pass an hour, as the engine's reports give
// it: "h:mm:ss.mmm" from an hour on (3599.9996 s is "1:00:00.000"),
// "m:ss.mmm" below.
std::string HoursClockText(double seconds);

// ---------------------------------------------------------------------------
// Project files
// ---------------------------------------------------------------------------

// A project file is refused when it exists and is not a regular file, or is
// larger than this.
constexpr long kLargestProjectFile = 64L * 1024 * 1024;

// True when the file exists and is refused (not a regular file, larger than
// 64 MiB), with the whole message ("faders.txt is larger than 64 MiB").
// Checked before opening, so that a named pipe never blocks.
bool ProjectFileRefused(const char* path, std::string& message);

// Reads a whole regular file of at most 64 MiB into text, never blocking in
// open. On failure returns false with the reason (strerror text, or "it is
// not a regular file", "it is larger than 64 MiB") in error and leaves text
// unchanged.
bool ReadWholeFile(const char* path, std::string& text, std::string& error);

// The folder part of a path: "." for a bare name, "/" for one at the root.
std::string FolderOfPath(const std::string& path);
// Syncs a folder so that a rename in it is on the disk; 0 or the errno (a
// file system that cannot sync a folder, EINVAL, has nothing more to do).
int SyncFolder(const std::string& folder);

// Replaces a file with text: writes a temporary file in the same folder and
// renames it over the old one, so a failed or short write leaves the old
// file whole. A file that exists but may not be written is not replaced.
// A symbolic link is kept and its target written (created when missing);
// the old file's owner and group are kept where the process may set them.
// The new file and then its folder are synced before success is reported.
// On failure returns false with the reason in error.
bool WriteFileAtomically(const char* path, const std::string& text, std::string& error);

// What the program last saw of each file it read or wrote (its size,
// modification and change times, inode and a hash of its bytes), so that a
// store never replaces a file it did not read, or one that another program
// changed since: the classic lost-work case. Kept by the folder that holds
// the file, known by its device and inode (a folder renamed while open
// keeps its records), and the file's name.
//
// A file's state on disk as far as it tells a change.
struct FileStamp {
  long long size = 0;
  long long mtime_ns = 0;
  long long ctime_ns = 0;  // no tool can set it back, unlike mtime
  unsigned long long inode = 0;
};
bool SameStamp(const FileStamp& a, const FileStamp& b);
// The hash of a file's bytes that is kept with what was seen of it.
std::uint64_t FileBytesHash(const std::string& bytes);
// How a file on disk compares with what was seen of it.
enum class DiskChange {
  Unchanged,   // the same stamp
  Touched,     // another stamp, the very bytes seen
  Changed,     // other bytes (or another size)
  NeedsBytes,  // another stamp of the same size: the bytes must tell
};
// Compares a file now (its stamp, and its bytes when given) with its stamp
// and the hash of its bytes when seen.
DiskChange CompareWithSeen(const FileStamp& seen, std::uint64_t seen_hash, const FileStamp& now,
                           const std::string* bytes);
//
// Notes that the file at path now holds bytes, as this program just read
// or wrote them (WriteFileAtomically notes what it writes).
void NoteFileAsSeen(const char* path, const std::string& bytes);
// The hash of the bytes the file at path held when this program last saw
// it (FileBytesHash); false when it has seen none there.
bool SeenFileHash(const char* path, std::uint64_t& hash);
// Notes that what this program has of the file at path was made over bytes
// of that hash, their time and size unknown (a restored recovery copy's
// edits), so that the next store compares the file's bytes with them.
void NoteFileSeenAsHash(const char* path, std::uint64_t hash);
// Forgets what was seen of the file at path: the next store asks before
// replacing it.
void ForgetSeenFile(const char* path);
// Forgets every file seen (a new project folder, a test's fresh start).
void ForgetSeenFiles();
// True when the file at path was read or written by this program (and not
// found missing since by NoteFileAsSeen).
bool FileWasSeen(const char* path);
// Text a caller worked out from the bytes of the file at path as it last
// saw or wrote them (the foreign lines a store carries over), kept with the
// file's record until the file is next noted as seen. KeptWithSeenFile
// gives it back only when bytes (the file as the caller has just read it)
// are those seen, by size and hash, so that a later store need not search
// the same bytes again.
void KeepWithSeenFile(const char* path, std::string text);
bool KeptWithSeenFile(const char* path, const std::string& bytes, std::string& text);
// Why replacing the file at path could lose what someone else wrote: "" when
// it does not exist or holds what this program last saw there (bytes equal,
// even when only its time changed); else "faders.txt was changed by another
// program since it was last recalled or stored" or "faders.txt exists but
// was never recalled". old_bytes, when given, are the file's bytes as the
// caller has just read them.
std::string ChangedSinceSeen(const char* path, const std::string* old_bytes = nullptr);
// The answer to the question before replacing such a file.
enum class OverwriteAnswer { Overwrite, RecallFirst, Cancel };
// The question, asked with the file's name and ChangedSinceSeen's reason;
// the program sets it once its windows are built. Without one (headless
// code, the engine's tests) a store replaces the file as before.
using OverwriteQuestion = OverwriteAnswer (*)(const char* file, const std::string& why);
void SetOverwriteQuestion(OverwriteQuestion question);
// What a store is to do with the file at path: Overwrite when nothing is at
// stake or the user chose to (now, or earlier for the file as it still is:
// see ForgetStoreApprovals); else the user's answer. Remembers a Cancel or
// RecallFirst until TakeStoreAbandoned(), so that a whole-project command
// stops at the file the user held back.
// why, when given, receives the reason asked about.
OverwriteAnswer AskBeforeReplacing(const char* path, const std::string* old_bytes = nullptr,
                                   std::string* why = nullptr);
// What a store reports and does after an answer other than Overwrite: the
// status line says "Not stored: <why>" (Cancel) or the file is recalled by
// recall (RecallFirst) and the status line says so; either way the store
// stops. Returns false (nothing stored) so the store can return it.
bool HoldBackStore(OverwriteAnswer answer, const std::string& why, void (*recall)(),
                   const char* file);
// True once if a store was held back by the answer since the last call.
bool TakeStoreAbandoned();
// An answer Overwrite holds for the file as it was when asked, so that a
// command that asks about every file before it writes any does not ask
// again when the store runs; a file changed since is asked about again.
// The command forgets these answers when it ends.
void ForgetStoreApprovals();
// Why a store of the file at path cannot be done at all, decided before
// anything is written: "" when it can; else the message ("prefs.txt is not
// a regular file", "faders.txt may not be written (Permission denied)",
// "the folder /x does not allow new files (...)"; with reads_old_file,
// whose foreign lines the store carries over, "faders.txt cannot be read
// (...)").
std::string StoreRefusal(const char* path, bool reads_old_file);

// Test seam: makes the next file operations fail as if the system had
// refused them, so tests can prove that nothing is lost.
enum class FileFault {
  NoFault,
  OpenFails,          // the temporary file cannot be created
  WriteFailsHalfway,  // half the text is written, then the write fails
  RenameFails,        // everything is written, the rename fails
  ReadFails,          // reading an existing file fails
  SyncFails,          // everything is written, syncing the new file fails
};
void SetFileFaultForTesting(FileFault fault);
// Test seam: while record is set, the store notes its system calls there in
// order ("write", "fsync file", "rename", "fsync folder <folder>").
void RecordFileCallsForTesting(std::vector<std::string>* record);

// A path as a shell would take it: a leading "~/" (or a lone "~") is the
// home folder; nothing else is expanded.
std::string ExpandHomePath(const std::string& path);

// The home folder (HOME, else the password entry's) when it is an absolute
// path of a folder that exists; empty otherwise. A home folder that does
// not exist is never created: what would be kept under it lives for the
// session only.
std::string ExistingHomeFolder();
// A base folder of the user's files by the XDG rules: the variable's value
// when it is an absolute path (created on demand, as asked for), else
// under_home inside the existing home folder ("~/.local/state"); empty when
// neither is known.
std::string UserBaseFolder(const char* variable, const char* under_home);

// Numbers that a reader found not finite ("nan", "inf", "1e39" beyond the
// float range) and read as 0 instead: how many, and the first one as its
// key, slot and text ("hp 1 nan").
struct BadNumbers {
  int count = 0;
  std::string first;
  std::size_t first_at = 0;  // where in the file the first one stands
  // What the first one left its setting at ("off", "-1 dBTP"); empty when
  // it was read as 0.
  std::string first_kept;
  bool any_kept = false;  // some setting was left as it was, not read as 0
  // Counts one; it becomes the first when it stands before the first so far
  // (readers that scan a file once per key find them out of order). kept:
  // what the setting was left at instead of 0, if it was.
  void Add(const std::string& where, std::size_t at = 0, const std::string& kept = std::string());
};
// "faders.txt: 2 values were not numbers and read as 0; first: hp 1 nan";
// where a setting was left as it was instead: "prefs.txt: 1 value was not a
// number: loudness abc; kept off" (with more than one, the first's fate:
// "first: pan nan; read as 0"). Empty when there were none.
std::string DescribeBadNumbers(const char* file, const BadNumbers& bad);
// True when v is finite and rounds to a finite float, which is put in out:
// 3.4028235e38, the largest float as it is usually printed, lies a little
// above it and reads as it.
bool RoundsToFloat(double v, float& out);
// True when text, after leading blanks, starts with a decimal whole number
// (an optional sign and at least one digit), as the readers of whole-number
// fields take it; "inf", "nan", "x" and an empty field are not numbers.
bool StartsWithWholeNumber(std::string_view text);
// True when text, after leading blanks, starts with a decimal number as the
// readers of decimal fields take it (an optional sign, then a digit, or a
// point and a digit; "0x1p3" too): "abc", "-", "." and an empty field are
// not numbers, nor are "inf" and "nan", which no field may hold either.
bool StartsWithNumber(std::string_view text);

// Line ends written on Windows: a carriage return before a line feed, or at
// the very end of the text, belongs to the line end (so does a run of them,
// as a file converted twice has). True when text has such a line end.
bool HasWindowsLineEndings(std::string_view text);
// text with every such carriage return removed (the readers see LF only).
std::string WithUnixLineEndings(std::string_view text);
// The text the readers work on: text itself when it has LF line ends only,
// else the copy in scratch without the carriage returns.
const std::string& ReadableText(const std::string& text, std::string& scratch);

// "tracks.txt had Windows line endings (CR LF); the next store writes LF".
std::string DescribeWindowsLineEndings(const char* file);
// The warnings of one recall joined into one report ("; " between them).
std::string JoinWarnings(const std::vector<std::string>& warnings);

// The warnings of the last file recalled (values read as 0, Windows line
// ends), joined, kept so that "Recall All" can gather those of all three
// files; empty when none.
extern std::string RecallWarning;

// ---------------------------------------------------------------------------
// The audio files of the project, as the engine reads and writes them.
// The mix name made safe as a file name (no directory separators, control
// characters or leading dot); "mix" when nothing is left.
std::string SafeFileName(const std::string& name);
// Path of the audio file of regular channel c (relative ones in the
// wavefile directory when it is set), or empty when it has none ("----",
// no name, not a regular channel).
std::string TrackFilePath(int c);
// The word of each output format (FORMAT_WAV ...) in prefs.txt and on the
// engine's command line: "wav", "flac", "float", "mp3", "opus".
const char* FormatWord(int format);
// The format a word names (in any case), or -1.
int FormatOfWord(const std::string& word);
// "wav, flac, float, mp3, opus": every format's word, for the messages.
std::string FormatWordList();
// Extension of a mix in a format (".wav", ".flac", ".mp3", ".opus"), and in
// the output format.
std::string FormatExtension(int format);
std::string MixFileExtension();
// Path of the rendered mix from the mix name, mix directory and format.
std::string MixFilePath();
// Path of a bus's stem beside the mix at mix_path: "<mix> - <bus>" made safe,
// with the mix's extension ("Demo-Mix - Drums.wav").
std::string StemFilePath(const std::string& mix_path, const std::string& bus);
// Clock time in seconds of the rendered mix's first frame: the start of
// its range (the preview's start, Xin when later) less the head.
double MixFileStart();
