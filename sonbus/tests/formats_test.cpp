// The output formats: 32-bit float WAV (RF64 when large), each read back
// by libsndfile and by another program's decoder (ffmpeg) at its length,
// rate and level.
#include <sys/wait.h>

#include <cstdio>
#include <cstring>

#include "document/document.h"
#include "render_fixture.h"
#include "settings/settings.h"

namespace sonbus {
namespace {

// What ffmpeg decodes from a file: its rate, channels and samples.
struct Decoded {
  bool ok = false;
  int rate = 0, channels = 0;
  std::vector<float> samples;  // interleaved
  long long Frames() const { return channels ? samples.size() / channels : 0; }
};

bool HaveFfmpeg() { return std::system("ffmpeg -version >/dev/null 2>&1") == 0; }

std::string Run(const std::string& cmd) {
  std::string out;
  if (std::FILE* p = ::popen(cmd.c_str(), "r")) {
    char b[512];
    while (std::fgets(b, sizeof b, p)) out += b;
    ::pclose(p);
  }
  return out;
}

// The file as ffmpeg decodes it, as float samples at its own rate.
Decoded FfmpegDecode(const std::string& path) {
  Decoded d;
  const std::string probe =
      Run("ffprobe -v error -select_streams a:0 -show_entries "
          "stream=sample_rate,channels -of default=nw=1 '" +
          path + "'");
  if (std::sscanf(probe.c_str(), "sample_rate=%d\nchannels=%d", &d.rate, &d.channels) != 2)
    return d;
  const std::string raw = path + ".raw";
  if (std::system(
          ("ffmpeg -v error -y -i '" + path + "' -f f32le -c:a pcm_f32le '" + raw + "'").c_str()) !=
      0)
    return d;
  const std::string bytes = FileBytes(raw);
  d.samples.resize(bytes.size() / sizeof(float));
  std::memcpy(d.samples.data(), bytes.data(), d.samples.size() * sizeof(float));
  std::remove(raw.c_str());
  d.ok = true;
  return d;
}

float Peak(const std::vector<float>& v) {
  float p = 0;
  for (float x : v) p = std::max(p, std::fabs(x));
  return p;
}

class FormatsTest : public RenderTest {
 protected:
  // The project in the tables, stored as the editor stores it.
  void Store() {
    WriteFileText("faders.txt", ComposeMixDocument(""));
    WriteFileText("tracks.txt", ComposeTracksText());
    WriteFileText("prefs.txt", ComposePreferencesText(""));
  }
};

// Float samples hold what 24 bits cannot: a mix above full scale is kept
// as it is (nothing cut, nothing counted as clipped), and a signal at -120
// dBFS keeps its exact level; libsndfile and ffmpeg both read them back.
TEST_F(FormatsTest, FloatWavKeepsLevelsAboveFullScaleAndFarBelowIt) {
  const int frames = 3 * kRate;
  std::vector<float> loud(frames), quiet(frames);
  for (int i = 0; i < frames; ++i) {
    loud[i] = 0.9f * static_cast<float>(std::sin(2 * M_PI * 1000.0 * i / kRate));
    quiet[i] = i % 2 ? 1e-6f : -1e-6f;  // -120 dBFS
  }
  WriteWav("loud.wav", 1, loud);
  WriteWav("quiet.wav", 1, quiet);
  Track(1, "loud.wav");
  Track(2, "quiet.wav");
  Point(1, 0, 0, 6.0f);  // about 1.8: +5 dBFS
  OutputFormat = FORMAT_FLOAT;
  DitherBits = 1;  // float output takes no dither
  ASSERT_TRUE(Render());
  Wav w = Out();
  EXPECT_EQ(w.info.format, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
  EXPECT_EQ(w.info.frames, frames);
  EXPECT_EQ(summary_.clipped, 0);
  EXPECT_TRUE(summary_.float_samples);
  EXPECT_GT(Peak(w.data), 1.7f);
  EXPECT_NEAR(summary_.peak_db, 20 * std::log10(Peak(w.data)), 0.01);

  // the quiet track alone: exactly its samples
  Track(1, "----");
  ASSERT_TRUE(Render());
  w = Out();
  for (int i = 0; i < frames; ++i) ASSERT_EQ(w.At(i, 0), quiet[i]) << i;
  EXPECT_NEAR(summary_.peak_db, -120, 0.01);

  if (!HaveFfmpeg()) GTEST_SKIP() << "no ffmpeg to read the file back";
  const Decoded d = FfmpegDecode("out.wav");
  ASSERT_TRUE(d.ok);
  EXPECT_EQ(d.rate, kRate);
  EXPECT_EQ(d.channels, 2);
  EXPECT_EQ(d.Frames(), frames);
  EXPECT_EQ(d.samples, w.data);
}

// Past the WAV limit, a float mix is RF64 with float samples; the summary
// says both.
TEST_F(FormatsTest, LargeFloatMixIsRf64) {
  WriteWav("a.wav", 1, Constant(0.25f, kRate));
  Track(1, "a.wav");
  OutputFormat = FORMAT_FLOAT;
  RenderOptions o;
  o.wav_data_limit = 1000;
  std::string error;
  ASSERT_TRUE(RenderMix(o, summary_, error)) << error;
  const Wav w = Out();
  EXPECT_EQ(w.info.format, SF_FORMAT_RF64 | SF_FORMAT_FLOAT);
  EXPECT_EQ(w.info.frames, kRate);
  EXPECT_EQ(w.At(kRate - 1, 1), 0.25f);
  EXPECT_TRUE(summary_.rf64);
}

// The command line's --format float, and a name that says another format.
TEST_F(FormatsTest, CommandLineFormatFloat) {
  WriteWav("a.wav", 1, Constant(0.25f, kRate));
  Track(1, "a.wav");
  Store();
  std::string output;
  ASSERT_EQ(RunEngine("--format float", output), 0) << output;
  EXPECT_NE(output.find("(8000 Hz, 32-bit float stereo)"), std::string::npos) << output;
  EXPECT_EQ(Out().info.format, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
  EXPECT_EQ(RunEngine("--format float -o out.flac", output), 2);
  EXPECT_NE(output.find("named as a FLAC file but the format is WAV"), std::string::npos) << output;
  EXPECT_EQ(RunEngine("--format aiff", output), 2);
  EXPECT_NE(output.find("--format needs one of wav, flac, float, not \"aiff\""), std::string::npos)
      << output;
}

}  // namespace
}  // namespace sonbus
