// Playing the project: the snapshot of it that the engine plays (never the
// user's own files), the engine's arguments, and what its lines and its end
// mean.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/engine_run.h"
#include "app/playback.h"
#include "document/document.h"
#include "model/model.h"
#include "settings/settings.h"

namespace {

// The link in the snapshot's folder that leads to a wavefile directory
// whose absolute name does not fit the setting's cell.
const char* const kTracksLink = "tracks";

// The folder relative track names are found in: the wavefile directory,
// made absolute against the project folder; the project folder itself when
// none is set.
std::string AbsoluteWavDir(const std::string& project_dir) {
  const std::string wavdir = ExpandHomePath(WavDirName);
  if (wavdir.empty()) return project_dir;
  if (wavdir[0] == '/') return wavdir;
  std::string dir = project_dir;
  if (dir.empty() || dir.back() != '/') dir += '/';
  return dir + wavdir;
}

// Whether the snapshot's prefs.txt reaches the wavefile directory through
// the link: when its absolute name does not fit the setting's cell, or
// holds a character that a line of the file cannot carry (a line feed or
// carriage return in the project folder's name).
bool ReachedThroughLink(const std::string& wavdir) {
  if (wavdir.size() >= SETTING_CELL) return true;
  for (unsigned char c : wavdir)
    if (c < 0x20 && c != '\t') return true;
  return false;
}

bool WriteText(const std::string& path, const std::string& text, std::string& error) {
  std::FILE* f = std::fopen(path.c_str(), "w");
  if (!f) {
    error = "cannot write " + path + ": " + std::strerror(errno);
    return false;
  }
  const bool written = std::fwrite(text.data(), 1, text.size(), f) == text.size();
  const int saved = errno;
  if (std::fclose(f) != 0 || !written) {
    error = "cannot write " + path + ": " + std::strerror(written ? errno : saved);
    return false;
  }
  return true;
}

}  // namespace

double ParsePositionLine(const std::string& line) {
  static const char kPrefix[] = "position:";
  if (line.compare(0, sizeof kPrefix - 1, kPrefix) != 0) return NAN;
  const char* p = line.c_str() + sizeof kPrefix - 1;
  while (*p == ' ' || *p == '\t') ++p;
  // a mix file's head can start before 0 s
  const char* digits = *p == '-' ? p + 1 : p;
  if (!(*digits >= '0' && *digits <= '9')) return NAN;
  char* end = nullptr;
  const double v = std::strtod(p, &end);
  while (end && (*end == ' ' || *end == '\t' || *end == '\r')) ++end;
  if (!end || *end != '\0' || !std::isfinite(v)) return NAN;
  return v;
}

PlaybackSnapshot ComposePlaybackSnapshot(const std::string& project_dir) {
  PlaybackSnapshot s;
  s.faders = ComposeMixDocument(std::string());
  s.tracks = ComposeTracksText();
  // The prefs are composed with the absolute wavefile directory in place of
  // the user's, which is put back at once: nothing of the project changes.
  char kept[SETTING_CELL];
  std::memcpy(kept, WavDirName, sizeof kept);
  const std::string wavdir = AbsoluteWavDir(project_dir);
  CopyToCell(WavDirName, ReachedThroughLink(wavdir) ? kTracksLink : wavdir.c_str());
  s.prefs = ComposePreferencesText(std::string());
  std::memcpy(WavDirName, kept, sizeof kept);
  return s;
}

bool WritePlaybackSnapshot(const PlaybackSnapshot& snapshot, const std::string& dir,
                           const std::string& project_dir, std::string& error) {
  const std::string link = dir + "/" + kTracksLink;
  ::unlink(link.c_str());
  const std::string wavdir = AbsoluteWavDir(project_dir);
  if (ReachedThroughLink(wavdir) && ::symlink(wavdir.c_str(), link.c_str()) != 0) {
    error = "cannot link to the wavefile directory: " + std::string(std::strerror(errno));
    return false;
  }
  return WriteText(dir + "/faders.txt", snapshot.faders, error) &&
         WriteText(dir + "/tracks.txt", snapshot.tracks, error) &&
         WriteText(dir + "/prefs.txt", snapshot.prefs, error);
}

std::vector<std::string> PlaybackArguments(const std::string& dir, double from_seconds) {
  if (!std::isfinite(from_seconds) || from_seconds < 0) from_seconds = 0;
  char from[48];
  std::snprintf(from, sizeof from, "%.3f", from_seconds);
  return {"--play", "--from", from, "--facts", std::to_string(EngineRun::FACTS_FD), "-C", dir};
}

std::vector<std::string> MixFilePlaybackArguments() {
  return {"--play-mix", "--facts", std::to_string(EngineRun::FACTS_FD)};
}

std::string DescribePlaybackEnd(const EngineRun& run, const char* name, double last_position) {
  const int status = run.WaitStatus();
  const bool ok = run.LostError().empty() && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  if (ok || (run.CancelRequested() && run.LostError().empty())) {
    return std::string(run.CancelRequested() ? "Playback stopped at " : "Playback ended at ") +
           ClockText(last_position);
  }
  // The engine's own reason, as a sentence of the status line.
  std::string reason = run.LostError().empty() ? run.LastErrorLine() : std::string();
  const std::string prefix = std::string(name) + ": ";
  if (reason.compare(0, prefix.size(), prefix) == 0) reason.erase(0, prefix.size());
  if (!reason.empty() && reason[0] >= 'a' && reason[0] <= 'z')
    reason[0] = static_cast<char>(reason[0] - 'a' + 'A');
  if (reason.empty()) {
    char text[STATUS_CELL];
    if (!run.LostError().empty())
      std::snprintf(text, sizeof text, "Playback failed: lost track of %s: %s", name,
                    run.LostError().c_str());
    else if (WIFSIGNALED(status))
      std::snprintf(text, sizeof text, "Playback failed: %s was ended by signal %d", name,
                    WTERMSIG(status));
    else
      std::snprintf(text, sizeof text, "Playback failed: %s exited with status %d", name,
                    WEXITSTATUS(status));
    reason = text;
  }
  return CutWithEllipsis(reason, STATUS_CELL - 1);
}
