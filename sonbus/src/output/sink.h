// The output stage's seam: the block loop hands every block of the
// master's output, in order, to a sink. A file is one; anything that takes
// a mix as it is made (a sound device, a set of stems) is another.
#pragma once

#include <string>
#include <vector>

namespace sonbus {

// Frames of the master's output, interleaved (one or two channels), and,
// when stems are made, as many frames of each stem in the same layout.
struct OutputBlock {
  std::vector<float> frames;
  int n = 0;
  std::vector<std::vector<float>> stems;
  // The mix's samples as its file holds them (quantised, dithered, held at
  // full scale), when the sink gives them: what the meters read.
  std::vector<float> written;
  bool has_written = false;
};

class MixSink {
 public:
  virtual ~MixSink() = default;
  // n frames of interleaved samples, as many channels as the mix has
  // (full scale is 1.0; nothing in them is NaN or infinite).
  virtual bool Write(const float* frames, int n, std::string& error) = 0;
  // A block of the master's output with its stems, if any; a sink that
  // takes no stems writes the mix alone.
  virtual bool WriteBlock(const OutputBlock& out, std::string& error) {
    return Write(out.frames.data(), out.n, error);
  }
  // After the last block: makes the result final. A sink that is never
  // finished leaves nothing behind.
  virtual bool Finish(std::string& error) = 0;
  // The mix's samples of the last Write or WriteBlock as its file holds
  // them (what a reader of the file gets back) into `into`; false when the
  // sink holds no such thing or they are not the frames it was given.
  virtual bool Written(std::vector<float>& into) const {
    (void)into;
    return false;
  }
};

}  // namespace sonbus
