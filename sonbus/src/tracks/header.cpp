/*
 * Reads the format fields of a WAV header directly from the file, judges whether they agree with
 * each other, and words the messages for tracks that cannot be opened. ReadWavFormat fills a
 * WavFormat through TrackReader's positioned reads, leaving the reader's own position alone, and
 * WavFormatFault then tests those fields without touching the file.
 */
#include "tracks/header.h"

#include <cstring>

#include "tracks/track.h"

namespace sonbus {

namespace {

constexpr int kPcm = 1, kFloat = 3, kExtensible = 0xFFFE;

uint32_t Get32(const unsigned char* p, bool big) {
  if (big)
    return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 |
           static_cast<uint32_t>(p[2]) << 8 | p[3];
  return static_cast<uint32_t>(p[3]) << 24 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[1]) << 8 | p[0];
}

int Get16(const unsigned char* p, bool big) { return big ? p[0] << 8 | p[1] : p[1] << 8 | p[0]; }

std::string Plural(long long n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

}  // namespace

bool ReadWavFormat(const TrackReader& reader, WavFormat& format) {
  unsigned char h[12];
  if (!reader.ReadAt(0, h, 12) || std::memcmp(h + 8, "WAVE", 4) != 0) return false;
  // RIFX files store their numbers big-endian, chunk sizes included, so this choice governs every
  // field read below.
  const bool big = std::memcmp(h, "RIFX", 4) == 0;
  if (!big && std::memcmp(h, "RIFF", 4) != 0 && std::memcmp(h, "RF64", 4) != 0) return false;
  for (long long pos = 12; pos + 8 <= reader.Size();) {
    unsigned char c[8];
    if (!reader.ReadAt(pos, c, 8)) return false;
    const uint32_t size = Get32(c + 4, big);
    if (std::memcmp(c, "fmt ", 4) == 0) {
      unsigned char f[26] = {};
      // The basic fields fill 16 bytes; the sub-format's tag sits at bytes 24 and 25, hence 26. A
      // chunk of 18 bytes is read as 16, so bytes of the next chunk are not taken for fields.
      if (size < 16 || !reader.ReadAt(pos + 8, f, size >= 26 ? 26 : 16)) return false;
      format.tag = Get16(f, big);
      format.channels = Get16(f + 2, big);
      format.rate = Get32(f + 4, big);
      format.block_align = Get16(f + 12, big);
      format.bits = Get16(f + 14, big);
      // the sub-format's tag starts its GUID
      if (format.tag == kExtensible && size >= 26) format.tag = Get16(f + 24, big);
      return true;
    }
    // A chunk of 5 bytes at 12 puts the next at 12 + 8 + 5 + 1 = 26. The sum is 64-bit, so a size
    // near 4 GiB cannot wrap round and loop.
    pos += 8 + static_cast<long long>(size) + (size & 1);  // chunks are padded to even
  }
  return false;
}

std::string WavFormatFault(const WavFormat& f) {
  if (f.channels == 0) return "its header gives 0 channels";
  if (f.rate == 0) return "its header gives a sample rate of 0 Hz";
  if (f.tag != kPcm && f.tag != kFloat) return std::string();  // block align means other things
  const bool pcm = f.tag == kPcm;
  if ((pcm && (f.bits < 1 || f.bits > 32)) || (!pcm && f.bits != 32 && f.bits != 64))
    return "its header gives " + Plural(f.bits, "bit", "bits") + " per " +
           (pcm ? "sample" : "float sample");
  // Samples occupy whole bytes: 20 bits round up to 3 bytes, so a stereo frame takes 6.
  const long long frame = static_cast<long long>(f.channels) * ((f.bits + 7) / 8);
  if (f.block_align == frame) return std::string();
  return "its header contradicts itself: " + Plural(f.channels, "channel", "channels") + " of " +
         Plural(f.bits, "bit", "bits") + (f.channels == 1 ? " takes " : " take ") +
         Plural(frame, "byte", "bytes") + " a frame, but its block align is " +
         Plural(f.block_align, "byte", "bytes");
}

std::string OpenFailure(int error, const std::string& text, long long size) {
  std::string words;
  // Size is tested first, because "empty" tells the user more than whichever error code the
  // library gave.
  if (size == 0) {
    words = "the file is empty";
  } else if (error == SF_ERR_UNRECOGNISED_FORMAT) {
    words = "it is not a sound file of a format that can be read (WAV, AIFF, FLAC, Ogg)";
  } else if (error == SF_ERR_MALFORMED_FILE) {
    words = "the file is damaged or cut off";
  } else if (error == SF_ERR_UNSUPPORTED_ENCODING) {
    words = "its sound is stored in an encoding that cannot be read";
  } else {
    words = "its header cannot be read";
  }
  return words + " (libsndfile: " + text + ")";
}

}  // namespace sonbus
