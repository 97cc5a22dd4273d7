// Rendering the project held in the editor's tables into a WAV file.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace sonbus {

// The most audio data (bytes) a plain WAV file carries: its size fields
// are 32 bits wide, and the header is counted with generous room.
constexpr std::uint64_t WAV_DATA_LIMIT = 0xFFFFFFFFull - 4096;

struct RenderOptions {
  std::string output;             // output file; empty: <mixdir>/<mix name>.wav or .flac
  std::FILE* progress = nullptr;  // where progress lines go; none when null
  int threads = 0;                // 0: one per core, at most 4
  int block = 4096;               // frames per processing block
  std::uint64_t wav_data_limit = WAV_DATA_LIMIT;  // larger mixes are RF64
  bool force = false;  // replace a mix whose file its owner made read-only
  // For tests: writing the stem with this number (0-based) fails as on a
  // full disk; none when -1.
  int failing_stem = -1;
};

// A stem as written: its file and its meters.
struct StemSummary {
  std::string path;
  double peak_db = 0, lufs = 0, true_peak_db = 0;
  long long clipped = 0;  // samples cut at full scale
};

struct RenderSummary {
  std::string path;  // the file written
  int channels = 0;  // 1 or 2
  int bits = 24;
  int rate = 0;
  long long frames = 0;      // frames written
  double peak_db = 0;        // peak sample, dBFS, before quantising
  long long clipped = 0;     // samples cut at full scale
  double lufs = 0;           // integrated loudness
  double true_peak_db = 0;   // dBTP
  double wall_seconds = 0;   // time the render took
  bool rf64 = false;         // written as RF64 (more than 4 GiB of data)
  long long nonfinite = 0;   // damaged track samples (NaN, infinite, > +60 dBFS) replaced by 0
  double start_seconds = 0;  // clock time of the file's first frame (the head's start)
  bool flac = false;         // written as FLAC
  // With a loudness target: the mix as the first pass measured it (before
  // dither), the gain, the true peak that gain alone would give, and what
  // the limiter did; lufs, peak_db and true_peak_db are then the written
  // file's.
  bool target = false;
  double target_lufs = 0, ceiling_db = 0;
  double measured_lufs = 0, measured_true_peak_db = 0;
  double gain_db = 0, predicted_db = 0;
  bool limited = false;        // the limiter ran
  double limit_db = 0;         // its deepest gain reduction, dB
  double limited_seconds = 0;  // how long it reduced the gain
  double measure_seconds = 0;  // the first pass's time
  std::vector<StemSummary> stems;
  // Things the user should know about a mix that was made all the same
  // (a track shorter than its header says, non-finite samples ...).
  std::vector<std::string> warnings;
};

// The container of a mix: SF_FORMAT_WAV while its data (frames of
// `channels` samples of `bits`) stays within `limit` bytes, else
// SF_FORMAT_RF64, whose size fields are 64 bits wide.
int ContainerFor(long long frames, int channels, int bits, std::uint64_t limit = WAV_DATA_LIMIT);

// Renders the mix that the tables describe (the project read into them
// before), with the working directory as the project folder. On failure
// returns false with a message naming the cause, and writes nothing.
bool RenderMix(const RenderOptions& options, RenderSummary& summary, std::string& error);

// The summary line printed at the end of a render.
std::string SummaryLine(const RenderSummary& s);
// The lines printed before it: the delivery's (with a loudness target) and
// one per stem.
std::vector<std::string> DeliveryLines(const RenderSummary& s);
// Whether the written mix misses its loudness target by more than 0.1 LU.
bool TargetMissed(const RenderSummary& s);
// Integrated loudness gates over blocks of 400 ms: a shorter mix has no
// figure.
constexpr double MIN_LOUDNESS_SECONDS = 0.4;
// A duration as "m:ss.mmm", rounded to the millisecond first (59.9996 s is
// "1:00.000").
std::string ClockText(double seconds);

// Asks the render to stop (safe from a signal handler): the render under
// way, or the next one when none is, fails with "cancelled" and leaves no
// file behind.
void RequestCancel();

// For a signal handler that ends the program (async-signal-safe): removes
// the hidden temporary file of a render under way, if any, and returns true;
// returns false when the finished mix is already in place, too late to
// cancel.
bool RemoveUnfinishedOutput();

// The file that writing to `path` reaches: symbolic links followed to
// their end, the last of which need not exist (a dangling link names the
// file to create). False with a reason on a loop of links.
bool FollowLinks(const std::string& path, std::string& target, std::string& error);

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
// ".wav" or ".flac", as the output format setting asks.
std::string OutputExtension();
// Path of the output file from the mix name and mix directory.
std::string DefaultOutputPath();

}  // namespace sonbus
