// The mix (or one of its stems) as a WAV, RF64 or FLAC file: word length,
// dither and clipping (none for float samples), then the file, which
// appears under its name only when finished.
#pragma once

#include <vector>

#include "dsp/dither.h"
#include "dsp/dsp.h"
#include "output/output_file.h"
#include "output/sink.h"
#include "plan/plan.h"

namespace sonbus {

// Turns float samples into integers of a word length (16 or 24 bits), with
// TPDF dither of `dither_bits` LSB peak drawn from each sample's frame and
// channel (DitherNoise of the seed), so that the same mix gives the same
// bytes and any stretch of it the same noise; counts the samples cut at
// full scale.
//
// Noise-shaped (shaped): the quantiser's error is fed back through the
// 5-tap E-weighted filter of Lipshitz, Vanderkooy and Wannamaker
// ("Minimally audible noise shaping", JAES 39(11), 1991), designed for
// 44.1 kHz and used unchanged at the other rates (as most programs do): the
// added noise is some 16 to 27 dB lower from 100 Hz to 5 kHz, where the ear
// is most sensitive, than flat dither's, and higher towards the top of the
// band (12.2 dB more in all). The error of the rounding alone feeds back,
// never the part a clipped sample lost, so that clipping cannot drive the
// filter. The filter's state runs on from the file's first frame: the same
// mix gives the same bytes, and a playback that starts elsewhere runs the
// quantiser over the frames before it.
class Quantizer {
 public:
  Quantizer(int bits, int dither_bits, int channels, uint64_t seed = DITHER_SEED,
            bool shaped = false);
  // The shaping filter's taps (error fed back, newest first).
  static constexpr double SHAPING[5] = {2.033, -2.165, 1.959, -1.590, 0.6149};
  static constexpr uint64_t DITHER_SEED = 0x5eedf00dcafe1234ull;
  // n frames of interleaved samples (the quantiser's channels) into out,
  // left-aligned in 32 bits; `frame` is the position of the first (the
  // clock frame: project time in samples).
  void Run(const float* in, int* out, int n, long long frame);
  long long Clipped() const { return clipped_; }

 private:
  static constexpr int NOISE_CHUNK = 256;
  void Draw(uint64_t index, int count);
  void Quantize(const float* in, const double* noise, int* out, int count);
  void QuantizeShaped(const float* in, const double* noise, int* out, int count);
  int bits_, dither_, channels_;
  bool shaped_;
  double error_[2][5] = {};  // per channel: the last errors, newest first
  double scale_;
  DitherNoise noise_source_;
  long long clipped_ = 0;
  double noise_[NOISE_CHUNK];
};

class Meters;

class WavFileSink : public MixSink {
 public:
  explicit WavFileSink(const RenderPlan& plan);
  // A file of the plan's format at target (links followed), dithered from
  // its own seed; `written`, when given, meters the samples as written.
  WavFileSink(const RenderPlan& plan, const std::string& target, uint64_t seed, Meters* written);
  // Creates the hidden temporary file; title: the title tag of a FLAC, MP3
  // or Opus file.
  bool Open(std::string& error, const std::string& title = std::string());
  // A gain on the float samples written from now on (a lossy file encoded
  // again lower).
  void SetTrim(float linear) { trim_ = linear; }
  // Before the file is finished: a WAV file's broadcast chunk takes the
  // figures of the file as written (integrated loudness, loudness range,
  // true peak, highest momentary and short-term loudness).
  bool SetLoudness(const RenderSummary& figures, std::string& error);
  bool Write(const float* frames, int n, std::string& error) override;
  // Renames the finished file into place.
  bool Finish(std::string& error) override { return file_.Commit(error); }
  bool Written(std::vector<float>& into) const override;
  long long Frames() const { return frames_; }
  long long Clipped() const { return quantizer_.Clipped(); }
  OutputFile& File() { return file_; }

 private:
  const RenderPlan& plan_;
  std::string target_;
  Meters* written_ = nullptr;
  std::vector<float> as_written_;
  OutputFile file_;
  Quantizer quantizer_;
  std::vector<int> ints_;
  std::vector<float> floats_;  // the last Write's samples, for float output
  long long frames_ = 0;
  int last_count_ = 0;  // samples of the last Write
  float trim_ = 1;
  bool wav_ = false;  // WAV or RF64: a broadcast chunk
  SF_BROADCAST_INFO bext_{};
};

}  // namespace sonbus
