// The engine as a child process: started without a shell, its standard
// output read through a pipe line by line (passed on unchanged, progress
// lines reported), stopped on request and always reaped.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/core.h"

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

// Moves a descriptor above the three standard ones (keeping it
// close-on-exec), so that the child's dup2 onto its standard output always
// makes a new descriptor, one without close-on-exec.
bool KeepAboveStandardStreams(int& fd) {
  if (fd > STDERR_FILENO) return true;
  const int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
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
  if (fd_ >= 0) ::close(fd_);
}

bool EngineRun::Start(const std::string& program, const char* name, std::string& error) {
  if (pid_ >= 0 || ended_) {
    error = "this run has already started";
    return false;
  }
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) {
    error = std::strerror(errno);
    return false;
  }
  if (!KeepAboveStandardStreams(fds[0]) || !KeepAboveStandardStreams(fds[1])) {
    error = std::strerror(errno);
    if (fds[0] >= 0) ::close(fds[0]);
    if (fds[1] >= 0) ::close(fds[1]);
    return false;
  }
  ::fcntl(fds[0], F_SETFL, ::fcntl(fds[0], F_GETFL) | O_NONBLOCK);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
  char* const argv[] = {const_cast<char*>(name), nullptr};
  pid_t pid = 0;
  const int err = ::posix_spawnp(&pid, program.c_str(), &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(fds[1]);
  if (err != 0) {
    ::close(fds[0]);
    error = std::strerror(err);
    return false;
  }
  pid_ = pid;
  fd_ = fds[0];
  return true;
}

bool EngineRun::ReadOutput() {
  if (fd_ < 0) return false;
  char buffer[4096];
  std::size_t taken = 0;
  while (taken < kReadPerCall) {
    const ssize_t n = ::read(fd_, buffer, sizeof buffer);
    if (n > 0) {
      TakeBytes(buffer, static_cast<std::size_t>(n));
      taken += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
    // End of output, or a pipe that can no longer be read.
    CloseOutput();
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
  CloseOutput();
  return true;
}

void EngineRun::Wait() {
  while (!Poll()) {
    if (fd_ >= 0) {
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, 50) > 0) ReadOutput();
    } else {
      ::poll(nullptr, 0, 20);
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

void EngineRun::TakeBytes(const char* data, std::size_t size) {
  pending_.append(data, size);
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = pending_.find('\n', start);
    if (end == std::string::npos) break;
    EmitLine(pending_.substr(start, end - start + 1));
    start = end + 1;
  }
  pending_.erase(0, start);
  if (pending_.size() >= kLongestLine) {
    EmitLine(pending_);
    pending_.clear();
  }
}

void EngineRun::EmitLine(const std::string& line) {
  if (echo_) {
    std::fwrite(line.data(), 1, line.size(), echo_);
    std::fflush(echo_);
  }
  std::string text = line;
  if (!text.empty() && text.back() == '\n') text.pop_back();
  const int percent = ParseProgressLine(text);
  if (percent >= 0 && on_progress_) on_progress_(percent);
}

void EngineRun::CloseOutput() {
  if (!pending_.empty()) {
    EmitLine(pending_);
    pending_.clear();
  }
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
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
