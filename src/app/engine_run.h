// Running the engine as a child process and reading what it writes (plain
// logic, no FLTK): its progress, its error lines, the report of its end, and
// where its executable is.
#pragma once

#include <cstddef>
#include <cstdio>
#include <functional>
#include <string>
#include <utility>
#include <vector>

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
  // Gives the engine a third pipe, on its descriptor FACTS_FD, and calls
  // back with every line it writes there (the caller asks the engine to
  // write its facts there: "--facts 3"). Before Start.
  static constexpr int FACTS_FD = 3;
  void SetFactsLineCallback(std::function<void(const std::string& line)> callback) {
    on_facts_line_ = std::move(callback);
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
  int FactsFd() const { return facts_.fd; }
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
  bool OpenPipes(int* fds, std::string& error);
  void TakeBytes(Stream& stream, const char* data, std::size_t size);
  void EmitLine(const Stream& stream, const std::string& line);
  void CloseStream(Stream& stream);
  void KillIfOverdue();

  int pid_ = -1;
  Stream out_;
  Stream err_;
  Stream facts_;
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
  std::function<void(const std::string&)> on_facts_line_;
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
