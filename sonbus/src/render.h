// Rendering the project held in the editor's tables into a WAV file.
#pragma once

#include <cstdio>
#include <string>

namespace sonbus {

struct RenderOptions {
  std::string output;             // output file; empty: <mixdir>/<mix name>.wav
  std::FILE* progress = nullptr;  // where progress lines go; none when null
  int threads = 0;                // 0: one per core
  int block = 4096;               // frames per processing block
};

struct RenderSummary {
  std::string path;  // the file written
  int channels = 0;  // 1 or 2
  int bits = 24;
  int rate = 0;
  long long frames = 0;     // frames written
  double peak_db = 0;       // peak sample, dBFS, before quantising
  long long clipped = 0;    // samples cut at full scale
  double lufs = 0;          // integrated loudness
  double true_peak_db = 0;  // dBTP
  double wall_seconds = 0;  // time the render took
};

// Renders the mix that the tables describe (the project read into them
// before), with the working directory as the project folder. On failure
// returns false with a message naming the cause, and writes nothing.
bool RenderMix(const RenderOptions& options, RenderSummary& summary, std::string& error);

// The summary line printed at the end of a render.
std::string SummaryLine(const RenderSummary& s);

// Asks a running render to stop (safe from a signal handler); it then fails
// with "cancelled" and leaves no file behind.
void RequestCancel();

// Mute and solo-in-place: whether regular channel c (1..127) or submix k
// (1..8) is heard.
bool ChannelHeard(int c);
bool SubmixHeard(int k);

// The mix name made safe as a file name (no directory separators, control
// characters or leading dot); "mix" when nothing is left.
std::string SafeFileName(const std::string& name);
// Path of the audio file of regular channel c, or empty when it has none
// ("----" or no name).
std::string TrackPath(int c);
// Path of the output file from the mix name and mix directory.
std::string DefaultOutputPath();

}  // namespace sonbus
