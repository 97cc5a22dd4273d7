// Mix document: the key table, scrub-and-rewrite and the faders.txt writer
// and reader.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

struct BadNumbers;
struct CellChanges;

// Keys of faders.txt and prefs.txt; one table serves both files.
extern const char* const Str_hp;
extern const char* const Str_comp;
extern const char* const Str_rms;
extern const char* const Str_nlc;
extern const char* const Str_lim;
extern const char* const Str_fxg;
extern const char* const Str_band1;
extern const char* const Str_band2;
extern const char* const Str_hshelf;
extern const char* const Str_lshelf;
extern const char* const Str_rev;
extern const char* const Str_trev;
extern const char* const Str_rtn;
extern const char* const Str_trtn;
extern const char* const Str_rhp;
extern const char* const Str_rlp;
extern const char* const Str_width;
extern const char* const Str_pos;
extern const char* const Str_shape;
extern const char* const Str_time;  // "t"
extern const char* const Str_pan;   // "p"
extern const char* const Str_inc;
extern const char* const Str_ofs;
extern const char* const Str_ramp;       // "rmp"
extern const char* const Str_vol;        // "v"
extern const char* const Str_panpoint;   // "pp"
extern const char* const Str_sendpoint;  // "sp"
extern const char* const Str_sub;
extern const char* const Str_vca;
extern const char* const Str_VCA_List;  // "VCA:"
extern const char* const Str_subname;
extern const char* const Str_vcaname;
extern const char* const Str_cue;
extern const char* const Str_submu;
extern const char* const Str_subso;
extern const char* const Str_pre;
extern const char* const Str_start;
extern const char* const Str_length;
extern const char* const Str_xin;
extern const char* const Str_xout;
extern const char* const Str_head;
extern const char* const Str_tail;
extern const char* const Str_oname;
extern const char* const Str_path;
extern const char* const Str_color;
extern const char* const Str_panlaw;  // "pan"
extern const char* const Str_outbits;
extern const char* const Str_mono;
extern const char* const Str_play;
extern const char* const Str_device;
extern const char* const Str_wavdir;
extern const char* const Str_mixdir;
extern const char* const Str_launch;
extern const char* const Str_dither;
extern const char* const Str_loudness;
extern const char* const Str_ceiling;
extern const char* const Str_stems;
extern const char* const Str_dualmono;
extern const char* const Str_gainonly;
extern const char* const Str_channelstems;
extern const char* const Str_noiseshaping;
extern const char* const Str_format;
extern const char* const Str_rate;
extern const char* const Str_vbr;
extern const char* const Str_cuesheet;
extern const char* const NewLn;    // "\n"
extern const char* const NewLnTb;  // "\t\n"

// 1 when the field equals one of the keys, exactly; 0 otherwise.
int CheckForKey(const char* field);
// The key string (Str_...) that the field equals, or nullptr.
const char* FindKey(std::string_view field);
// Keeps the mix-name line (MixName, or "mixFilename" when it is empty) and the
// foreign lines of a faders.txt text, in order, one newline each; stops at the
// end line. The old first line is the old mix name: never an end line.
void ScrubEffects(std::string& text);
// The same, appended to result from old_text, which stays as it is.
void ScrubEffects(const std::string& old_text, std::string& result);
// Keeps the foreign lines of a prefs.txt text after its first line.
void ScrubPrefs(std::string& text);

// ---------------------------------------------------------------------------
// The file buffer and the writer
// ---------------------------------------------------------------------------

// The mix document last stored or recalled; it grows with the document.
extern std::string reserve_fbuff;

// Appends the blank line, routing, effect and reverb parts of the document.
void AppendBuffer(std::string& text);
// Appends pans, the timeline, the submix state and the end line.
void VolumeWerkToText(std::string& text);

// Headless reading and writing of the mix document (no widgets, no status
// line), shared by the editor's commands and by other tools.
// Reads a faders.txt text into the project: what the document describes
// (see ResetMixDocumentTables) is set to its defaults first, so the project
// is what a fresh start gets from the same document. A carriage return
// before a line feed belongs to the line end.
// Fields that hold no number ("abc", an empty field) and numbers that are
// not finite read as 0 and are counted in bad. Names and cue names that do
// not go into their cells as they stand (too long, a NUL byte, a carriage
// return) are noted in cells. A mix-name line that the cell would hold as
// blanks only names nothing.
void ApplyMixDocument(const std::string& text, BadNumbers* bad = nullptr,
                      CellChanges* cells = nullptr);
// What is wrong with a faders.txt text as a whole, as the end of a sentence
// that names the file: "is empty", "is not text (line 2 holds the byte
// 0x00)" (a control character other than tab, line feed and carriage
// return), "has no \"end\" line" (cut off); empty for a whole document.
std::string MixDocumentDamage(const std::string& text);
// The same for a prefs.txt text, whose end line may be its first and whose
// NUL bytes are said where they cut a text setting.
std::string SettingsFileDamage(const std::string& text);
// Time lines ("t", "inc") past the 512th, which open no time index, so that
// the reader passes them and their points over: how many, and the line of
// the first (1-based).
struct DroppedTimeLines {
  int count = 0;
  int first_line = 0;
};
DroppedTimeLines TimeLinesBeyondTheIndices(const std::string& text);
// "faders.txt: 3 time lines past the 512th (from line 2050 on) have no time
// index; their points are not read" (or "the time line past the 512th (line
// 2050) has ..."); empty when there are none.
std::string DescribeDroppedTimeLines(const char* file, const DroppedTimeLines& dropped);
// Lines after the first whose first field, past blanks and tabs before it,
// is a key, but which start with a blank: the reader and the engine take
// them for foreign lines (a key counts only after tabs), so what they say
// has no effect; a store carries them over as they are. How many, and the
// line of the first (1-based).
struct IndentedKeyLines {
  int count = 0;
  int first_line = 0;
};
IndentedKeyLines KeyLinesIndentedWithBlanks(const std::string& text);
// "line 12 of faders.txt starts with blanks: kept as a foreign line" (or
// "line 12 of faders.txt and 2 more start with blanks: kept as foreign
// lines"); empty when there are none.
std::string DescribeIndentedKeyLines(const char* file, const IndentedKeyLines& indented);
// After a recall: brings what the Faders window's controls do not take within
// them, so that the window, the next store and the mix agree. Levels above
// 12 dB, ramps below 0, shapes outside 0.125..8 and pans outside -100..100
// are limited; a fraction of a minute moves into the seconds and a fraction
// of a millisecond is rounded, as the writer keeps neither. Each change is
// noted in limited ("p 3 150 read as 100").
void LimitRecalledTimeline(std::vector<std::string>& limited);
// "prefs.txt: 1 value was out of range: pan 7 read as 6"; empty for none.
std::string DescribeLimitedValues(const char* file, const std::vector<std::string>& limited);
// Composes the whole faders.txt text from the project onto old_text (the
// previous document, scrubbed of owned lines first).
std::string ComposeMixDocument(const std::string& old_text);
// The foreign lines of a faders.txt text, as ComposeMixDocument carries them
// over (one newline each, the first line and the end line left out).
std::string ForeignMixLines(const std::string& old_text);
// The same document from those lines: ComposeMixDocument(old_text) is
// ComposeMixDocumentCarrying(ForeignMixLines(old_text)). size_hint: about
// how long the document will be.
std::string ComposeMixDocumentCarrying(const std::string& foreign, std::size_t size_hint);

// ---------------------------------------------------------------------------
// The reader
// ---------------------------------------------------------------------------

// A key line of a mix document: its text (without the newline), its key
// (one of the Str_ strings) and where the fields after the key start.
struct MixLine {
  std::size_t begin;
  std::size_t end;
  std::size_t fields;
  const char* key;
};

// A mix document split into lines once: the mix-name line and the key lines
// up to the end line, in document order: the timeline's lines (cue, t, inc,
// v, vca, ofs, rmp, shape), which are most of a document, apart from the
// others, so that each scanner walks only the lines it may read. Views into
// the text, which must outlive it.
struct MixLines {
  std::string_view text;
  std::string_view name;          // first non-empty line
  std::vector<MixLine> lines;     // effects, pans, reverbs, submixes, routing
  std::vector<MixLine> timeline;  // read by ReadVolumes
  // Where the scanners count the numbers that are not finite, and the
  // whole-number fields that hold no number (none counted when null).
  BadNumbers* bad = nullptr;
  // Where the name scanners note the names and cues that did not go into
  // their cells as they stood (none noted when null).
  CellChanges* cells = nullptr;
};
// True for the keys of the timeline's lines.
bool IsTimelineKey(const char* key);

// Splits a document for the scanners. The first line is the mix name, never
// a key line; reading stops at the first later line whose first field is
// "end".
MixLines SplitMixDocument(std::string_view text);

// Mix name, then every effects, pan, reverb, submix state and routing scanner.
void ParseBufferMulti(const MixLines& doc);
// Effect lines of one key: switches every slot's effect off, then on for each
// line, with count - 1 parameters.
void ParamsFromBuffer(const MixLines& doc, const char* key, float* block, int width, int count);
// Pan lines into a table of 144 floats.
void Params1D(const MixLines& doc, const char* key, float* table);
// "rev" and "trev" lines: switches every send off, then on for each line.
void Params2D(const MixLines& doc, const char* key, float* block);
// A global line with count values; every occurrence, the last one wins.
void ParamGetAmt(const MixLines& doc, const char* key, float* values, int count);
// "width" lines: the last one within 0..100 wins (the writer never writes
// another).
void ReadReverbWidth(const MixLines& doc);
// A switchable global (on/off, value) from its first occurrence only.
void ParamGetTwo(const MixLines& doc, const char* key, float* pair);
// "submu" and "subso" lines: mutes and solos submixes (never clears).
void ReadSubmixState(const MixLines& doc);
// "sub" and "subname" lines, then the routing of every submix in use.
void ParseSubmix(const MixLines& doc);
// "VCA:" and "vcaname" lines, then the routing of every VCA in use.
void ParseVCA(const MixLines& doc);
// Routes the channels of a comma-separated list to submix position p (0..7).
void RouteChannel(std::string_view list, int p);
// Routes the channels of a comma-separated list to VCA position p (0..7).
void RoutetoVCA(std::string_view list, int p);
// Mode 1: checks the slot of an effect line (0..135); prints the message and
// gives 0 when it has no row, 1 otherwise.
int checkValI(int* slot, int mode);

// What the reader says about a line or an item it passes over: a "sub" or
// "VCA:" line whose number is outside 1..8, a channel of a routing list
// outside 1..127, an effect line that names no slot. The editor prints
// `text` on standard output, as it always has; a program that reads the
// document for its own purpose (the engine) takes the messages with a sink
// of its own and words them itself.
struct ReaderMessage {
  enum Kind { GROUP_NUMBER, ROUTED_CHANNEL, EFFECT_SLOT };
  Kind kind = GROUP_NUMBER;
  bool vca = false;      // a VCA's line, else a submix's (GROUP_NUMBER, ROUTED_CHANNEL)
  int group = 0;         // the group of a routing list, 1..8 (ROUTED_CHANNEL)
  std::string item;      // what is out of range, as written ("9", "200", "x", "G 9")
  const char* key = "";  // the key of its line
  std::size_t at = std::string::npos;  // where its line begins; npos: no line
  std::string text;                    // the message as standard output gets it
};
using ReaderMessageSink = void (*)(const ReaderMessage& message, void* context);
// Where the reader's messages go from now on; a null sink: standard output.
void SetReaderMessageSink(ReaderMessageSink sink, void* context);
// The timeline: time lines, cue names and automation points.
void ReadVolumes(const MixLines& doc);

// ---------------------------------------------------------------------------
// faders.txt on disk and the two menu commands
// ---------------------------------------------------------------------------

// What ReadFaderFile found.
enum class FaderFileRead { Read, Missing, Empty, Failed, Refused };
// Reads faders.txt whole into reserve_fbuff and gives its size; 0 when it is
// missing, empty or not read whole, with reserve_fbuff left as it was. what
// and reason (strerror text) say why.
long ReadFaderFile(FaderFileRead* what = nullptr, std::string* reason = nullptr);
// Creates faders.txt holding the mix-name line (MixName becomes "mixFilename"
// when empty).
void MakeNewFile();
// Replaces faders.txt with text atomically and gives the bytes written; on
// failure reports the reason on the status line and gives 0.
long WriteFaderFile(const std::string& text);

// Appends value exactly as printf's "%.<decimals>f" would (decimals 0..3),
// without printf's cost: the store formats hundreds of thousands of numbers.
void AppendFixed(std::string& out, float value, int decimals);
// Appends value as printf's "%i" would.
void AppendInt(std::string& out, int value);

// "Store Faders / Effects": writes faders.txt from the project and reports.
void StageWriteToFile();
// The same store; true when faders.txt now holds the new document.
bool StoreFadersFile();
// "Recall Faders / Effects": reads faders.txt, reports and refreshes.
void StageReadFromFile();
