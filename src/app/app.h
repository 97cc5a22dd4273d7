// The program shell: the control window, the whole refresh, the commands
// that act on the whole project (Store All, Recall All, the start-up
// recall, Mix), running the engine with its progress window, and playback.
// The one room that may use every other.
#pragma once

#include <cstddef>
#include <cstdio>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "model/model.h"

class Fl_Double_Window;
class Fl_Output;
class Fl_Box;
class Fl_Button;
class Fl_Progress;
class Fl_Menu_Button;
struct Fl_Menu_Item;

// ---------------------------------------------------------------------------
// Control window
// ---------------------------------------------------------------------------

extern Fl_Output* TextResponse;
extern Fl_Menu_Item menu_Recall[];
extern Fl_Menu_Item menu_Store[];

// Loads every window from the project and shows tbuffer on the status line.
void UpdateGUI();
// What a reader, a store or an undo step asks for through RefreshWindows():
// the Faders refresh (StageVolWerkUpdate), then the loads of UpdateGUI; the
// status line keeps what the caller reports.
void RefreshAllWindows();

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
void ShowPrefs();  // reloads the Preferences window first
void HidePrefs();
// Ends the process with status 0; with unstored changes, asks first.
void ProgramExit();
// Before the program ends (after committing the typing of the field that has
// the keyboard): true at once when nothing is unstored; otherwise
// asks "Store All", "Quit without storing" or "Cancel", naming the files.
// True when the program may end (stored, or the user chose not to store).
bool MayQuit();
// Before the project is replaced by another (opening a folder): true at
// once when nothing is unstored; otherwise asks "Store All", "Don't store"
// or "Cancel", naming the files. True when the project may go.
bool MayLeaveProject();
// Before a store replaces a project file that exists but was never
// recalled, or that another program changed since: asks "Overwrite",
// "Recall it first" or "Cancel" (Escape), naming the file and why.
OverwriteAnswer AskOverwrite(const char* file, const std::string& why);

// ---------------------------------------------------------------------------
// Whole-project commands
// ---------------------------------------------------------------------------

// Runs the writers of prefs.txt, tracks.txt and faders.txt in that order;
// on failure, failure holds the report of the first writer that failed
// (each writer reports its own failure). When the user holds a file back
// at the question before replacing it, the writers stop there and held_back
// is set.
bool WriteAllFiles(std::string& failure, bool* held_back = nullptr);
void SaveAll();    // prefs.txt, tracks.txt, faders.txt, then "Save Complete"
void RecallAll();  // faders.txt, tracks.txt, prefs.txt
// At start: when any of the three project files is in the working folder,
// recalls the project as RecallAll does and reports which files were read
// (and any that could not be: a named pipe, socket or device by a project
// file's name is never opened); returns true then. In a folder without a
// project it does nothing and returns false.
bool StartupRecall();
void Mix();  // writes the three files and runs the engine with a progress window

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
// The project folder (plain logic; the menu and the chooser are in
// project_folder_ui.cpp)
// ---------------------------------------------------------------------------

// Most folders the recent list keeps.
constexpr std::size_t RECENT_FOLDERS_MAX = 8;
// Where the recent list is kept: $XDG_CONFIG_HOME/faderwerk/recent (an
// absolute XDG_CONFIG_HOME only), else ~/.config/faderwerk/recent; empty
// when no home folder is known.
std::string RecentFoldersFile();
// The folders listed in file, newest first: each line an absolute path of a
// folder that exists now, each once, at most RECENT_FOLDERS_MAX. A file that
// is missing, unreadable, not a regular file (never waited for) or garbage
// gives the folders it can, or none; of a large file only the start is read.
std::vector<std::string> ReadRecentFolders(const std::string& file);
// folders with folder first (once), cut to RECENT_FOLDERS_MAX; a folder
// that is not an absolute path of one plain line is not listed.
std::vector<std::string> WithRecentFolder(std::vector<std::string> folders,
                                          const std::string& folder);
// Writes the list one folder a line, creating the folders above the file
// that are missing, and replacing the file atomically. False with the
// reason on failure.
bool WriteRecentFolders(const std::string& file, const std::vector<std::string>& folders,
                        std::string& error);
// Puts folder first in the list at RecentFoldersFile and returns the list;
// a list that cannot be written is no failure.
std::vector<std::string> RememberRecentFolder(const std::string& folder);

// The working folder as an absolute path; empty when unknown.
std::string WorkingFolder();
// True when both name the same existing folder.
bool SameFolder(const std::string& a, const std::string& b);
// True when any of the three project files' names is taken in folder.
bool HoldsProjectFiles(const std::string& folder);
// At start: a working folder that is the home folder and holds no project
// file counts as not chosen (a start from the desktop menu) unless it was
// given on the command line; any other is.
void NoteStartFolder(bool folder_given);
// False until a folder is chosen when the start folder did not count.
bool ProjectFolderChosen();
// The control window's title: "<folder name> - Faderwerk", or
// "Faderwerk" while no folder is chosen.
std::string ControlWindowTitle();
// Asks the user where to store (the chooser); true once the working folder
// is the one chosen (see StoreInFolderAt).
using StoreFolderAsker = bool (*)();
void SetStoreFolderAsker(StoreFolderAsker ask);
// Before a store or Mix writes the project files: true when a project
// folder is chosen, else asks for one; false (reported) when none is.
bool ProjectFolderReadyForStore();
// Makes folder the working folder and opens the project in it as a start
// there does (the defaults, then the recall of the files it holds), then
// the project counts as stored and the history is empty. False, reported,
// when the folder cannot be entered (nothing changes then).
bool OpenProjectFolderAt(const std::string& folder);
// Makes folder (created when missing) the working folder with a project at
// its defaults, stored, with an empty history. Refused (reported) for a
// folder that already holds project files.
bool NewProjectInFolderAt(const std::string& folder);
// Makes folder (created when missing) the working folder for the project as
// it is, so that the store that asked writes there. Refused (reported) for
// a folder that holds another project's files.
bool StoreInFolderAt(const std::string& folder);
// Shows the folder in the control window's title and the recent list in its
// menu (project_folder_ui.cpp).
void ShowProjectFolder();
// "Open Project Folder…", "New Project in Folder…" and an item of "Open
// Recent": each asks about unstored changes first (see MayLeaveProject).
void OpenProjectFolder();
void NewProjectInFolder();
void OpenRecentFolder(const std::string& folder);
// Asks for the folder to store in (the StoreFolderAsker the program sets).
bool AskStoreFolder();
// The control window's "Project" menu button.
extern Fl_Menu_Button* ProjectMenu;
Fl_Menu_Button* MakeProjectMenu(int x, int y, int w, int h);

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

// The event loop's watch on a running engine's pipes (FLTK): what the
// engine writes is read as it comes (its callbacks run from the loop), and
// a pipe the run has closed stops being watched.
class EngineWatch {
 public:
  // Watches run's open pipes (ending any earlier watch).
  void Start(EngineRun* run);
  // Stops watching the pipes the run has closed; every pipe, and the run,
  // when everything is true.
  void Drop(bool everything);

 private:
  static void OnOutput(int fd, void* data);
  EngineRun* run_ = nullptr;
  int fds_[2] = {-1, -1};
};

// The percentage of an engine line "progress: N%", cut to 0..100; -1 for
// any other line.
int ParseProgressLine(const std::string& line);

// An engine's error line as one line of plain text: what a carriage return
// would have overwritten on a terminal is dropped, terminal colour codes are
// removed, other control characters become blanks, and the blanks at both
// ends go.
std::string ErrorLineText(const std::string& line);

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
