// The plan of a render: what is read, which stretch of time is rendered,
// and what is written. Worked out before anything is written.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "model/model.h"
#include "plan/options.h"
#include "plan/summary.h"
#include "tracks/track.h"

namespace sonbus {

struct RenderPlan {
  std::string path;    // the output as named (for the summary)
  std::string target;  // the file written: path with its links followed
  int block = 4096;    // frames per processing block
  int threads = 0;
  int rate = 0;
  double fs = 0;
  // Range in frames of project time: [start, end), then `tail` frames
  // past it; `head` frames of silence before.
  long long start = 0, end = 0, head = 0, tail = 0;
  double law = 0;  // pan law, dB
  bool mono = false;
  bool dual_mono = false;  // a mono mix metered as on both loudspeakers
  int out_channels = 2;
  int bits = 24;               // 16 or 24, or 32 for float samples
  bool float_out = false;      // float samples to the file: no dither, nothing cut
  int format = 0;              // FORMAT_WAV ... FORMAT_OPUS
  bool lossy = false;          // MP3 or Opus: the written file is decoded and measured
  bool vbr = false;            // an MP3 at a variable bit rate
  std::string title;           // the mix's name, for the files' metadata
  int dither = 0;              // dither bits
  bool shaped_dither = false;  // noise-shaped dither (16-bit output only)
  int container = 0;           // SF_FORMAT_WAV, RF64, FLAC, MPEG (MP3) or OGG (Opus)
  bool force = false;          // replace a mix file that its owner made read-only
  bool cue_sheet = false;      // the cue names as a CUE sheet beside the mix
  // Delivery: the mix brought to an integrated loudness (LUFS) by one gain,
  // its true peak held under the ceiling (dBTP); the buses as stems.
  bool loudness = false;
  bool hold_ceiling = false;  // the ceiling held without a target
  bool gain_only = false;     // the ceiling held by lowering the gain, never by limiting
  double target_lufs = 0, ceiling_db = -1;
  bool stems = false;
  int stem_source = STEMS_OF_BUSES;  // the buses', or one per channel (post- or pre-fader)
  bool flac = false;
  int failing_stem = -1;  // see RenderOptions
  long long Body() const { return end - start + tail; }
  long long Total() const { return head + Body(); }
  // A target or a ceiling of its own: the mix is measured before it is
  // written.
  bool Delivers() const { return loudness || hold_ceiling; }
};

using Tracks = std::vector<std::unique_ptr<TrackSource>>;

// What every pass over the mix shares, to a file or to a device: the
// block, the threads and the word length (16 or 24 bits); false with the
// reason when the word length is neither.
bool PlanProcessing(const RenderOptions& options, RenderPlan& plan, std::string& error);

// Whether an output's name fits the format it is written in: a name that
// ends as a file of another format (".flac" for a WAV mix, ".mp3", ".ogg",
// ".aiff" ...) would hold what it does not say; false with the reason.
// format: FORMAT_WAV, FORMAT_FLAC ...
bool OutputNameFitsFormat(const std::string& path, int format, std::string& error);

// The processing, the output file and its format; false with the reason
// when they cannot be used.
bool PlanOutput(const RenderOptions& options, RenderPlan& plan, std::string& error);

// Opens the file of every channel that is heard and has one, so that a
// missing one fails the render before anything is written. The mix's rate
// (into the plan) is MixRate, every track at another rate converted while
// it is read; without it, the tracks' rate, which they must share.
bool OpenTracks(RenderPlan& plan, Tracks& tracks, RenderSummary& summary, std::string& error);

// The range to render from the tracks' lengths and the render settings
// (preview, Xin and Xout, head and tail), and the output's format.
bool ComputeRange(const Tracks& tracks, const RenderOptions& options, RenderPlan& plan,
                  std::string& error);

}  // namespace sonbus
