// Tracks at another rate than the mix's, converted while they are read:
// a tone keeps its frequency, level and time; several rates meet in one
// mix; any start gives the samples of the whole mix; memory stays flat.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>

#include "document/document.h"
#include "render_fixture.h"
#include "settings/settings.h"

namespace sonbus {
namespace {

std::vector<float> Sine(double hz, int rate, double seconds, float amplitude) {
  std::vector<float> v(static_cast<std::size_t>(std::llround(seconds * rate)));
  for (std::size_t i = 0; i < v.size(); ++i)
    v[i] = amplitude * static_cast<float>(std::sin(2 * M_PI * hz * static_cast<double>(i) / rate));
  return v;
}

// The parts of a tone at hz in x[from, from + n), by least squares (n a
// whole number of its periods): the sine's and cosine's amplitudes, and
// the largest sample of what is left.
struct Fit {
  double sine = 0, cosine = 0, rest = 0;
  double Level() const { return std::hypot(sine, cosine); }
};

Fit FitTone(const std::vector<double>& x, double hz, int rate, std::size_t from, std::size_t n) {
  Fit f;
  for (std::size_t i = from; i < from + n; ++i) {
    const double w = 2 * M_PI * hz * static_cast<double>(i) / rate;
    f.sine += x[i] * std::sin(w);
    f.cosine += x[i] * std::cos(w);
  }
  f.sine *= 2.0 / n;
  f.cosine *= 2.0 / n;
  return f;
}

double Residual(const std::vector<double>& x, const std::vector<std::pair<double, Fit>>& tones,
                int rate, std::size_t from, std::size_t n) {
  double worst = 0;
  for (std::size_t i = from; i < from + n; ++i) {
    double v = x[i];
    for (const auto& [hz, f] : tones) {
      const double w = 2 * M_PI * hz * static_cast<double>(i) / rate;
      v -= f.sine * std::sin(w) + f.cosine * std::cos(w);
    }
    worst = std::max(worst, std::fabs(v));
  }
  return worst;
}

std::vector<double> Left(const Wav& w) {
  std::vector<double> x(static_cast<std::size_t>(w.info.frames));
  for (std::size_t i = 0; i < x.size(); ++i) x[i] = w.At(static_cast<long long>(i), 0);
  return x;
}

class ResampleTest : public RenderTest {
 protected:
  void SetUp() override {
    RenderTest::SetUp();
    OutputFormat = FORMAT_FLOAT;  // no word length between the mix and the test
  }
  void Store() {
    WriteFileText("faders.txt", ComposeMixDocument(""));
    WriteFileText("tracks.txt", ComposeTracksText());
    WriteFileText("prefs.txt", ComposePreferencesText(""));
  }
};

// A 1 kHz tone at 44.1 kHz in a 48 kHz mix: 1 kHz at the same level
// (within 0.01 dB) and the same time (its phase), nothing else above -110
// dBFS, and the length of the track in the mix's frames.
TEST_F(ResampleTest, AToneKeepsItsFrequencyLevelAndTime) {
  WriteWav("a.wav", 1, Sine(1000, 44100, 3.0, 0.5f), 44100);
  Track(1, "a.wav");
  MixRate = 48000;
  ASSERT_TRUE(Render());
  const Wav w = Out();
  EXPECT_EQ(w.info.samplerate, 48000);
  EXPECT_EQ(w.info.frames, 144000);
  const std::vector<double> x = Left(w);
  // the middle two seconds: the file's abrupt start and end ring apart
  const Fit f = FitTone(x, 1000, 48000, 24000, 96000);
  EXPECT_NEAR(20 * std::log10(f.Level() / 0.5), 0, 0.01);
  EXPECT_NEAR(std::atan2(f.cosine, f.sine), 0, 1e-4) << "the converter's delay is not taken off";
  EXPECT_LT(Residual(x, {{1000, f}}, 48000, 24000, 96000), std::pow(10, -110 / 20.0));
  ASSERT_EQ(summary_.converted.size(), 1u);
  EXPECT_EQ(summary_.converted[0], "track 1 \"a.wav\" (44100 Hz)");
}

// A 48 kHz mix of a 44.1 kHz and a 96 kHz track: both converted, both
// tones at their levels and times, as long as the longer; a preview from
// the middle gives the whole mix's samples there.
TEST_F(ResampleTest, TracksAtTwoRatesMeetInOneMix) {
  WriteWav("a.wav", 1, Sine(1000, 44100, 2.0, 0.25f), 44100);
  WriteWav("b.wav", 1, Sine(3000, 96000, 2.5, 0.125f), 96000);
  Track(1, "a.wav");
  Track(2, "b.wav");
  MixRate = 48000;
  ASSERT_TRUE(Render());
  const Wav whole = Out();
  EXPECT_EQ(whole.info.frames, 120000);
  const std::vector<double> x = Left(whole);
  const Fit f1 = FitTone(x, 1000, 48000, 24000, 48000);
  const Fit f3 = FitTone(x, 3000, 48000, 24000, 48000);
  EXPECT_NEAR(20 * std::log10(f1.Level() / 0.25), 0, 0.01);
  EXPECT_NEAR(20 * std::log10(f3.Level() / 0.125), 0, 0.01);
  EXPECT_NEAR(std::atan2(f3.cosine, f3.sine), 0, 1e-4);
  EXPECT_LT(Residual(x, {{1000, f1}, {3000, f3}}, 48000, 24000, 48000), std::pow(10, -110 / 20.0));
  EXPECT_EQ(summary_.converted, (std::vector<std::string>{"track 1 \"a.wav\" (44100 Hz)",
                                                          "track 2 \"b.wav\" (96000 Hz)"}));

  PreviewOn = 1;
  PreviewArray[1] = 1.25f;  // from 1.25 s, for 0.5 s
  PreviewArray[3] = 0.5f;
  ASSERT_TRUE(Render());
  const Wav part = Out();
  ASSERT_EQ(part.info.frames, 24000);
  for (long long i = 0; i < part.info.frames; ++i)
    for (int c = 0; c < 2; ++c) ASSERT_EQ(part.At(i, c), whole.At(60000 + i, c)) << i;
}

// The mix's rate as a setting: without it tracks at two rates are refused,
// naming the way out; --rate and "rate" in prefs.txt set it, and a track
// at the mix's rate is not converted.
TEST_F(ResampleTest, TheRateIsASettingAndTheCommandLineSetsItToo) {
  WriteWav("a.wav", 1, Sine(1000, 44100, 1.0, 0.5f), 44100);
  WriteWav("b.wav", 1, Sine(1000, 48000, 1.0, 0.5f), 48000);
  Track(1, "a.wav");
  Track(2, "b.wav");
  std::string error;
  EXPECT_FALSE(Render(&error));
  EXPECT_NE(error.find("all tracks must share one sample rate: \"a.wav\" 44100 Hz, \"b.wav\" "
                       "48000 Hz; or set the mix's rate (rate in prefs.txt, --rate) to convert "
                       "them"),
            std::string::npos)
      << error;
  Store();
  std::string output;
  ASSERT_EQ(RunEngine("--rate 48000", output), 0) << output;
  EXPECT_NE(output.find("Converted to 48000 Hz: track 1 \"a.wav\" (44100 Hz)\n"), std::string::npos)
      << output;
  EXPECT_EQ(Out().info.samplerate, 48000);
  MixRate = 44100;
  Store();
  ASSERT_NE(FileBytes("prefs.txt").find("rate\t44100\n"), std::string::npos);
  ASSERT_EQ(RunEngine("", output), 0) << output;
  EXPECT_NE(output.find("Converted to 44100 Hz: track 2 \"b.wav\" (48000 Hz)\n"), std::string::npos)
      << output;
  EXPECT_EQ(Out().info.samplerate, 44100);
  EXPECT_EQ(RunEngine("--rate 7999", output), 2);
  EXPECT_NE(output.find("--rate needs a rate in Hz from 8000 to 384000, or tracks"),
            std::string::npos)
      << output;
  ASSERT_EQ(RunEngine("--rate tracks", output), 1);
  EXPECT_NE(output.find("all tracks must share one sample rate"), std::string::npos) << output;
  WriteFileText("prefs.txt", "rate\t1e9\nend\n");
  ASSERT_EQ(RunEngine("", output), 1);
  EXPECT_NE(output.find("rate 1e+09 Hz is out of range (at most 384000 Hz); the project is "
                        "not mixed"),
            std::string::npos)
      << output;
}

// Peak memory (RSS) of the engine run on this folder, in KiB.
long PeakKib(const std::string& args) {
  const pid_t pid = fork();
  if (pid == 0) {
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, 1);
    ::dup2(null, 2);
    ::execl(SONBUS_BINARY, SONBUS_BINARY, "-q", "-j", "1", args.c_str(),
            static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  if (::wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
    return -1;
  return usage.ru_maxrss;
}

// Memory stays flat with converted tracks: a four-minute mix of a track
// converted from 44.1 kHz peaks within 10 % of the same mix from a track
// at the mix's rate (a ratio within one run, not a time).
TEST_F(ResampleTest, ConvertingTakesNoMoreMemoryForALongTrack) {
  const double seconds = 240;
  WriteWav("a.wav", 1, Sine(1000, 44100, seconds, 0.5f), 44100, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
  WriteWav("b.wav", 1, Sine(1000, 48000, seconds, 0.5f), 48000, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
  OutputFormat = FORMAT_WAV;
  MixRate = 48000;
  Track(1, "a.wav");
  Store();
  const long converted = PeakKib("--format=wav");
  Track(1, "b.wav");
  Store();
  const long plain = PeakKib("--format=wav");
  ASSERT_GT(converted, 0);
  ASSERT_GT(plain, 0);
  RecordProperty("converted_kib", std::to_string(converted));
  RecordProperty("plain_kib", std::to_string(plain));
  EXPECT_LE(static_cast<double>(converted) / plain, 1.10)
      << converted << " KiB converted, " << plain << " KiB not";
}

}  // namespace
}  // namespace sonbus
