// The float data of a loudness target's first pass, kept for the second:
// the master's output and the stems, block by block, in a temporary file
// beside the mix that has no name (removed as soon as it is made), so that
// nothing of it is ever left behind. Rendering the mix again costs as much
// as the first pass; reading this back costs next to nothing.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "output/sink.h"

namespace sonbus {

class FloatCache : public MixSink {
 public:
  FloatCache() = default;
  ~FloatCache();
  FloatCache(const FloatCache&) = delete;
  FloatCache& operator=(const FloatCache&) = delete;
  // dir: where the mix goes; frames, channels and stems: what the first
  // pass will hold, whose room on the disk is checked first.
  bool Open(const std::string& dir, long long frames, int channels, int stems, std::string& error);
  // Frames without stems (the head's silence): the stems are silent.
  bool Write(const float* frames, int n, std::string& error) override;
  bool WriteBlock(const OutputBlock& out, std::string& error) override;
  bool Finish(std::string& error) override;
  // After Finish: the blocks again, in order, each into out; false after
  // the last (error empty) or on a failure (error set).
  bool Next(OutputBlock& out, std::string& error);
  long long Frames() const { return frames_; }
  // The blocks once more from the first (after Finish).
  bool Rewind(std::string& error) {
    read_ = 0;
    return Finish(error);
  }

 private:
  bool Put(const float* data, std::size_t count, std::string& error);
  bool Get(float* data, std::size_t count, std::string& error);
  int fd_ = -1;
  std::string dir_;
  int channels_ = 2, stems_ = 0;
  long long frames_ = 0, read_ = 0;
  std::vector<float> silence_;
};

}  // namespace sonbus
