// The output formats: WAV, FLAC, 32-bit float WAV (RF64 when large), MP3
// and Opus, each read back by libsndfile and by another program's decoder
// (ffmpeg) at its length, rate and level, with their metadata.
#include <sys/wait.h>

#include <cstdio>
#include <cstring>
#include <ctime>

#include "document/document.h"
#include "render/report.h"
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

std::string Output(const std::string& cmd) {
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
  const std::string probe = Output(
      "ffprobe -v error -select_streams a:0 -show_entries "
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

// RMS of the left channel over the middle half, in dB of a full-scale
// sine's.
double MiddleLevelDb(const std::vector<float>& v, int channels) {
  const std::size_t frames = v.size() / channels;
  double sum = 0;
  std::size_t n = 0;
  for (std::size_t i = frames / 4; i < 3 * frames / 4; ++i, ++n)
    sum += double(v[i * channels]) * v[i * channels];
  return 10 * std::log10(sum / n) + 3.0103;
}

// Every format written and read back, by libsndfile and by ffmpeg: the
// mix's length, rate, channels and level (a 1 kHz sine at -6 dBFS),
// within what each format keeps; FLAC, MP3 and Opus carry the mix name as
// their title.
TEST_F(FormatsTest, EachFormatReadsBackAtItsLengthRateAndLevel) {
  const int rate = 48000, frames = 2 * rate;
  std::vector<float> tone(frames);
  for (int i = 0; i < frames; ++i)
    tone[i] = 0.5f * static_cast<float>(std::sin(2 * M_PI * 1000.0 * i / rate));
  WriteWav("a.wav", 1, tone, rate);
  Track(1, "a.wav");
  CopyToCell(MixName, "Take 2");
  const struct {
    const char* name;
    int format, vbr, bits;
    int major;  // SF_FORMAT_TYPEMASK, or the whole format for PCM
    double level_db;
  } cases[] = {
      {"16-bit WAV", FORMAT_WAV, 0, 16, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 0.01},
      {"24-bit WAV", FORMAT_WAV, 0, 24, SF_FORMAT_WAV | SF_FORMAT_PCM_24, 0.01},
      {"24-bit FLAC", FORMAT_FLAC, 0, 24, SF_FORMAT_FLAC | SF_FORMAT_PCM_24, 0.01},
      {"float WAV", FORMAT_FLOAT, 0, 24, SF_FORMAT_WAV | SF_FORMAT_FLOAT, 0.01},
      {"MP3 320 kbit/s", FORMAT_MP3, 0, 24, SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 0.1},
      {"MP3 VBR", FORMAT_MP3, 1, 24, SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 0.1},
      {"Opus", FORMAT_OPUS, 0, 24, SF_FORMAT_OGG | SF_FORMAT_OPUS, 0.1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    OutputFormat = c.format;
    Mp3Vbr = c.vbr;
    OutbitsStore = c.bits;
    ASSERT_TRUE(Render());
    const std::string file = "Take 2" + MixFileExtension();
    const Wav w = ReadWav(file);
    EXPECT_EQ(w.info.format, c.major);
    EXPECT_EQ(w.info.samplerate, rate);
    EXPECT_EQ(w.info.channels, 2);
    EXPECT_EQ(w.info.frames, frames);
    EXPECT_NEAR(MiddleLevelDb(w.data, 2), -6.0206, c.level_db);
    EXPECT_NEAR(summary_.peak_db, -6.0206, c.level_db * 2);
    if (!HaveFfmpeg()) continue;
    const Decoded d = FfmpegDecode(file);
    ASSERT_TRUE(d.ok);
    EXPECT_EQ(d.rate, rate);
    EXPECT_EQ(d.channels, 2);
    EXPECT_EQ(d.Frames(), frames);
    EXPECT_NEAR(MiddleLevelDb(d.samples, 2), -6.0206, c.level_db);
    const std::string title =
        Output("ffprobe -v error -show_entries format_tags=title:stream_tags=title -of csv=p=0 '" +
               file + "'");
    if (c.format == FORMAT_FLAC || c.format == FORMAT_MP3 || c.format == FORMAT_OPUS) {
      EXPECT_NE(title.find("Take 2"), std::string::npos) << title;
    }
  }
}

// The rates of the lossy formats: Opus is always at 48 kHz (a 44.1 kHz
// track converted, a mix rate set otherwise named as not used); MP3 takes
// its own rates and refuses others before anything is written.
TEST_F(FormatsTest, LossyFormatsAtTheirRates) {
  WriteWav("a.wav", 1, Constant(0.25f, 44100), 44100);
  Track(1, "a.wav");
  OutputFormat = FORMAT_OPUS;
  ASSERT_TRUE(Render());
  EXPECT_EQ(ReadWav("out.opus").info.samplerate, 48000);
  EXPECT_EQ(summary_.converted, std::vector<std::string>{"track 1 \"a.wav\" (44100 Hz)"});
  MixRate = 96000;
  ASSERT_TRUE(Render());
  EXPECT_EQ(
      summary_.warnings,
      std::vector<std::string>{"an Opus mix is at 48000 Hz; the mix rate of 96000 Hz is not used"});
  OutputFormat = FORMAT_MP3;
  std::string error;
  EXPECT_FALSE(Render(&error));
  EXPECT_EQ(error,
            "an MP3 file cannot hold 96000 Hz (it takes 32000, 44100 or 48000 Hz, or 8000 to "
            "24000); set the mix's rate (rate in prefs.txt, --rate)");
  EXPECT_FALSE(FileExists("out.mp3"));
  MixRate = 0;
  ASSERT_TRUE(Render());
  EXPECT_EQ(ReadWav("out.mp3").info.samplerate, 44100);
}

// A WAV file's broadcast chunk as libsndfile reads it back.
struct Bext {
  bool ok = false;
  SF_BROADCAST_INFO_VAR(1024) info;
};

Bext ReadBext(const std::string& path) {
  Bext b;
  std::memset(&b.info, 0, sizeof b.info);
  SF_INFO info{};
  if (SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info)) {
    b.ok = sf_command(f, SFC_GET_BROADCAST_INFO, &b.info, sizeof b.info) == SF_TRUE;
    sf_close(f);
  }
  return b;
}

short Hundredths(double v) { return static_cast<short>(std::lround(v * 100)); }

// WAV files (the mix, its stems, RF64 too) carry a broadcast chunk: the
// mix name, the program, the render's date and time, the time reference
// of the file's first frame, and the file's figures as written (loudness,
// range, true peak, highest momentary and short-term loudness), read back
// by libsndfile and by ffprobe; "not given" where there is no figure.
TEST_F(FormatsTest, WavFilesCarryABroadcastChunk) {
  std::vector<float> noise(5 * kRate);
  unsigned seed = 7;
  for (float& x : noise) x = ((seed = seed * 1664525u + 1013904223u) >> 8) * 0x1p-24f - 0.5f;
  WriteWav("a.wav", 1, noise);
  Track(1, "a.wav");
  CopyToCell(MixName, "Episode 12");
  XinArray[1] = 1.5f;  // from 1.5 s, with 0.5 s of head: the file starts at 1.0 s
  HeadTailArray[0] = 0.5f;
  LoudnessOn = 1;
  LoudnessTarget = -20;
  ASSERT_TRUE(Render());
  Bext b = ReadBext("Episode 12.wav");
  ASSERT_TRUE(b.ok);
  EXPECT_STREQ(b.info.description, "Episode 12");
  EXPECT_STREQ(b.info.originator, "Faderwerk sonbus");
  const std::time_t when = std::atoll(kRenderTime);
  std::tm local{};
  localtime_r(&when, &local);
  char date[32], clock[32];
  std::strftime(date, sizeof date, "%Y-%m-%d", &local);
  std::strftime(clock, sizeof clock, "%H:%M:%S", &local);
  EXPECT_EQ(std::string(b.info.origination_date, 10), date);
  EXPECT_EQ(std::string(b.info.origination_time, 8), clock);
  EXPECT_EQ(b.info.time_reference_low, static_cast<unsigned>(kRate));
  EXPECT_EQ(b.info.time_reference_high, 0u);
  EXPECT_EQ(b.info.version, 2);
  EXPECT_EQ(b.info.loudness_value, Hundredths(summary_.lufs));
  EXPECT_NEAR(b.info.loudness_value, -2000, 10);
  EXPECT_EQ(b.info.max_true_peak_level, Hundredths(summary_.true_peak_db));
  EXPECT_EQ(b.info.loudness_range, Hundredths(summary_.loudness.range));
  EXPECT_EQ(b.info.max_momentary_loudness, Hundredths(summary_.loudness.max_momentary));
  EXPECT_EQ(b.info.max_shortterm_loudness, Hundredths(summary_.loudness.max_short_term));
  if (HaveFfmpeg()) {
    const std::string tags = Output(
        "ffprobe -v error -show_entries format_tags -of "
        "default=nw=1 'Episode 12.wav'");
    for (const std::string& tag :
         {std::string("TAG:comment=Episode 12"), std::string("TAG:encoded_by=Faderwerk sonbus"),
          "TAG:time_reference=" + std::to_string(kRate), "TAG:date=" + std::string(date)})
      EXPECT_NE(tags.find(tag), std::string::npos) << tag << " in " << tags;
  }

  // a mix without a target, shorter than the short-term window, as RF64,
  // with a stem: the figures it has, the others not given
  CopyToCell(MixName, "out");
  LoudnessOn = 0;
  XinArray[1] = 0;
  HeadTailArray[0] = 0;
  PreviewOn = 1;
  PreviewArray[3] = 1.0f;
  SubAsn[0][0] = 1;
  SubOn[0] = 1;
  CopyToCell(NameBuffer[SubmixSlot(1)], "Bus");
  StemsOn = 1;
  RenderOptions o;
  o.wav_data_limit = 1000;
  std::string error;
  ASSERT_TRUE(RenderMix(o, summary_, error)) << error;
  EXPECT_EQ(Out().info.format, SF_FORMAT_RF64 | SF_FORMAT_PCM_24);
  for (const char* file : {"out.wav", "out - Bus.wav"}) {
    SCOPED_TRACE(file);
    b = ReadBext(file);
    ASSERT_TRUE(b.ok);
    EXPECT_EQ(b.info.time_reference_low, 0u);
    EXPECT_EQ(b.info.loudness_value, Hundredths(summary_.lufs));
    EXPECT_EQ(b.info.max_momentary_loudness, Hundredths(summary_.loudness.max_momentary));
    EXPECT_EQ(b.info.loudness_range, 0x7fff);
    EXPECT_EQ(b.info.max_shortterm_loudness, 0x7fff);
  }
  EXPECT_STREQ(ReadBext("out - Bus.wav").info.description, "out - Bus");
}

// The CUE sheet: one track for each active index with a cue name within
// the file (in time order, counted from the file's first frame: the
// range's start less the head), placed with the mix; a render that fails
// leaves none, and one where the sheet cannot go writes nothing at all.
TEST_F(FormatsTest, CueSheetNamesTheActiveIndicesWithCueNames) {
  WriteWav("a.wav", 1, Constant(0.25f, 20 * kRate));
  Track(1, "a.wav");
  CopyToCell(MixName, "Album \"Side A\"");
  const struct {
    int index;
    double seconds;
    const char* name;
    int active;
  } marks[] = {{0, 12.5, "Third", 1}, {1, 3.0, "First", 1},  {2, 7.2, "Second", 1}, {3, 9.0, "", 1},
               {4, 10.0, "Off", 0},   {5, 0.5, "Before", 1}, {6, 25.0, "After", 1}};
  for (const auto& m : marks) {
    IndexActiveArray[m.index] = m.active;
    IndexSec[m.index] = static_cast<float>(m.seconds);
    CopyToCell(CueNameBuffer[m.index], m.name);
  }
  XinArray[1] = 2.0f;  // the file starts at 1.5 s: 0.5 s of head before 2 s
  HeadTailArray[0] = 0.5f;
  CueSheetOn = 1;
  ASSERT_TRUE(Render());
  const std::string mix = "Album _Side A_.wav";
  EXPECT_TRUE(FileExists(mix));
  EXPECT_EQ(FileBytes("Album _Side A_.cue"),
            "REM COMMENT \"Faderwerk sonbus\"\n"
            "TITLE \"Album 'Side A'\"\n"
            "FILE \"Album _Side A_.wav\" WAVE\n"
            "  TRACK 01 AUDIO\n    TITLE \"First\"\n    INDEX 01 00:01:37\n"
            "  TRACK 02 AUDIO\n    TITLE \"Second\"\n    INDEX 01 00:05:52\n"
            "  TRACK 03 AUDIO\n    TITLE \"Third\"\n    INDEX 01 00:11:00\n");
  EXPECT_EQ(summary_.cue_tracks, 3);
  EXPECT_EQ(DeliveryLines(summary_).front(),
            "CUE sheet Album _Side A_.cue: 3 tracks (the active time indices with a cue name)");
  // a stem that cannot be written: neither the mix nor the sheet
  CopyToCell(MixName, "out");
  SubAsn[0][0] = SubOn[0] = 1;
  StemsOn = 1;
  RenderOptions o;
  o.failing_stem = 0;
  std::string error;
  EXPECT_FALSE(RenderMix(o, summary_, error));
  EXPECT_FALSE(FileExists("out.wav"));
  EXPECT_FALSE(FileExists("out.cue"));
  // a folder where the sheet would go: refused before anything is written
  ASSERT_EQ(::mkdir("out.cue", 0755), 0);
  StemsOn = 0;
  EXPECT_FALSE(Render(&error));
  EXPECT_EQ(error, "the output out.cue is a directory; a mix is only written to a regular file");
  EXPECT_FALSE(FileExists("out.wav"));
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
  EXPECT_NE(output.find("--format needs one of wav, flac, float, mp3, opus, not \"aiff\""),
            std::string::npos)
      << output;
}

}  // namespace
}  // namespace sonbus
