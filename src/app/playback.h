// Playing the project (the engine plays; the editor starts and stops it):
// what the engine is handed and what its lines and its end mean (plain
// logic, no FLTK).
#pragma once

#include <string>
#include <vector>

class EngineRun;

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
// The engine's arguments to play the snapshot in dir from a clock time,
// with its levels for the meters on its descriptor 3.
std::vector<std::string> PlaybackArguments(const std::string& dir, double from_seconds);
// The engine's arguments to play the project's written mix file (in the
// project folder).
std::vector<std::string> MixFilePlaybackArguments();
// The status report of an ended playback: the engine's reason when it
// failed ("Cannot open audio device "hw:5": No such device"), else
// "Playback stopped at m:ss.mmm" after a stop, "Playback ended at m:ss.mmm".
std::string DescribePlaybackEnd(const EngineRun& run, const char* name, double last_position);
