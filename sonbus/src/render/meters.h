// The meters of the mix as it is delivered: sample peak, true peak and the
// loudness report (integrated loudness, loudness range, highest momentary
// and short-term loudness; EBU R128).
#pragma once

#include <memory>
#include <vector>

#include "dsp/truepeak.h"
#include "plan/summary.h"

namespace sonbus {

// Integrated loudness gates over blocks of 400 ms: a shorter mix has no
// figure; the short-term loudness and the loudness range take windows of
// 3 s.
constexpr double MIN_LOUDNESS_SECONDS = 0.4;
constexpr double SHORT_TERM_SECONDS = 3.0;

// The loudness of a programme, fed block by block: what the rest of the
// engine knows of the loudness meter. Measured with the engine's own gate
// (dsp/loudness.h: K-weighting, gating, and the loudness range of EBU Tech
// 3342 from its 3 s blocks), held by a test to libebur128's figures; the
// highest momentary (400 ms) and short-term (3 s) loudness are taken every
// 100 ms from the first frame, as ffmpeg's ebur128 filter and the usual
// meters step them.
class LoudnessMeter {
 public:
  // One channel is metered as one channel (ITU-R BS.1770, as ffmpeg's
  // ebur128 filter and the streaming platforms measure a mono file), or,
  // with dual_mono, as if it played on both loudspeakers: 3 LU more.
  LoudnessMeter(int channels, int rate, bool dual_mono);
  ~LoudnessMeter();
  LoudnessMeter(const LoudnessMeter&) = delete;
  LoudnessMeter& operator=(const LoudnessMeter&) = delete;
  // n interleaved frames.
  void Add(const float* frames, int n);
  // After the last frames: the figures (true_peak_db left NaN).
  LoudnessFigures Figures() const;
  // Below this rate the loudness filter cannot be built: no figure.
  static constexpr int MIN_LOUDNESS_RATE = 4000;

 private:
  class Impl;
  std::unique_ptr<Impl> impl_;
};

class Meters {
 public:
  Meters(int channels, int rate, bool dual_mono);
  Meters(const Meters&) = delete;
  Meters& operator=(const Meters&) = delete;
  // n interleaved frames.
  void Add(const float* frames, int n);
  // After the last frames: the figures into the summary (peak_db, lufs,
  // true_peak_db and the whole loudness report).
  void Finish(RenderSummary& s);
  static constexpr int MIN_LOUDNESS_RATE = LoudnessMeter::MIN_LOUDNESS_RATE;

 private:
  int channels_;
  TruePeakMeter true_peak_;
  LoudnessMeter loudness_;
  float peak_ = 0;
};

}  // namespace sonbus
