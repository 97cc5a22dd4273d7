// The least that any mixer of the benchmark's tracks must do: read every
// track with libsndfile, decode it to float, sum the tracks with one
// constant gain and write the sum as a 24-bit stereo WAV file. One thread,
// blocks of 4096 frames. scripts/benchmark measures the engine against it:
//   decode_sum_floor OUTPUT.wav TRACK...
#include <sndfile.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

constexpr int kBlock = 4096;

struct Closer {
  void operator()(SNDFILE* f) const { sf_close(f); }
};
using File = std::unique_ptr<SNDFILE, Closer>;

struct Track {
  File file;
  int channels = 1;
};

// sum[i] += gain * (the first channel of frame i): a tight loop the compiler
// vectorises, as any mixer's inner loop is. Further channels are summed too.
void Accumulate(const float* in, int frames, int channels, float gain, float* sum) {
  if (channels == 1) {
    for (int i = 0; i < frames; ++i) sum[i] += in[i] * gain;
    return;
  }
  for (int i = 0; i < frames; ++i)
    for (int c = 0; c < channels; ++c) sum[i] += in[i * channels + c] * gain;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: decode_sum_floor OUTPUT.wav TRACK...\n");
    return 2;
  }
  std::vector<Track> tracks;
  int rate = 0;
  for (int i = 2; i < argc; ++i) {
    SF_INFO info{};
    Track t;
    t.file.reset(sf_open(argv[i], SFM_READ, &info));
    if (!t.file) {
      std::fprintf(stderr, "decode_sum_floor: %s: %s\n", argv[i], sf_strerror(nullptr));
      return 1;
    }
    t.channels = info.channels;
    rate = info.samplerate;
    tracks.push_back(std::move(t));
  }
  SF_INFO out_info{};
  out_info.samplerate = rate;
  out_info.channels = 2;
  out_info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_24;
  File out(sf_open(argv[1], SFM_WRITE, &out_info));
  if (!out) {
    std::fprintf(stderr, "decode_sum_floor: %s: %s\n", argv[1], sf_strerror(nullptr));
    return 1;
  }
  const float gain = 1.0f / static_cast<float>(tracks.size());
  int widest = 1;
  for (const Track& t : tracks) widest = std::max(widest, t.channels);
  std::vector<float> in(static_cast<std::size_t>(kBlock) * widest), sum(kBlock), frames(kBlock * 2);
  for (;;) {
    int longest = 0;
    std::fill(sum.begin(), sum.end(), 0.0f);
    for (Track& t : tracks) {
      const int got = static_cast<int>(sf_readf_float(t.file.get(), in.data(), kBlock));
      Accumulate(in.data(), got, t.channels, gain, sum.data());
      longest = std::max(longest, got);
    }
    if (longest == 0) break;
    for (int i = 0; i < longest; ++i) frames[2 * i] = frames[2 * i + 1] = sum[i];
    if (sf_writef_float(out.get(), frames.data(), longest) != longest) {
      std::fprintf(stderr, "decode_sum_floor: %s: %s\n", argv[1], sf_strerror(out.get()));
      return 1;
    }
  }
  return 0;
}
