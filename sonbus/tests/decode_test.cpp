// The PCM decoder against the plain formula: every sample s of b bits is
// s / 2^(b - 1), exactly, for 16 and 24 bits, mono and stereo, any number
// of frames (the vector loops and the frames left over) and any offset.
#include "tracks/decode.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "dsp/dsp.h"

namespace sonbus {
namespace {

float Expected(const unsigned char* q, int bytes) {
  if (bytes == 2) return static_cast<float>(static_cast<int16_t>(q[0] | (q[1] << 8))) / 32768.0f;
  int32_t v = q[0] | (q[1] << 8) | (q[2] << 16);
  if (v & 0x800000) v -= 0x1000000;
  return static_cast<float>(v) / 8388608.0f;
}

TEST(Decode, EveryFormatLengthAndOffsetGivesTheExactValues) {
  Random r(7);
  std::vector<unsigned char> bytes(64 * 6);
  for (unsigned char& b : bytes) b = static_cast<unsigned char>(r.Next() * 256);
  // the extremes of each word length
  for (int k : {0, 1, 2}) bytes[k] = 0xff;
  bytes[3] = bytes[4] = 0x00;
  bytes[5] = 0x80;
  for (int width : {2, 3})
    for (int channels : {1, 2})
      for (int n = 0; n <= 40; ++n) {
        std::vector<float> l(n + 3 + 8, -9.0f), rr(n + 3 + 8, -9.0f);
        float* dst[2] = {l.data(), rr.data()};
        DecodePcm(bytes.data(), width, channels, n, dst, 3);
        for (int i = 0; i < n; ++i)
          for (int c = 0; c < channels; ++c) {
            const float got = (c == 0 ? l : rr)[3 + i];
            const float want = Expected(bytes.data() + (i * channels + c) * width, width);
            ASSERT_EQ(got, want) << width << " bytes, " << channels << " channels, " << n
                                 << " frames, frame " << i << ", channel " << c;
          }
        for (int i = 0; i < 3; ++i) ASSERT_EQ(l[i], -9.0f) << "written before the offset";
        for (int i = n + 3; i < n + 3 + 8; ++i)
          ASSERT_EQ(l[i], -9.0f) << n << " frames: written past the end";
        if (channels == 1 && n > 0) {
          ASSERT_EQ(rr[3], -9.0f) << "mono wrote a second channel";
        }
      }
}

}  // namespace
}  // namespace sonbus
