// Core: the project's tables and their defaults, the status line, the
// control window and the commands that act on all three project files.
//
// The data model and the status line helpers need no FLTK; the widget
// pointers below are only forward-declared so that headless code (tests,
// benchmarks, the engine) can include this header.
#pragma once

#include <cstddef>
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class Fl_Double_Window;
class Fl_Output;
class Fl_Box;
class Fl_Button;
class Fl_Progress;
class Fl_Menu_Button;
class Fl_File_Chooser;
class Fl_Widget;
struct Fl_Menu_Item;

// ---------------------------------------------------------------------------
// Sizes and slot arithmetic
// ---------------------------------------------------------------------------

constexpr int NUM_SLOTS = 144;        // master, 127 channels, 8 submixes, 8 VCAs
constexpr int NUM_INDICES = 512;      // time indices, stored 0..511
constexpr int NUM_CHANNELS = 127;     // regular channels 1..127
constexpr int NUM_GROUPS = 8;         // submixes and VCAs each
constexpr int TIMELINE_SIZE = NUM_SLOTS * NUM_INDICES;
constexpr int EFFECT_ROW = 8;         // floats per effect block row

constexpr int NAME_CELL = 128;        // channel names
constexpr int CUE_CELL = 64;          // cue names
constexpr int MIXNAME_CELL = 128;     // mix name
constexpr int SETTING_CELL = 256;     // directories and the launch command
constexpr int DEVICE_CELL = 32;       // play device name
constexpr int STATUS_CELL = 256;      // status text
constexpr int FILE_BUFFER_SIZE = 262144;

constexpr int MASTER_SLOT = 0;
// Slot of submix n (1..8): 128..135.
constexpr int SubmixSlot(int n) { return NUM_CHANNELS + n; }
// Slot of VCA n (1..8): 136..143.
constexpr int VcaSlot(int n) { return NUM_CHANNELS + NUM_GROUPS + n; }
// Element of slot s at stored time index i in a timeline table.
constexpr int TimelineCell(int slot, int index) { return slot * NUM_INDICES + index; }

// ---------------------------------------------------------------------------
// Timeline tables: 144 x 512, slot-major
// ---------------------------------------------------------------------------

extern float Volume[TIMELINE_SIZE];   // level in dB
extern float Ramp[TIMELINE_SIZE];     // ramp length of the point
extern float Shape[TIMELINE_SIZE];    // ramp shape, 1 = linear
extern float Offset[TIMELINE_SIZE];   // offset of the point
extern int ChanActive[TIMELINE_SIZE]; // 1 = automation point here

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

extern float Pan[NUM_SLOTS];          // percent, -100..100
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

extern float Prtn[2];          // reverb return level, room length
extern float Ptrtn[3];         // tap reverb return level, room length, taps
extern float Prhp[2];          // reverb high-pass on/off, frequency
extern float Prlp[2];          // reverb low-pass on/off, frequency
extern float Prev_width;
extern float Prev_position[3]; // front/back, left/right, floor/ceiling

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
extern char Path[SETTING_CELL];         // directory of the engine
extern char WavDirName[SETTING_CELL];
extern char MixDirName[SETTING_CELL];
extern char LaunchCommand[SETTING_CELL];
extern int PreviewOn;
extern float PreviewArray[4];           // start min, sec, msec; length
extern float XinArray[3];
extern float XoutArray[3];
extern float HeadTailArray[2];
extern int OutbitsStore;
extern float PanlawStore;
extern int DitherBits;
extern int monoOn;
extern int PlayMode;
extern char DeviceName[DEVICE_CELL];
extern int color;                       // background colour index of every window
constexpr int kDefaultColor = 97;

// ---------------------------------------------------------------------------
// Program state
// ---------------------------------------------------------------------------

extern int CNL;                         // slot shown in the Effects window
extern char tbuffer[STATUS_CELL];       // status text
extern int BrowseNumber;                // field the next chooser pick goes to
extern Fl_File_Chooser* CH;             // chooser opened last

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

// Turns every control character (below 0x20, and 0x7f) of text into a blank.
void BlankControlCharacters(char* text, std::size_t length);

// ---------------------------------------------------------------------------
// Number and text fields (the rules are plain logic; the widgets follow below)
// ---------------------------------------------------------------------------

// Decimals of a step (0.1 -> 1, 0.001 -> 3, 1 or 0 -> 0).
int StepDecimals(double step);
// How many decimals show value as the project stores it (a float): the
// fewest from min_decimals up that read back as the same float, at most
// max_decimals (the decimals the project files write it with).
int ShownDecimals(double value, int min_decimals, int max_decimals);
// value with ShownDecimals decimals ("150.4", "-3.25", "0.0").
std::string ShownNumber(double value, int min_decimals, int max_decimals);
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
// allowed; digits with an optional sign, point and exponent). False for
// anything else: hexadecimal, "inf", "nan", text, an empty field.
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

// ---------------------------------------------------------------------------
// Callbacks
// ---------------------------------------------------------------------------

// A widget callback that runs a plain operation.
template <void (*Op)()>
void Call(Fl_Widget*, void*) {
  Op();
}
// A numbered widget callback (cb_ramp5 and the like): runs Op(K).
template <void (*Op)(int), int K>
void CallWith(Fl_Widget*, void*) {
  Op(K);
}

// ---------------------------------------------------------------------------
// Number widgets shared by the windows (FLTK)
// ---------------------------------------------------------------------------

class Fl_Value_Input;
class Fl_Value_Slider;
class Fl_Spinner;
class Fl_Input;

// A number field that stores when the user commits: Enter, leaving the
// field, or the end of a drag; never on a partial keystroke. It shows its
// value with ShownNumber (the step's decimals, more when the value has
// them, up to max_decimals).
Fl_Value_Input* NewNumberField(int x, int y, int w, int h, const char* label, int max_decimals);
// A value slider showing its value the same way.
Fl_Value_Slider* NewValueSlider(int x, int y, int w, int h, const char* label, int max_decimals);
// A spinner whose arrows (and Up/Down keys) stop at its ends and land on
// its step grid; typed text is stored on Enter or on leaving the field.
Fl_Spinner* NewSpinner(int x, int y, int w, int h, const char* label, int max_decimals = 0);
// A one-line text field whose pasted or dropped text has its control
// characters turned into blanks.
Fl_Input* NewTextField(int x, int y, int w, int h, const char* label = nullptr);
// Gives a number field or spinner made by the functions above the rule its
// typed values must meet (see TypedRule); a spinner without one refuses
// values outside its range, and fractions when it is an integer spinner.
void SetTypedRule(Fl_Widget* field, const TypedRule& rule);
// Sets a spinner's value and shows it with ShownNumber.
void ShowSpinnerValue(Fl_Spinner* spinner, double value);
// Stores the text or number field that holds the keyboard focus, if it
// holds typing not yet committed (what leaving it would do).
void CommitFocusedField();
// Installs the keyboard routing described above (once; the windows call it
// when they are built).
void InstallKeyRouting();
// Space (without Ctrl, Alt or Meta) pressed in any window outside a text
// field, with no modal window or menu open: runs action, after committing
// the number field that has the keyboard; the key is used up when action
// returns true. A text field keeps Space as a blank.
void SetSpaceKeyAction(bool (*action)());

// ---------------------------------------------------------------------------
// Control window
// ---------------------------------------------------------------------------

extern Fl_Double_Window* EffectsWindow;
extern Fl_Double_Window* FadersWindow;
extern Fl_Double_Window* PrefsWindow;
extern Fl_Double_Window* ControlWindow;
extern Fl_Double_Window* SubWindow;
extern Fl_Double_Window* VCAWindow;
extern Fl_Double_Window* ReverbWindow;
extern Fl_Output* TextResponse;
extern Fl_Menu_Item menu_Recall[];
extern Fl_Menu_Item menu_Store[];

// Builds the control window "Faderwerk" and shows it.
Fl_Double_Window* make_window4();
// Builds all seven windows in start-up order (only the control window shows
// itself when show_control is true).
void BuildAllWindows(bool show_control);

void ShowFaders();
void HideFaders();
void ShowEffects();
void HideEffects();
void ShowReverb();
void HideReverb();
void ShowSubs();
void HideSubs();
void ShowVCAs();
void HideVCAs();
void ShowPrefs();   // reloads the Preferences window first
void HidePrefs();
// Ends the process with status 0; with unstored changes, asks first.
void ProgramExit();

// ---------------------------------------------------------------------------
// Whole-project commands
// ---------------------------------------------------------------------------

void SaveAll();    // prefs.txt, tracks.txt, faders.txt, then "Save Complete"
void RecallAll();  // faders.txt, tracks.txt, prefs.txt
// At start: when any of the three project files is in the working folder,
// recalls the project as RecallAll does and reports which files were read
// (and any that could not be); returns true then. In a folder without a
// project it does nothing; when a project file's name is a named pipe,
// socket or device it reads nothing and says so; both return false.
bool StartupRecall();
void Mix();        // writes the three files and runs the engine with a progress window

// The progress window of a running mix, built on the first Mix: a bar fed
// by the engine's progress lines, a Cancel button that stops the engine,
// and the engine's last error line.
extern Fl_Double_Window* MixProgressWindow;
extern Fl_Progress* MixProgressBar;
extern Fl_Button* MixCancelButton;
// The engine's last error line, under the bar.
extern Fl_Box* MixMessage;
// True while Mix waits for the engine.
bool MixRunning();
class EngineRun;
// Waits for a started engine run while the event loop goes on, showing the
// progress window when the program has a window on screen; Cancel and
// closing the window stop the engine. Returns once the engine has ended.
void WaitForEngine(EngineRun& run);

// ---------------------------------------------------------------------------
// The engine process (plain logic, no FLTK)
// ---------------------------------------------------------------------------

// One run of the engine as a child process: started without a shell, with
// its standard output and standard error on pipes. Every line it prints is
// passed on unchanged (output to one echo stream, errors to another), lines
// "progress: N%" are reported to a callback, and the last line of its
// standard error is kept as its reason should it fail. The caller either
// polls it from an event loop (OutputFd, ErrorFd, ReadOutput, Poll) or
// blocks in Wait. A run that is destroyed while the engine is still going
// kills and reaps it.
class EngineRun {
 public:
  EngineRun() = default;
  ~EngineRun();
  EngineRun(const EngineRun&) = delete;
  EngineRun& operator=(const EngineRun&) = delete;

  // Where the engine's lines are copied to (default stdout; null for none).
  void SetEcho(std::FILE* echo) { echo_ = echo; }
  // Where the engine's error lines are copied to (default stderr; null for
  // none).
  void SetErrorEcho(std::FILE* echo) { error_echo_ = echo; }
  // Called with 0..100 for every progress line.
  void SetProgressCallback(std::function<void(int percent)> callback) {
    on_progress_ = std::move(callback);
  }
  // Called with every error line that has text (as LastErrorLine keeps it).
  void SetErrorLineCallback(std::function<void(const std::string& line)> callback) {
    on_error_line_ = std::move(callback);
  }
  // Called with every line of standard output (without its line feed).
  void SetOutputLineCallback(std::function<void(const std::string& line)> callback) {
    on_output_line_ = std::move(callback);
  }
  // Arguments given after the program's name (none by default).
  void SetArguments(std::vector<std::string> arguments) { arguments_ = std::move(arguments); }
  // Seconds between Cancel's SIGTERM and a SIGKILL for an engine that has
  // not ended by then (default 5).
  void SetKillDelay(double seconds) { kill_delay_ = seconds; }

  // Starts program (searched in PATH when it holds no "/") with argv[0]
  // name and the arguments set before, in the working directory. On failure returns
  // false with the reason (strerror text) in error.
  bool Start(const std::string& program, const char* name, std::string& error);
  // Read ends of the output and error pipes, close-on-exec and
  // non-blocking; -1 once that stream is closed.
  int OutputFd() const { return out_.fd; }
  int ErrorFd() const { return err_.fd; }
  // Takes what the pipes hold now. Returns false once both have ended (the
  // pipes are then closed).
  bool ReadOutput();
  // Reaps the engine if it has ended, without blocking; then takes the
  // rest of its output and closes the pipes. True once the engine has ended.
  bool Poll();
  // Blocks until the engine has ended, reading its output as it comes.
  void Wait();
  // Asks the engine to stop (SIGTERM); it is killed if it outlives the
  // kill delay. Does nothing once it has ended.
  void Cancel();
  bool CancelRequested() const { return cancelled_; }
  bool Ended() const { return ended_; }
  // Wait status of the ended engine (as from waitpid).
  int WaitStatus() const { return status_; }
  // Set when the engine could not be waited for (the reason); it counts as
  // ended.
  const std::string& LostError() const { return lost_; }
  // The last line with text that the engine wrote to its standard error,
  // as plain text for one line of a window (see ErrorLineText); empty when
  // it wrote none.
  const std::string& LastErrorLine() const { return last_error_; }

 private:
  struct Stream {
    int fd = -1;
    std::string pending;
  };
  bool ReadStream(Stream& stream);
  void TakeBytes(Stream& stream, const char* data, std::size_t size);
  void EmitLine(const Stream& stream, const std::string& line);
  void CloseStream(Stream& stream);
  void KillIfOverdue();

  int pid_ = -1;
  Stream out_;
  Stream err_;
  bool ended_ = false;
  bool cancelled_ = false;
  int status_ = 0;
  double cancel_time_ = 0;
  double kill_delay_ = 5;
  bool killed_ = false;
  std::string lost_;
  std::string last_error_;
  std::FILE* echo_ = stdout;
  std::FILE* error_echo_ = stderr;
  std::function<void(int)> on_progress_;
  std::function<void(const std::string&)> on_error_line_;
  std::function<void(const std::string&)> on_output_line_;
  std::vector<std::string> arguments_;
};

// The percentage of an engine line "progress: N%", cut to 0..100; -1 for
// any other line.
int ParseProgressLine(const std::string& line);

// An engine's error line as one line of plain text: what a carriage return
// would have overwritten on a terminal is dropped, terminal colour codes are
// removed, other control characters become blanks, and the blanks at both
// ends go.
std::string ErrorLineText(const std::string& line);

// Text cut to at most max_bytes bytes: a longer text ends in "…" and is cut
// between whole UTF-8 characters.
std::string CutWithEllipsis(const std::string& text, std::size_t max_bytes);

// The status report of an ended engine run: "Mix Complete" (or "Mix ran on
// an old file: <writer_failure>" when a writer failed), "Mix cancelled",
// or the way it failed: "Mix failed: " and the engine's last error line
// (without a leading "<name>: "), cut to the status cell, else its exit
// status or signal.
std::string DescribeEngineEnd(const EngineRun& run, const char* name,
                              const std::string& writer_failure);

// The engine's file when the Path setting is empty: the engine beside this
// program's own executable when there is one, else the bare name for a
// search of PATH.
std::string EngineForEmptyPath(const char* name);
// The engine's file: Path, a "/" unless it ends with one, then name; with
// an empty Path, EngineForEmptyPath.
std::string EngineProgram(const char* name);
// The executable file name in folder dir ("" for none): a regular file
// that may be run.
std::string ExecutableIn(const std::string& dir, const char* name);
// The folder of this program's own executable; empty when unknown.
std::string OwnExecutableFolder();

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

// Replaces a file with text: writes a temporary file in the same folder and
// renames it over the old one, so a failed or short write leaves the old
// file whole. A file that exists but may not be written is not replaced.
// A symbolic link is kept and its target written (created when missing);
// the old file's owner and group are kept where the process may set them.
// The new file and then its folder are synced before success is reported.
// On failure returns false with the reason in error.
bool WriteFileAtomically(const char* path, const std::string& text, std::string& error);

// Test seam: makes the next file operations fail as if the system had
// refused them, so tests can prove that nothing is lost.
enum class FileFault {
  NoFault,
  OpenFails,         // the temporary file cannot be created
  WriteFailsHalfway, // half the text is written, then the write fails
  RenameFails,       // everything is written, the rename fails
  ReadFails,         // reading an existing file fails
  SyncFails,         // everything is written, syncing the new file fails
};
void SetFileFaultForTesting(FileFault fault);
// Test seam: while record is set, the store notes its system calls there in
// order ("write", "fsync file", "rename", "fsync folder <folder>").
void RecordFileCallsForTesting(std::vector<std::string>* record);

// A path as a shell would take it: a leading "~/" (or a lone "~") is the
// home folder; nothing else is expanded.
std::string ExpandHomePath(const std::string& path);

// Numbers that a reader found not finite ("nan", "inf", "1e39" beyond the
// float range) and read as 0 instead: how many, and the first one as its
// key, slot and text ("hp 1 nan").
struct BadNumbers {
  int count = 0;
  std::string first;
  std::size_t first_at = 0;  // where in the file the first one stands
  // Counts one; it becomes the first when it stands before the first so far
  // (readers that scan a file once per key find them out of order).
  void Add(const std::string& where, std::size_t at = 0);
};
// "faders.txt: 2 values were not numbers and read as 0; first: hp 1 nan";
// empty when there were none.
std::string DescribeBadNumbers(const char* file, const BadNumbers& bad);
// True when v is finite and rounds to a finite float, which is put in out:
// 3.4028235e38, the largest float as it is usually printed, lies a little
// above it and reads as it.
bool RoundsToFloat(double v, float& out);
// True when text, after leading blanks, starts with a decimal whole number
// (an optional sign and at least one digit), as the readers of whole-number
// fields take it; "inf", "nan", "x" and an empty field are not numbers.
bool StartsWithWholeNumber(std::string_view text);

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
// ends), joined, kept so that "Recall
// All" can gather those of all three files; empty when none.
extern std::string RecallWarning;

// ---------------------------------------------------------------------------
// Playing the project (the engine plays; the editor starts and stops it)
// ---------------------------------------------------------------------------

// The value of an engine line "position: SECONDS"; NaN for any other line.
double ParsePositionLine(const std::string& line);

// What the engine is handed to play the project as it is now: the three
// project files as their stores would write them (foreign lines aside),
// with the wavefile directory made absolute against project_dir, so that
// relative track names find the user's tracks from another folder.
struct PlaybackSnapshot {
  std::string faders, tracks, prefs;
  bool operator==(const PlaybackSnapshot& o) const {
    return faders == o.faders && tracks == o.tracks && prefs == o.prefs;
  }
  bool operator!=(const PlaybackSnapshot& o) const { return !(*this == o); }
};
// Composes the snapshot from the tables; the project itself is left as it
// is. A wavefile directory too long for its cell is reached through the
// link "tracks" in the snapshot's folder (see WritePlaybackSnapshot).
PlaybackSnapshot ComposePlaybackSnapshot(const std::string& project_dir);
// Writes the snapshot's three files into folder dir (and the "tracks" link
// to the wavefile directory). False with the reason on failure.
bool WritePlaybackSnapshot(const PlaybackSnapshot& snapshot, const std::string& dir,
                           const std::string& project_dir, std::string& error);
// The engine's arguments to play the snapshot in dir from a clock time.
std::vector<std::string> PlaybackArguments(const std::string& dir, double from_seconds);
// "m:ss.mmm" of a time in seconds.
std::string PlaybackClockText(double seconds);
// The status report of an ended playback: the engine's reason when it
// failed ("Cannot open audio device "hw:5": No such device"), else
// "Playback stopped at m:ss.mmm" after a stop, "Playback ended at m:ss.mmm".
std::string DescribePlaybackEnd(const EngineRun& run, const char* name, double last_position);

// The editor's playback (FLTK): Space from every window outside a text
// field, the Timeline's Play/Stop button.
// Plays from the time of the selected time index, or stops what is playing.
void PlaybackToggle();
// Plays from a clock time (restarting what is playing).
void PlaybackStartAt(double seconds);
// Stops what is playing (the sound is dropped at once).
void PlaybackStop();
bool PlaybackRunning();
// Clock time heard now (seconds), NaN when nothing plays.
double PlaybackPosition();
// Installs Space, the Timeline's transport hooks, and the clean-up at exit.
void InstallPlayback();
