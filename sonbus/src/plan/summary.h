// What a render reports: the file written, its format and meters, the
// loudness target's work, the stems, and the warnings; each stage of the
// render fills in its part.
#pragma once

#include <string>
#include <vector>

namespace sonbus {

// A stem as written: its file and its meters.
struct StemSummary {
  std::string path;
  double peak_db = 0, lufs = 0, true_peak_db = 0;
  long long clipped = 0;  // samples cut at full scale
};

struct RenderSummary {
  std::string path;        // the file written
  int channels = 0;        // 1 or 2
  bool dual_mono = false;  // a mono mix's loudness metered as on both loudspeakers
  int bits = 24;
  int rate = 0;
  long long frames = 0;      // frames written
  double peak_db = 0;        // peak sample as written (after quantising), dBFS
  long long clipped = 0;     // samples cut at full scale
  double lufs = 0;           // integrated loudness
  double true_peak_db = 0;   // dBTP, of the samples as written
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
  bool hold_ceiling = false;  // no target, but the ceiling is held all the same
  double target_lufs = 0, ceiling_db = 0;
  double measured_lufs = 0, measured_true_peak_db = 0;
  double gain_db = 0, predicted_db = 0;
  bool limited = false;        // the limiter ran
  double limit_db = 0;         // its deepest gain reduction, dB
  double limited_seconds = 0;  // how long it reduced the gain by more than 0.5 dB
  double measure_seconds = 0;  // the first pass's time
  std::vector<StemSummary> stems;
  // Things the user should know about a mix that was made all the same
  // (a track shorter than its header says, non-finite samples ...).
  std::vector<std::string> warnings;
};

}  // namespace sonbus
