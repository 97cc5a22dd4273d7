// The stems of a mix: what each bus feeds into the master's sum (a submix
// after its own chain, level and balance, a reverb's return, the channels
// that feed no submix), taken from the console block by block and handed
// to the output stage with the mix's own timing and layout.
#pragma once

#include <string>
#include <vector>

#include "console/strips.h"
#include "dsp/dsp.h"
#include "output/sink.h"

namespace sonbus {

class StemTap {
 public:
  // count stems of `channels` (1: folded to mono like the master's sum);
  // delay: the master chain's look-ahead, which the stems wait out;
  // discard: frames trimmed off the start, as the master trims them.
  void Setup(int count, int channels, int delay, long long discard, int block);
  int Count() const { return static_cast<int>(buses_.size()); }
  // Frames [0, n) of stem i's bus in this block.
  void Take(int i, const Stereo& bus, int n);
  // The stems of this block (n frames taken) into out.stems: as many
  // frames each as the master's output of the block.
  void Deliver(int n, OutputBlock& out);

 private:
  int channels_ = 2;
  long long discard_ = 0;
  std::vector<Stereo> buses_;
  std::vector<DelayLine> delays_;
};

// The name of the stem file of a bus beside the mix at `mix_path`:
// "<mix> - <bus>.<ext>", made safe as a file name like the mix's.
std::string StemPath(const std::string& mix_path, const std::string& bus);

}  // namespace sonbus
