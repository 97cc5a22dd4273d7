// A track's samples at another rate than its file's: libsoxr at its very
// high quality, fed block by block so that memory stays the same for any
// length. The converter's own delay is taken off: frame 0 of the output is
// the file's frame 0.
#pragma once

#include <functional>
#include <string>
#include <vector>

struct soxr;

namespace sonbus {

class RateConverter {
 public:
  // Reads up to n frames of the file into dst[0 .. channels) and returns
  // how many it gave (0 at the end).
  using Source = std::function<int(float* const* dst, int n)>;
  RateConverter() = default;
  ~RateConverter();
  RateConverter(const RateConverter&) = delete;
  RateConverter& operator=(const RateConverter&) = delete;
  // false with the reason when libsoxr refuses the rates.
  bool Setup(int channels, int file_rate, int rate, std::string& error);
  // The output's length for a file of `frames` frames.
  long long OutputFrames(long long frames) const;
  // Starts again at the file's first frame (the source must be there too).
  void Restart();
  // n output frames into dst, from the source; frames past the file's end
  // are silence. Returns the frames that came from the file.
  int Read(const Source& source, float* const* dst, int n);

 private:
  bool Fill(const Source& source);
  int Pull(float* const* dst, int at, int n);
  soxr* soxr_ = nullptr;
  int channels_ = 1, file_rate_ = 0, rate_ = 0;
  std::vector<std::vector<float>> in_;
  int in_len_ = 0, in_at_ = 0;
  bool ended_ = false, drained_ = false;
};

}  // namespace sonbus
