// The output stage's seam: the block loop hands every block of the
// master's output, in order, to a sink. A file is one; anything that takes
// a mix as it is made (a sound device, a set of stems) is another.
#pragma once

#include <string>

namespace sonbus {

class MixSink {
 public:
  virtual ~MixSink() = default;
  // n frames of interleaved samples, as many channels as the mix has
  // (full scale is 1.0; nothing in them is NaN or infinite).
  virtual bool Write(const float* frames, int n, std::string& error) = 0;
  // After the last block: makes the result final. A sink that is never
  // finished leaves nothing behind.
  virtual bool Finish(std::string& error) = 0;
};

}  // namespace sonbus
