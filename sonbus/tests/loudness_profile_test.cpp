// The short-term loudness profile a render keeps for the editor: in the
// cache folder (never beside the mix), under the mix file's stamp, one
// value every half second of the mix as written, and read back only for
// exactly that file.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "model/model.h"
#include "overview/overview.h"
#include "render_fixture.h"

namespace sonbus {
namespace {

class LoudnessProfileTest : public RenderTest {
 protected:
  // A steady 1 kHz sine: its short-term loudness is its integrated one.
  void SineTrack(double seconds, double start_silence = 0) {
    const int rate = 48000;
    std::vector<float> s(static_cast<std::size_t>((seconds + start_silence) * rate), 0.0f);
    const double a = std::pow(10.0, -23 / 20.0);
    for (std::size_t i = static_cast<std::size_t>(start_silence * rate); i < s.size(); ++i)
      s[i] = static_cast<float>(a * std::sin(2 * M_PI * 1000 * i / rate));
    WriteWav("sine.wav", 1, s, rate);
    Track(1, "sine.wav");
  }
  bool ReadBack(overview::LoudnessProfile& p) {
    overview::FileStamp stamp;
    std::string error;
    return overview::StampFile("out.wav", stamp, error) &&
           overview::ReadProfile(cache_ + "/faderwerk", stamp, p);
  }
};

TEST_F(LoudnessProfileTest, TheMixAsWrittenIsProfiledIntoTheCache) {
  SineTrack(10, 4);  // 4 s of silence, then 10 s of the sine
  ASSERT_TRUE(Render());
  overview::LoudnessProfile p;
  ASSERT_TRUE(ReadBack(p));
  EXPECT_DOUBLE_EQ(p.step, 0.5);
  ASSERT_EQ(p.lufs.size(), 28u);  // 14 s
  // Silence, then the windows that take in more and more of the sine,
  // then the sine's own loudness once a window is all sine (7 s on).
  EXPECT_TRUE(std::isinf(p.lufs[3]) && p.lufs[3] < 0) << p.lufs[3];
  EXPECT_LT(p.lufs[9], summary_.lufs - 3);  // a third of its window
  for (std::size_t i = 14; i < p.lufs.size(); ++i) EXPECT_NEAR(p.lufs[i], summary_.lufs, 0.3) << i;
  // Beside the mix there is nothing but the mix.
  EXPECT_EQ(Listing(dir_), (std::set<std::string>{".", "..", "out.wav", "sine.wav"}));
}

TEST_F(LoudnessProfileTest, ATargetProfilesTheMixAfterItsGain) {
  SineTrack(8);
  LoudnessOn = 1;
  LoudnessTarget = -16;
  ASSERT_TRUE(Render());
  overview::LoudnessProfile p;
  ASSERT_TRUE(ReadBack(p));
  ASSERT_EQ(p.lufs.size(), 16u);
  EXPECT_NEAR(p.lufs.back(), -16.0, 0.2);
}

TEST_F(LoudnessProfileTest, OnlyThatVeryFileReadsItsProfile) {
  SineTrack(4);
  ASSERT_TRUE(Render());
  overview::FileStamp stamp;
  std::string error;
  ASSERT_TRUE(overview::StampFile("out.wav", stamp, error));
  const std::string folder = cache_ + "/faderwerk";
  overview::LoudnessProfile p;
  ASSERT_TRUE(overview::ReadProfile(folder, stamp, p));
  // another version of the file (its time), another size, another file
  overview::FileStamp other = stamp;
  other.mtime_nsec += 1;
  EXPECT_FALSE(overview::ReadProfile(folder, other, p));
  other = stamp;
  other.size += 1;
  EXPECT_FALSE(overview::ReadProfile(folder, other, p));
  other = stamp;
  other.path += "x";
  EXPECT_FALSE(overview::ReadProfile(folder, other, p));
  // a damaged file: cut short, or a byte more
  const std::string file = overview::ProfileFile(folder, stamp);
  const std::string bytes = FileBytes(file);
  WriteFileText(file, bytes.substr(0, bytes.size() - 2));
  EXPECT_FALSE(overview::ReadProfile(folder, stamp, p));
  WriteFileText(file, bytes + "x");
  EXPECT_FALSE(overview::ReadProfile(folder, stamp, p));
  WriteFileText(file, bytes);
  EXPECT_TRUE(overview::ReadProfile(folder, stamp, p));
  // a count of values beyond any mix is damage, not an allocation
  std::string huge = bytes;
  huge[8 + 8 + 3 * 8 + 8 + 7] = '\x7f';  // the count's top byte
  WriteFileText(file, huge);
  EXPECT_FALSE(overview::ReadProfile(folder, stamp, p));
  // a step that would draw a value per pixel of a light year, or none
  for (double step : {0.0, 1e-300, -0.5, double(NAN), double(INFINITY)}) {
    std::string odd = bytes;
    std::memcpy(&odd[8 + 8 + 3 * 8], &step, sizeof step);
    WriteFileText(file, odd);
    EXPECT_FALSE(overview::ReadProfile(folder, stamp, p)) << step;
    overview::LoudnessProfile q;
    q.step = step;
    q.lufs = {-20};
    EXPECT_FALSE(overview::WriteProfile(folder, stamp, q)) << step;
  }
}

TEST_F(LoudnessProfileTest, ACacheThatCannotBeWrittenLeavesTheMixAlone) {
  SineTrack(2);
  WriteFileText(cache_, "a file where the cache folder would be");
  ASSERT_TRUE(Render());
  EXPECT_EQ(Out().data.size(), 2u * 2 * 48000);
}

}  // namespace
}  // namespace sonbus
