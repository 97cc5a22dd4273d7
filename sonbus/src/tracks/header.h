// What a track's header says, read by the engine itself where libsndfile
// takes a damaged header at its word or fails with words of its own.
#pragma once

#include <sndfile.h>

#include <cstdint>
#include <string>

namespace sonbus {

class TrackReader;

// The fields of a WAV file's "fmt " chunk.
struct WavFormat {
  int tag = 0;  // 1 PCM, 3 float; of WAVE_FORMAT_EXTENSIBLE, its sub-format's
  int channels = 0;
  uint32_t rate = 0;
  int block_align = 0;
  int bits = 0;  // bits per sample (the container's, for an extensible file)
};

// The "fmt " chunk of a RIFF, RIFX or RF64 WAV file; false when the file is
// none or the chunk cannot be found.
bool ReadWavFormat(const TrackReader& reader, WavFormat& format);

// Why a WAV header cannot be right: fields that contradict each other
// (7 bits per sample in blocks of 2 bytes, which libsndfile reads as 8-bit
// sound, twice as long and full of noise), no channels, a rate of 0 Hz;
// empty when nothing is wrong with it.
std::string WavFormatFault(const WavFormat& format);

// libsndfile's failure to open a track, in words a user understands, its
// own text after them: "the file is damaged or cut off (libsndfile:
// Supported file format but file is malformed.)". error is sf_error's code,
// text sf_strerror's, size the file's size in bytes.
std::string OpenFailure(int error, const std::string& text, long long size);

}  // namespace sonbus
