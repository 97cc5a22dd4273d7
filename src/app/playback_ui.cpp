// The editor's playback: Space and the Timeline's Play/Stop start the
// engine on a snapshot of the project in a private folder, its position
// lines move the playhead, an edit while playing starts it again from where
// it is, and its end is reported on the status line.
#include "app/playback_ui.h"

#include <FL/Fl.H>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "app/engine_run.h"
#include "app/engine_watch_ui.h"
#include "app/meter_facts.h"
#include "app/playback.h"
#include "faders/faders_ui.h"
#include "history/history.h"
#include "model/model.h"
#include "timeline/timeline.h"
#include "timeline/timeline_ui.h"
#include "widgets/meter_ui.h"
#include "widgets/meters.h"
#include "widgets/widgets_ui.h"

namespace {

const char* const kEngineName = "sonbus";
constexpr double kTick = 0.05;  // seconds between looks at the engine and the project

std::unique_ptr<EngineRun> g_run;
std::string g_folder;              // the private folder of the snapshot; empty until needed
std::string g_project;             // the project folder the snapshot was made from
PlaybackSnapshot g_playing;        // what the engine plays
double g_position = NAN;           // the engine's last position line
EngineWatch g_watch;               // the event loop's watch on the engine's pipes
std::uint64_t g_seen_changes = 0;  // the history's count when the project was last compared
bool g_mix_file = false;           // the engine plays the written mix file, not a snapshot

void OnLine(const std::string& line) {
  const double t = ParsePositionLine(line);
  if (std::isnan(t)) return;
  g_position = t;
  SetPlayhead(t);
}

// The levels heard, for the meters.
void OnFacts(const std::string& line) {
  if (TakeMeterLine(line, MeterNow())) MetersChanged();
}

void RemoveFolder() {
  if (g_folder.empty()) return;
  for (const char* name : {"faders.txt", "tracks.txt", "prefs.txt", "tracks"})
    ::unlink((g_folder + "/" + name).c_str());
  ::rmdir(g_folder.c_str());
  g_folder.clear();
}

// A stop at the end of the program: the engine must not play on unseen.
void StopAtExit() {
  if (g_run && !g_run->Ended()) {
    g_run->SetKillDelay(0.5);
    g_run->Cancel();
    g_run->Wait();
  }
  RemoveFolder();
}

bool MakeFolder(std::string& error) {
  // Something that clears old files from the temporary folder may have
  // taken it away since the last playback (and someone else may have made
  // one by its name since): then a new one is made.
  struct stat st;
  if (!g_folder.empty() && ::lstat(g_folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) &&
      st.st_uid == ::geteuid())
    return true;
  g_folder.clear();
  const char* tmp = std::getenv("TMPDIR");
  std::string name = std::string(tmp && tmp[0] == '/' ? tmp : "/tmp") + "/faderwerk-play-XXXXXX";
  std::vector<char> buf(name.begin(), name.end());
  buf.push_back('\0');
  if (!::mkdtemp(buf.data())) {  // mode 0700: the snapshot is the user's alone
    error = "cannot make a folder for playback: " + std::string(std::strerror(errno));
    return false;
  }
  g_folder = buf.data();
  return true;
}

std::string ProjectFolder() {
  std::vector<char> buf(4096);
  while (!::getcwd(buf.data(), buf.size())) {
    if (errno != ERANGE) return ".";
    buf.resize(buf.size() * 2);
  }
  return buf.data();
}

// Ends the run under way (the engine drops its sound at once) and waits for
// it, so that a device that plays one stream at a time is free again.
void EndRun() {
  if (!g_run) return;
  g_run->SetKillDelay(0.5);
  g_run->Cancel();
  g_run->Wait();
  g_watch.Drop(true);
}

void Tick(void*);

void ReportEnd() {
  const double at = std::isfinite(g_position) ? g_position : 0;
  const std::string end = DescribePlaybackEnd(*g_run, kEngineName, at);
  // the written mix played to its end (or stopped) leaves the status line
  // to what the mix found; a failure to play it is told
  const bool played =
      end.rfind("Playback ended at ", 0) == 0 || end.rfind("Playback stopped at ", 0) == 0;
  if (!g_mix_file || !played) ReportStatus("%s", end.c_str());
  g_watch.Drop(true);
  g_run.reset();
  g_position = NAN;
  SetPlayhead(NAN);
  UpdateTransport();
}

// Starts the engine with arguments; from: the clock time it starts at.
bool StartRun(std::vector<std::string> arguments, double from, std::string& error) {
  const std::string program = EngineProgram(kEngineName);
  g_run = std::make_unique<EngineRun>();
  g_run->SetArguments(std::move(arguments));
  g_run->SetOutputLineCallback(OnLine);
  g_run->SetFactsLineCallback(OnFacts);
  if (!g_run->Start(program, kEngineName, error)) {
    error = "could not start " + program + ": " + error;
    g_run.reset();
    return false;
  }
  g_watch.Start(g_run.get());
  g_position = from;
  SetPlayhead(from);
  Fl::remove_timeout(Tick);
  Fl::add_timeout(kTick, Tick);
  return true;
}

bool StartEngine(double from, std::string& error) {
  if (!MakeFolder(error)) return false;
  g_project = ProjectFolder();
  g_seen_changes = HistoryChangeCount();
  g_playing = ComposePlaybackSnapshot(g_project);
  if (!WritePlaybackSnapshot(g_playing, g_folder, g_project, error)) return false;
  g_mix_file = false;
  return StartRun(PlaybackArguments(g_folder, from), from, error);
}

// Looks at the engine: its end is reported; and at the project: an edit
// while playing starts the playback again from where it is, so that it is
// heard at once.
void Tick(void*) {
  if (!g_run) return;
  if (g_run->Poll()) {
    ReportEnd();
    return;
  }
  // the written mix plays as it was written, whatever is edited meanwhile
  if (g_mix_file) {
    Fl::repeat_timeout(kTick, Tick);
    return;
  }
  // composing a large project costs milliseconds: only after a change
  const std::uint64_t changes = HistoryChangeCount();
  const bool changed = changes != g_seen_changes;
  g_seen_changes = changes;
  if (changed && ComposePlaybackSnapshot(g_project) != g_playing && !g_run->CancelRequested()) {
    const double at = std::isfinite(g_position) ? g_position : 0;
    PlaybackStartAt(at);
    return;
  }
  Fl::repeat_timeout(kTick, Tick);
}

bool OnSpace() {
  PlaybackToggle();
  return true;
}

}  // namespace

void PlaybackToggle() {
  if (PlaybackRunning()) {
    PlaybackStop();
    return;
  }
  const double marker = LocateMarker();
  PlaybackStartAt(std::isfinite(marker) ? marker : automation::IndexSeconds(SelectedIndex()));
}

void PlaybackStartAt(double seconds) {
  if (g_run) {
    Fl::remove_timeout(Tick);
    EndRun();
    g_run.reset();
  }
  std::string error;
  if (!StartEngine(seconds, error)) {
    ReportStatus("Cannot play: %s", error.c_str());
    SetPlayhead(NAN);
  }
  UpdateTransport();
}

void PlaybackStartMixFile() {
  if (g_run) {
    Fl::remove_timeout(Tick);
    EndRun();
    g_run.reset();
  }
  // in the project folder, where the mix has just been written
  std::string error;
  g_mix_file = true;
  if (!StartRun(MixFilePlaybackArguments(), MixFileStart(), error)) {
    ReportStatus("Cannot play the mix: %s", error.c_str());
    SetPlayhead(NAN);
  }
  UpdateTransport();
}

void PlaybackStop() {
  if (!g_run) return;
  Fl::remove_timeout(Tick);
  EndRun();
  ReportEnd();
}

bool PlaybackRunning() { return g_run != nullptr; }

double PlaybackPosition() { return g_run ? g_position : NAN; }

void InstallPlayback() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  TransportHooks hooks;
  hooks.toggle = PlaybackToggle;
  hooks.seek = PlaybackStartAt;
  hooks.playing = PlaybackRunning;
  SetTransportHooks(hooks);
  SetSpaceKeyAction(OnSpace);
  std::atexit(StopAtExit);
}
