// The engine as a child process: started without a shell, its standard
// output and standard error read through pipes line by line (passed on
// unchanged, progress lines reported, the last error line kept), stopped on
// request and always reaped; and where the engine's file is found.
#include "app/engine_run.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "model/model.h"

extern char** environ;

namespace {

// A line longer than this without a line feed is passed on in pieces, so
// an engine that never ends its line cannot make the buffer grow forever.
constexpr std::size_t kLongestLine = 65536;
// At most this much output is taken per ReadOutput, so that a very chatty
// engine cannot starve the event loop that calls it.
constexpr std::size_t kReadPerCall = 65536;

double Now() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) + ts.tv_nsec * 1e-9;
}

// Moves a descriptor above the three standard ones and the facts' (keeping
// it close-on-exec), so that the child's dup2 onto its standard output or
// its facts descriptor always makes a new descriptor, one without
// close-on-exec.
bool KeepAboveStandardStreams(int& fd) {
  constexpr int kLowestFree = EngineRun::FACTS_FD + 1;
  if (fd >= kLowestFree) return true;
  const int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, kLowestFree);
  const int saved = errno;
  ::close(fd);
  fd = moved;
  errno = saved;
  return moved >= 0;
}

}  // namespace

int ParseProgressLine(const std::string& line) {
  static const char kPrefix[] = "progress:";
  if (line.compare(0, sizeof kPrefix - 1, kPrefix) != 0) return -1;
  const char* p = line.c_str() + sizeof kPrefix - 1;
  while (*p == ' ' || *p == '\t') ++p;
  if (*p < '0' || *p > '9') return -1;
  long value = 0;
  while (*p >= '0' && *p <= '9') {
    if (value < 1000) value = value * 10 + (*p - '0');
    ++p;
  }
  if (*p != '%') return -1;
  ++p;
  while (*p == ' ' || *p == '\t' || *p == '\r') ++p;
  if (*p != '\0') return -1;
  return value > 100 ? 100 : static_cast<int>(value);
}

EngineRun::~EngineRun() {
  if (pid_ >= 0 && !ended_) {
    ::kill(pid_, SIGKILL);
    while (::waitpid(pid_, &status_, 0) < 0 && errno == EINTR) {
    }
    ended_ = true;
  }
  if (out_.fd >= 0) ::close(out_.fd);
  if (err_.fd >= 0) ::close(err_.fd);
  if (facts_.fd >= 0) ::close(facts_.fd);
}

// Pipes for standard output, standard error and, with a facts callback,
// the facts: read end first, each above the standard descriptors and
// close-on-exec.
bool EngineRun::OpenPipes(int* fds, std::string& error) {
  const int count = on_facts_line_ ? 6 : 4;
  bool ok = true;
  for (int i = 0; ok && i < count; i += 2) ok = ::pipe2(fds + i, O_CLOEXEC) == 0;
  for (int i = 0; i < count; ++i) {
    if (ok && !KeepAboveStandardStreams(fds[i])) ok = false;
  }
  if (ok) {
    for (int i = 0; i < count; i += 2)
      ::fcntl(fds[i], F_SETFL, ::fcntl(fds[i], F_GETFL) | O_NONBLOCK);
    return true;
  }
  error = std::strerror(errno);
  for (int i = 0; i < 6; ++i) {
    if (fds[i] >= 0) ::close(fds[i]);
  }
  return false;
}

bool EngineRun::Start(const std::string& program, const char* name, std::string& error) {
  if (pid_ >= 0 || ended_) {
    error = "this run has already started";
    return false;
  }
  int fds[6] = {-1, -1, -1, -1, -1, -1};
  if (!OpenPipes(fds, error)) return false;

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, fds[3], STDERR_FILENO);
  if (fds[5] >= 0) posix_spawn_file_actions_adddup2(&actions, fds[5], FACTS_FD);
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(name));
  for (const std::string& argument : arguments_)
    argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  // The editor ignores SIGPIPE (see main); the engine gets the default back.
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF);
  const int err = ::posix_spawnp(&pid, program.c_str(), &actions, &attr, argv.data(), environ);
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&actions);
  for (int i : {1, 3, 5}) {
    if (fds[i] >= 0) ::close(fds[i]);
  }
  if (err != 0) {
    for (int i : {0, 2, 4}) {
      if (fds[i] >= 0) ::close(fds[i]);
    }
    error = std::strerror(err);
    return false;
  }
  pid_ = pid;
  out_.fd = fds[0];
  err_.fd = fds[2];
  facts_.fd = fds[4];
  return true;
}

bool EngineRun::ReadOutput() {
  const bool output_open = ReadStream(out_);
  const bool errors_open = ReadStream(err_);
  const bool facts_open = ReadStream(facts_);
  return output_open || errors_open || facts_open;
}

bool EngineRun::ReadStream(Stream& stream) {
  if (stream.fd < 0) return false;
  char buffer[4096];
  std::size_t taken = 0;
  while (taken < kReadPerCall) {
    const ssize_t n = ::read(stream.fd, buffer, sizeof buffer);
    if (n > 0) {
      TakeBytes(stream, buffer, static_cast<std::size_t>(n));
      taken += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
    // End of output, or a pipe that can no longer be read.
    CloseStream(stream);
    return false;
  }
  return true;
}

bool EngineRun::Poll() {
  if (ended_) return true;
  if (pid_ < 0) {
    ended_ = true;  // never started
    return true;
  }
  KillIfOverdue();
  int status = 0;
  const pid_t r = ::waitpid(pid_, &status, WNOHANG);
  if (r == 0) return false;
  if (r < 0) {
    if (errno == EINTR) return false;
    lost_ = std::strerror(errno);
  } else {
    status_ = status;
  }
  ended_ = true;
  pid_ = -1;
  // What the engine wrote before it ended is in the pipe now. Take it, but
  // do not wait for the end of output: a process the engine started may
  // still hold the pipe open.
  ReadOutput();
  CloseStream(out_);
  CloseStream(err_);
  CloseStream(facts_);
  return true;
}

void EngineRun::Wait() {
  while (!Poll()) {
    // A closed stream's -1 is passed over by poll.
    pollfd p[3] = {{out_.fd, POLLIN, 0}, {err_.fd, POLLIN, 0}, {facts_.fd, POLLIN, 0}};
    if (out_.fd < 0 && err_.fd < 0 && facts_.fd < 0) {
      ::poll(nullptr, 0, 20);
    } else if (::poll(p, 3, 50) > 0) {
      ReadOutput();
    }
  }
}

void EngineRun::Cancel() {
  if (ended_ || pid_ < 0 || cancelled_) return;
  cancelled_ = true;
  cancel_time_ = Now();
  ::kill(pid_, SIGTERM);
}

void EngineRun::KillIfOverdue() {
  if (!cancelled_ || killed_ || pid_ < 0) return;
  if (Now() - cancel_time_ < kill_delay_) return;
  killed_ = true;
  ::kill(pid_, SIGKILL);
}

void EngineRun::TakeBytes(Stream& stream, const char* data, std::size_t size) {
  std::string& pending = stream.pending;
  pending.append(data, size);
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = pending.find('\n', start);
    if (end == std::string::npos) break;
    EmitLine(stream, pending.substr(start, end - start + 1));
    start = end + 1;
  }
  pending.erase(0, start);
  if (pending.size() >= kLongestLine) {
    EmitLine(stream, pending);
    pending.clear();
  }
}

void EngineRun::EmitLine(const Stream& stream, const std::string& line) {
  if (&stream == &facts_) {
    std::string text = line;
    if (!text.empty() && text.back() == '\n') text.pop_back();
    if (on_facts_line_) on_facts_line_(text);
    return;
  }
  const bool is_error = &stream == &err_;
  std::FILE* echo = is_error ? error_echo_ : echo_;
  if (echo) {
    std::fwrite(line.data(), 1, line.size(), echo);
    std::fflush(echo);
  }
  std::string text = line;
  if (!text.empty() && text.back() == '\n') text.pop_back();
  if (is_error) {
    text = ErrorLineText(text);
    if (text.empty()) return;
    last_error_ = text;
    if (on_error_line_) on_error_line_(last_error_);
    return;
  }
  if (on_output_line_) on_output_line_(text);
  const int percent = ParseProgressLine(text);
  if (percent >= 0 && on_progress_) on_progress_(percent);
}

void EngineRun::CloseStream(Stream& stream) {
  if (!stream.pending.empty()) {
    const std::string rest = std::move(stream.pending);
    stream.pending.clear();
    EmitLine(stream, rest);
  }
  if (stream.fd >= 0) {
    ::close(stream.fd);
    stream.fd = -1;
  }
}

std::string ErrorLineText(const std::string& line) {
  // A carriage return starts a terminal's line over (progress counters use
  // it): of the pieces it separates, the last with any text is the one that
  // says what happened.
  std::string visible;
  for (std::size_t start = 0;;) {
    const std::size_t cr = line.find('\r', start);
    const std::string piece =
        line.substr(start, cr == std::string::npos ? std::string::npos : cr - start);
    if (piece.find_first_not_of(" \t") != std::string::npos) visible = piece;
    if (cr == std::string::npos) break;
    start = cr + 1;
  }
  std::string text;
  text.reserve(visible.size());
  for (std::size_t i = 0; i < visible.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(visible[i]);
    if (c == 0x1b && i + 1 < visible.size() && visible[i + 1] == '[') {
      // A terminal control sequence: ESC [ parameters, ended by a byte
      // from '@' to '~'.
      i += 2;
      while (i < visible.size() && (visible[i] < '@' || visible[i] > '~')) ++i;
      continue;
    }
    text += (c < 0x20 || c == 0x7f) ? ' ' : static_cast<char>(c);
  }
  const std::size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return std::string();
  const std::size_t last = text.find_last_not_of(' ');
  return text.substr(first, last - first + 1);
}

std::string DescribeEngineEnd(const EngineRun& run, const char* name,
                              const std::string& writer_failure) {
  if (!run.LostError().empty()) {
    return std::string("Mix failed: lost track of ") + name + ": " + run.LostError();
  }
  const int status = run.WaitStatus();
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
    // The engine ran whatever the writers reported; a file that could not
    // be written is named instead of a plain success.
    if (writer_failure.empty()) return "Mix Complete";
    return "Mix ran on an old file: " + writer_failure;
  }
  if (run.CancelRequested()) return "Mix cancelled";
  char text[STATUS_CELL];
  if (WIFEXITED(status) && !run.LastErrorLine().empty()) {
    // The engine's own reason, as it wrote it last, without its name.
    std::string reason = run.LastErrorLine();
    const std::string prefix = std::string(name) + ": ";
    if (reason.size() > prefix.size() && reason.compare(0, prefix.size(), prefix) == 0) {
      reason.erase(0, prefix.size());
    }
    return CutWithEllipsis("Mix failed: " + reason, STATUS_CELL - 1);
  }
  if (WIFEXITED(status)) {
    std::snprintf(text, sizeof text, "Mix failed: %s exited with status %d", name,
                  WEXITSTATUS(status));
  } else if (WIFSIGNALED(status)) {
    std::snprintf(text, sizeof text, "Mix failed: %s was ended by signal %d (%s)", name,
                  WTERMSIG(status), strsignal(WTERMSIG(status)));
  } else {
    std::snprintf(text, sizeof text, "Mix failed: %s ended abnormally", name);
  }
  return text;
}

std::string ExecutableIn(const std::string& dir, const char* name) {
  if (dir.empty()) return std::string();
  std::string file = dir;
  if (file.back() != '/') file += '/';
  file += name;
  struct stat st;
  if (::stat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::string();
  if (::access(file.c_str(), X_OK) != 0) return std::string();
  return file;
}

std::string OwnExecutableFolder() {
  std::string link(4096, '\0');
  const ssize_t n = ::readlink("/proc/self/exe", &link[0], link.size());
  if (n <= 0 || static_cast<std::size_t>(n) >= link.size()) return std::string();
  link.resize(static_cast<std::size_t>(n));
  const std::size_t slash = link.rfind('/');
  if (slash == std::string::npos) return std::string();
  return slash == 0 ? std::string("/") : link.substr(0, slash);
}

std::string EngineForEmptyPath(const char* name) {
  // An installed or built copy keeps its engine in its own folder; that one
  // belongs to this program, so it comes before the search path.
  const std::string beside = ExecutableIn(OwnExecutableFolder(), name);
  return beside.empty() ? std::string(name) : beside;
}

std::string EngineProgram(const char* name) {
  if (Path[0] == '\0') return EngineForEmptyPath(name);
  std::string program = ExpandHomePath(Path);
  if (!program.empty() && program.back() != '/') program += '/';
  return program + name;
}
