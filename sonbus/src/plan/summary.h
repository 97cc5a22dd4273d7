// What a render reports: the file written, its format and meters, the
// loudness target's work, the stems, and the warnings; each stage of the
// render fills in its part.
#pragma once

#include <cmath>
#include <string>
#include <vector>

namespace sonbus {

// The loudness of a programme as delivery specifications state it (EBU
// R128, its Tech 3341 and 3342): what a file's metadata (a BWF's bext
// loudness fields) and the reports carry. NaN: no figure (too short, or a
// rate too low to measure); -inf: silent, or nothing above the gates.
struct LoudnessFigures {
  double integrated = NAN;      // LUFS, gated
  double range = NAN;           // loudness range (LRA), LU
  double max_momentary = NAN;   // highest 400 ms loudness, LUFS
  double max_short_term = NAN;  // highest 3 s loudness, LUFS
  double true_peak_db = NAN;    // dBTP
  // The short-term loudness over the programme (LUFS; -inf silent): one
  // value every short_term_step seconds, the first for the window ending
  // that long after the first frame.
  std::vector<float> short_term;
  double short_term_step = 0;
};

// A stem as written: its file and its meters.
struct StemSummary {
  std::string path;
  double peak_db = 0, lufs = 0, true_peak_db = 0;
  long long clipped = 0;  // samples cut at full scale
  LoudnessFigures loudness;
};

// A strip's output over the whole mix, for its meter: its sample peak and
// samples beyond full scale (the master's: those of the file as written).
struct SlotSummary {
  int slot = 0;
  double peak_db = 0;
  long long clipped = 0;
};

struct RenderSummary {
  std::string path;        // the file written
  int channels = 0;        // 1 or 2
  bool dual_mono = false;  // a mono mix's loudness metered as on both loudspeakers
  int bits = 24;
  bool float_samples = false;  // 32-bit float samples
  int rate = 0;
  long long frames = 0;     // frames written
  double peak_db = 0;       // peak sample as written (after quantising), dBFS
  long long clipped = 0;    // samples cut at full scale
  double lufs = 0;          // integrated loudness
  double true_peak_db = 0;  // dBTP, of the samples as written
  // The whole loudness report of the samples as written (integrated and
  // true peak as lufs and true_peak_db).
  LoudnessFigures loudness;
  double wall_seconds = 0;   // time the render took
  bool rf64 = false;         // written as RF64 (more than 4 GiB of data)
  long long nonfinite = 0;   // damaged track samples (NaN, infinite, > +60 dBFS) replaced by 0
  double start_seconds = 0;  // clock time of the file's first frame (the head's start)
  bool flac = false;         // written as FLAC
  int format = 0;            // FORMAT_WAV ... FORMAT_OPUS
  bool vbr = false;          // an MP3 at a variable bit rate
  // MP3 and Opus: the file is decoded and measured (peak_db, lufs,
  // true_peak_db, loudness and clipped, samples beyond full scale, are
  // then the decoded file's), and, its ceiling held, encoded again this
  // many dB lower when its decoded true peak broke the ceiling.
  long long decoded_frames = 0;
  // The CUE sheet written beside the mix (none when empty), and its tracks.
  std::string cue_path;
  int cue_tracks = 0;
  double encoded_lower_db = 0;
  int encodes = 1;
  // With a loudness target: the mix as the first pass measured it (before
  // dither), the gain, the true peak that gain alone would give, and what
  // the limiter did; lufs, peak_db and true_peak_db are then the written
  // file's.
  bool target = false;
  bool hold_ceiling = false;  // no target, but the ceiling is held all the same
  double target_lufs = 0, ceiling_db = 0;
  double measured_lufs = 0, measured_true_peak_db = 0;
  LoudnessFigures measured;  // the first pass's whole report, before the gain
  double gain_db = 0, predicted_db = 0;
  bool limited = false;        // the limiter ran
  bool gain_only = false;      // never limited: the gain held the ceiling
  bool gain_lowered = false;   // gain only: the gain was lowered below the target's
  double wanted_gain_db = 0;   // and the gain the target asked for
  double limit_db = 0;         // its deepest gain reduction, dB
  double limited_seconds = 0;  // how long it reduced the gain by more than 0.5 dB
  double measure_seconds = 0;  // the first pass's time
  std::vector<StemSummary> stems;
  // The tracks converted to the mix's rate: 'track 2 "a.wav" (44100 Hz)'.
  std::vector<std::string> converted;
  // With RenderOptions::levels: every strip that was mixed.
  std::vector<SlotSummary> slots;
  // Things the user should know about a mix that was made all the same
  // (a track shorter than its header says, non-finite samples ...).
  std::vector<std::string> warnings;
};

}  // namespace sonbus
