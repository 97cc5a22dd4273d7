// The levels of the strips' outputs, for meters: each metered strip's
// sample peak and samples beyond full scale, per stretch of a block (about
// 40 stretches a second, LevelChunkFrames), handed with the
// master's output to a tap once the block is mixed. Nothing is measured
// when no tap is set.
#pragma once

#include <vector>

#include "output/sink.h"

namespace sonbus {

// Frames of a stretch at a rate: a fortieth of a second.
inline int LevelChunkFrames(int rate) { return rate / 40 < 64 ? 64 : rate / 40; }

// One strip's levels of one block, per stretch.
struct LevelChunks {
  std::vector<float> peak;  // the largest magnitude, 1.0 full scale
  std::vector<int> over;    // samples beyond full scale
  int chunks = 0;
  int frames = 1024;  // of a stretch
  // Frames [0, n) of a stereo pair (or of l alone when r is null).
  void Measure(const float* l, const float* r, int n);
  // n interleaved frames of `channels`.
  void MeasureInterleaved(const float* x, int channels, int n);
};

// The levels of one mixed block: the metered slots (channels, submixes,
// the master), each with its stretches.
struct BlockLevels {
  long long clock = 0;  // the block's first frame
  int n = 0;            // its frames
  std::vector<int> slots;
  std::vector<const LevelChunks*> levels;  // one per slot
};

class LevelTap {
 public:
  virtual ~LevelTap() = default;
  // Called from the task that mixes the block, before its output goes to
  // the sink; out is the master's output of the block.
  virtual void Take(const BlockLevels& levels, const OutputBlock& out) = 0;
};

}  // namespace sonbus
