// Damaged and hostile projects, run through the program as a user runs it:
// each row gives the exit status, the message and what the written mix
// holds (its RMS per second), so that no case passes as a success with a
// wrong or empty mix.
#include <fcntl.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstring>

#include "console/automation.h"
#include "document/document.h"
#include "dsp/dsp.h"
#include "project/checks.h"
#include "render_fixture.h"
#include "settings/settings.h"

namespace sonbus {
namespace {

// RMS of each whole or partial second of one side of a mix.
std::vector<double> RmsPerSecond(const Wav& w, int ch = 0) {
  std::vector<double> rms;
  const long long rate = w.info.samplerate;
  for (long long a = 0; a < w.info.frames; a += rate) {
    const long long b = std::min<long long>(a + rate, w.info.frames);
    double sum = 0;
    for (long long i = a; i < b; ++i) sum += static_cast<double>(w.At(i, ch)) * w.At(i, ch);
    rms.push_back(std::sqrt(sum / static_cast<double>(b - a)));
  }
  return rms;
}

// Every second of the mix at the given RMS (within 1 %), as many seconds as
// listed.
void ExpectRms(const Wav& w, const std::vector<double>& expected, const std::string& what,
               int ch = 0) {
  const std::vector<double> got = RmsPerSecond(w, ch);
  ASSERT_EQ(got.size(), expected.size()) << what;
  for (std::size_t s = 0; s < got.size(); ++s)
    EXPECT_NEAR(got[s], expected[s], 0.01 * expected[s] + 1e-6) << what << ", second " << s;
}

class DamagedInputTest : public RenderTest {
 protected:
  // Writes the three project files from the tables, as the editor's Mix
  // does; tracks.txt only when no text is given for it.
  void WriteProject(const std::string& tracks = std::string()) {
    WriteFileText("faders.txt", ComposeMixDocument(""));
    WriteFileText("prefs.txt", ComposePreferencesText(""));
    WriteFileText("tracks.txt", tracks.empty() ? ComposeTracksText() : tracks);
  }
  // Runs the program on the folder's project; its exit status.
  int Mix(const std::string& args = "-q -o out.wav") {
    std::remove("out.wav");
    return RunEngine(args, output_);
  }
  std::string output_;
};

// An automation point of slot at stored index i (as the fixture's Point,
// for the tables of cases).
void AddPoint(int slot, int i, double seconds, float level, float ramp = 0, float shape = 1) {
  IndexActiveArray[i] = 1;
  IndexMin[i] = 0;
  IndexSec[i] = static_cast<float>(seconds);
  IndexMsec[i] = 0;
  const int cell = TimelineCell(slot, i);
  ChanActive[cell] = 1;
  Volume[cell] = level;
  Ramp[cell] = ramp;
  Shape[cell] = shape;
  Offset[cell] = 0;
}

// Names in dir that start with a dot: a render's hidden temporary files.
int HiddenFilesIn(const std::string& dir) {
  int n = 0;
  for (const std::string& name : Listing(dir))
    if (name[0] == '.' && name != "." && name != "..") ++n;
  return n;
}

// Replaces 4 bytes of a file at pos.
void PatchFile(const std::string& path, std::size_t pos, uint32_t le) {
  std::string bytes = FileBytes(path);
  ASSERT_LE(pos + 4, bytes.size());
  for (int k = 0; k < 4; ++k) bytes[pos + k] = static_cast<char>(le >> (8 * k));
  WriteFileText(path, bytes);
}

void CutFile(const std::string& path, std::size_t drop) {
  const std::string bytes = FileBytes(path);
  WriteFileText(path, bytes.substr(0, bytes.size() - drop));
}

std::vector<float> Noise(int frames, float amplitude) {
  std::vector<float> x(frames);
  uint32_t s = 12345;
  for (float& v : x) {
    s = s * 1664525u + 1013904223u;
    v = amplitude * (static_cast<float>(s >> 8) / 8388608.0f - 1.0f);
  }
  return x;
}

TEST_F(DamagedInputTest, TrackPathsLongerThanTheNameCellAreRefusedNeverCut) {
  struct Case {
    std::size_t length;
    int status;
    const char* message;
  } cases[] = {
      {126, 0, ""},
      {127, 0, ""},
      {128, 1, "sonbus: track 1: path longer than 127 characters: TTTT"},
      {200, 1, "sonbus: track 1: path longer than 127 characters: TTTT"},
  };
  for (const Case& c : cases) {
    const std::string name = std::string(c.length - 4, 'T') + ".wav";
    WriteWav(name, 1, Constant(0.25f, 2 * kRate));
    // what a path cut to 127 characters would find instead
    if (c.length > 127) WriteWav(name.substr(0, 127), 1, Constant(0.5f, kRate));
    WriteProject("1 " + name + " +\nend\n");
    EXPECT_EQ(Mix(), c.status) << c.length << ": " << output_;
    EXPECT_NE(output_.find(c.message), std::string::npos) << c.length << ": " << output_;
    if (c.status == 0)
      ExpectRms(Out(), {0.25, 0.25}, std::to_string(c.length));
    else
      EXPECT_FALSE(FileExists("out.wav")) << c.length;
    std::remove(name.c_str());
    std::remove(name.substr(0, 127).c_str());
  }
}

TEST_F(DamagedInputTest, HeaderAnomaliesAreNamedAndNeverMixedAsSilence) {
  enum Damage { DataSizeZero, DataSizeOpen, CutAtHalf };
  struct Case {
    const char* what;
    const char* file;
    int format;
    Damage damage;
    int status;
    const char* message;
    std::vector<double> rms;  // per second of the mix
  } cases[] = {
      {"16-bit WAV, data size 0",
       "t.wav",
       SF_FORMAT_WAV | SF_FORMAT_PCM_16,
       DataSizeZero,
       0,
       "warning: track 1 \"t.wav\"'s header gives no length (its data size is 0, as a recording "
       "left open leaves it); mixed to the end of the file, 2.000 s",
       {0.25, 0.25}},
      {"float WAV, data size 0",
       "t.wav",
       SF_FORMAT_WAV | SF_FORMAT_FLOAT,
       DataSizeZero,
       0,
       "its data size is 0",
       {0.25, 0.25}},
      {"24-bit WAV, data size 0xFFFFFFFF",
       "t.wav",
       SF_FORMAT_WAV | SF_FORMAT_PCM_24,
       DataSizeOpen,
       0,
       "its data size is 0xFFFFFFFF, as a recording left open leaves it); mixed to the end",
       {0.25, 0.25}},
      {"cut WAV",
       "t.wav",
       SF_FORMAT_WAV | SF_FORMAT_PCM_16,
       CutAtHalf,
       0,
       "warning: track 1 \"t.wav\" ends after 1.000 s, before the 2.000 s its header gives",
       {0.25}},
      {"cut AIFF",
       "t.aiff",
       SF_FORMAT_AIFF | SF_FORMAT_PCM_16,
       CutAtHalf,
       0,
       "warning: track 1 \"t.aiff\" ends after 1.000 s, before the 2.000 s its header gives",
       {0.25}},
      {"cut float AIFF",
       "t.aiff",
       SF_FORMAT_AIFF | SF_FORMAT_FLOAT,
       CutAtHalf,
       0,
       "\"t.aiff\" ends after 1.000 s, before the 2.000 s",
       {0.25}},
      {"cut FLAC",
       "t.flac",
       SF_FORMAT_FLAC | SF_FORMAT_PCM_16,
       CutAtHalf,
       1,
       "sonbus: cannot read track 1 \"t.flac\": the FLAC file is damaged or cut off",
       {}},
  };
  for (const Case& c : cases) {
    const bool flac = (c.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_FLAC;
    // noise for FLAC, which packs a constant into next to nothing
    std::vector<float> sound = flac ? Noise(2 * kRate, 0.5f) : Constant(0.25f, 2 * kRate);
    WriteWav(c.file, 1, sound, kRate, c.format);
    const std::string bytes = FileBytes(c.file);
    const std::size_t data = bytes.find("data");
    const int width = (c.format & SF_FORMAT_SUBMASK) == SF_FORMAT_FLOAT ? 4 : 2;
    switch (c.damage) {
      case DataSizeZero:
        PatchFile(c.file, data + 4, 0);
        break;
      case DataSizeOpen:
        PatchFile(c.file, data + 4, 0xFFFFFFFFu);
        break;
      case CutAtHalf:  // one second of sound left, or half a FLAC file
        CutFile(c.file, flac ? bytes.size() / 2 : kRate * width);
        break;
    }
    WriteProject("1 " + std::string(c.file) + " +\nend\n");
    EXPECT_EQ(Mix(), c.status) << c.what << ": " << output_;
    EXPECT_NE(output_.find(c.message), std::string::npos) << c.what << ": " << output_;
    if (c.status == 0)
      ExpectRms(Out(), c.rms, c.what);
    else
      EXPECT_FALSE(FileExists("out.wav")) << c.what;
    std::remove(c.file);
  }
}

// Replaces 2 bytes of a file at pos.
void PatchFile16(const std::string& path, std::size_t pos, uint16_t le) {
  std::string bytes = FileBytes(path);
  ASSERT_LE(pos + 2, bytes.size());
  bytes[pos] = static_cast<char>(le & 0xff);
  bytes[pos + 1] = static_cast<char>(le >> 8);
  WriteFileText(path, bytes);
}

// A header that cannot be right is refused naming the track and what is
// wrong with it, in the engine's words with libsndfile's after them; never
// mixed as noise, nor blamed on the settings.
TEST_F(DamagedInputTest, TrackHeadersThatCannotBeRightAreRefusedNamingTheTrack) {
  // the 16-bit mono WAV the rows damage: "fmt " at 12, its fields from 20
  constexpr std::size_t kChannels = 22, kRateAt = 24, kAlign = 32, kBits = 34;
  struct Case {
    const char* what;
    const char* file;
    void (*damage)(const std::string& file);
    int status;
    const char* message;
    std::vector<double> rms;
  } cases[] = {
      // clang-format off
      {"whole", "t.wav", [](const std::string&) {}, 0, "Mixed out.wav", {0.25, 0.25}},
      {"7 bits per sample in blocks of 2 bytes", "t.wav",
       [](const std::string& f) { PatchFile16(f, kBits, 7); }, 1,
       "sonbus: cannot read track 1 \"t.wav\": its header contradicts itself: 1 channel of 7 bits "
       "takes 1 byte a frame, but its block align is 2 bytes; the file is damaged", {}},
      {"16 bits per sample in blocks of 4 bytes", "t.wav",
       [](const std::string& f) { PatchFile16(f, kAlign, 4); }, 1,
       "its header contradicts itself: 1 channel of 16 bits takes 2 bytes a frame, but its block "
       "align is 4 bytes", {}},
      {"12 bits in 16-bit blocks", "t.wav", [](const std::string& f) { PatchFile16(f, kBits, 12); },
       0, "Mixed out.wav", {0.25, 0.25}},
      {"0 channels", "t.wav", [](const std::string& f) { PatchFile16(f, kChannels, 0); }, 1,
       "sonbus: cannot read track 1 \"t.wav\": its header gives 0 channels (libsndfile: Channel "
       "count is zero.)", {}},
      {"0 bits", "t.wav", [](const std::string& f) { PatchFile16(f, kBits, 0); }, 1,
       "its header gives 0 bits per sample (libsndfile: ", {}},
      {"a rate of 0 Hz", "t.wav", [](const std::string& f) { PatchFile(f, kRateAt, 0); }, 1,
       "sonbus: cannot read track 1 \"t.wav\": its header gives a sample rate of 0 Hz "
       "(libsndfile: Internal error : SF_INFO struct incomplete.)", {}},
      {"a rate of 1 Hz", "t.wav", [](const std::string& f) { PatchFile(f, kRateAt, 1); }, 1,
       "sonbus: track 1 \"t.wav\" has a sample rate of 1 Hz (a damaged header?); tracks are "
       "mixed at rates of 1000 Hz and more", {}},
      {"a rate of 999 Hz", "t.wav", [](const std::string& f) { PatchFile(f, kRateAt, 999); }, 1,
       "has a sample rate of 999 Hz", {}},
      {"a rate of 1000 Hz", "t.wav", [](const std::string& f) { PatchFile(f, kRateAt, 1000); }, 0,
       "Mixed out.wav", std::vector<double>(16, 0.25)},
      {"not a sound file", "t.wav", [](const std::string& f) { WriteFileText(f, "hello\n"); }, 1,
       "sonbus: cannot read track 1 \"t.wav\": it is not a sound file of a format that can be "
       "read (WAV, AIFF, FLAC, Ogg) (libsndfile: Format not recognised.)", {}},
      {"empty", "t.wav", [](const std::string& f) { WriteFileText(f, ""); }, 1,
       "sonbus: cannot read track 1 \"t.wav\": the file is empty (libsndfile: ", {}},
      {"Ogg cut after its first page", "t.ogg",
       [](const std::string& f) { WriteFileText(f, FileBytes(f).substr(0, 200)); }, 1,
       "sonbus: cannot read track 1 \"t.ogg\": the file is damaged or cut off (libsndfile: ", {}},
      {"Ogg cut at three quarters", "t.ogg",
       [](const std::string& f) { CutFile(f, FileBytes(f).size() / 4); }, 1,
       "sonbus: track 1 \"t.ogg\": its length cannot be read (the file is cut off or damaged)", {}},
      {"FLAC whose header gives 25 hours", "t.flac",
       [](const std::string& f) {
         // STREAMINFO: 20 bits rate, 3 channels, 5 bits per sample, 36 total samples
         std::string b = FileBytes(f);
         uint64_t v = 0;
         for (int k = 0; k < 8; ++k) v = v << 8 | static_cast<unsigned char>(b[18 + k]);
         v = (v & ~((1ull << 36) - 1)) | 720000000ull;
         for (int k = 7; k >= 0; --k, v >>= 8) b[18 + k] = static_cast<char>(v & 0xff);
         WriteFileText(f, b);
       }, 1,
       "sonbus: track 1 \"t.flac\" would last 25.0 hours by its header (720000000 frames at 8000 "
       "Hz); a mix is at most 24 hours: the header is damaged", {}},
      // clang-format on
  };
  for (const Case& c : cases) {
    const std::string file = c.file;
    const int format = file == "t.ogg"    ? SF_FORMAT_OGG | SF_FORMAT_VORBIS
                       : file == "t.flac" ? SF_FORMAT_FLAC | SF_FORMAT_PCM_16
                                          : SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    // noise where the codec would pack a constant into next to nothing
    WriteWav(file, 1, file == "t.wav" ? Constant(0.25f, 2 * kRate) : Noise(4 * kRate, 0.5f), kRate,
             format);
    if (file == "t.wav") {
      ASSERT_EQ(FileBytes(file).substr(12, 4), "fmt ");
    }
    c.damage(file);
    WriteProject("1 " + file + " +\nend\n");
    EXPECT_EQ(Mix(), c.status) << c.what << ": " << output_;
    EXPECT_NE(output_.find(c.message), std::string::npos) << c.what << ": " << output_;
    if (c.status == 0) {
      ExpectRms(Out(), c.rms, c.what);
    } else {
      EXPECT_FALSE(FileExists("out.wav")) << c.what;
    }
    std::remove(c.file);
  }
}

// A FLAC file whose header gives no length (total samples 0), as an
// encoder writing to a pipe leaves it, is a whole file: it is mixed to its
// end, the same samples as with its length given, and said so; never
// refused as cut off.
TEST_F(DamagedInputTest, FlacWhoseHeaderGivesNoLengthIsMixedToItsEnd) {
  WriteWav("t.flac", 1, Noise(3 * kRate + 17, 0.5f), kRate, SF_FORMAT_FLAC | SF_FORMAT_PCM_16);
  WriteProject("1 t.flac +\nend\n");
  ASSERT_EQ(Mix(), 0) << output_;
  const std::string whole = FileBytes("out.wav");
  const Wav all = Out();
  // STREAMINFO: 20 bits rate, 3 channels, 5 bits per sample, 36 total samples
  std::string b = FileBytes("t.flac");
  ASSERT_EQ(b.substr(0, 4), "fLaC");
  uint64_t v = 0;
  for (int k = 0; k < 8; ++k) v = v << 8 | static_cast<unsigned char>(b[18 + k]);
  v &= ~((1ull << 36) - 1);
  for (int k = 7; k >= 0; --k, v >>= 8) b[18 + k] = static_cast<char>(v & 0xff);
  WriteFileText("t.flac", b);
  ASSERT_EQ(Mix(), 0) << output_;
  EXPECT_NE(output_.find("sonbus: warning: track 1 \"t.flac\"'s header gives no length (its total "
                         "of samples is 0, as a FLAC file written to a pipe leaves it); mixed to "
                         "the end of the file, 3.002 s"),
            std::string::npos)
      << output_;
  EXPECT_EQ(FileBytes("out.wav"), whole);
  // from a later start too: the file is read from there
  XinArray[1] = 1.5f;
  WriteProject("1 t.flac +\nend\n");
  ASSERT_EQ(Mix(), 0) << output_;
  const Wav later = Out();
  ASSERT_EQ(later.info.frames, all.info.frames - kRate * 3 / 2);
  for (long long i = 0; i < later.info.frames; ++i)
    ASSERT_EQ(later.At(i), all.At(i + kRate * 3 / 2)) << i;
}

TEST_F(DamagedInputTest, BigEndianWavHeadersAreReadInTheirOwnByteOrder) {
  // RIFX: a WAV file whose numbers are big-endian. 32768 frames of 16-bit
  // mono are 0x00010000 bytes, which read the other way round are 128 frames
  enum Damage { None, DataSizeZero, CutAtHalf };
  struct Case {
    const char* what;
    Damage damage;
    const char* message;  // empty: no warning
    long long frames;     // of the mix
  } cases[] = {
      {"whole", None, "", 32768},
      {"data size 0", DataSizeZero,
       "(its data size is 0, as a recording left open leaves it); mixed to the end of the file, "
       "4.096 s",
       32768},
      {"cut", CutAtHalf, "\"t.wav\" ends after 2.048 s, before the 4.096 s its header gives",
       16384},
  };
  for (const Case& c : cases) {
    WriteWav("t.wav", 1, Constant(0.25f, 32768), kRate,
             SF_FORMAT_WAV | SF_FORMAT_PCM_16 | SF_ENDIAN_BIG);
    ASSERT_EQ(FileBytes("t.wav").substr(0, 4), "RIFX");
    if (c.damage == DataSizeZero) PatchFile("t.wav", FileBytes("t.wav").find("data") + 4, 0);
    if (c.damage == CutAtHalf) CutFile("t.wav", 32768);
    WriteProject("1 t.wav +\nend\n");
    EXPECT_EQ(Mix(), 0) << c.what << ": " << output_;
    if (*c.message)
      EXPECT_NE(output_.find(c.message), std::string::npos) << c.what << ": " << output_;
    else
      EXPECT_EQ(output_.find("warning"), std::string::npos) << c.what << ": " << output_;
    const Wav w = Out();
    ASSERT_EQ(w.info.frames, c.frames) << c.what;
    EXPECT_NEAR(w.At(c.frames - 1), 0.25, 1e-4) << c.what;
  }
}

TEST_F(DamagedInputTest, TrackWhoseHeaderGivesAnAbsurdSampleRateIsRefused) {
  // every delay line, reverb and limiter is sized by the rate: 2^31 - 1 Hz
  // in a header took gigabytes for one second of sound, and aborted where
  // memory is limited
  struct Case {
    uint32_t rate;
    bool mixed;
  } cases[] = {{768000, true}, {768001, false}, {2147483647u, false}};
  for (const Case& c : cases) {
    std::remove("out.wav");
    WriteWav("t.wav", 1, Constant(0.25f, 800), kRate, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    ASSERT_EQ(FileBytes("t.wav").substr(12, 4), "fmt ");
    PatchFile("t.wav", 24, c.rate);
    Track(1, "t.wav");
    std::string error;
    EXPECT_EQ(Render(&error), c.mixed) << c.rate << ": " << error;
    if (c.mixed) continue;
    EXPECT_EQ(error, "track 1 \"t.wav\" has a sample rate of " + std::to_string(c.rate) +
                         " Hz; tracks are mixed at rates up to 768000 Hz")
        << c.rate;
    EXPECT_FALSE(FileExists("out.wav"));
    EXPECT_EQ(HiddenFilesIn("."), 0);
  }
}

TEST_F(DamagedInputTest, ValuesNoControlCanSetAreRefusedOrHeld) {
  // 0.25 (-12 dB) through a -30 dB threshold at the held ratio 1.1
  static const double kRatioHeld = 0.25 * std::pow(10.0, -18 * (1 - 1 / 1.1) / 20);
  WriteWav("a.wav", 1, Constant(0.25f, 2 * kRate));
  Track(1, "a.wav");
  struct Case {
    const char* what;
    void (*set)();
    int status;
    const char* message;
    std::vector<double> left, right;  // RMS per second of each side
    const char* prefs_line = "";      // a line of prefs.txt written by hand
  } cases[] = {
      {"fader level",
       [] { AddPoint(1, 0, 0, 650); },
       1,
       "sonbus: faders.txt: v 1 (time index 1): fader level 650 dB is beyond the control's "
       "range (up to 12 dB); the project is not mixed",
       {},
       {}},
      {"VCA level",
       [] {
         VcaOn[0] = 1;
         VcaAsn[0][0] = 1;
         AddPoint(VcaSlot(1), 0, 0, 40);
       },
       1,
       "faders.txt: vca 1 (time index 1): fader level 40 dB is beyond",
       {},
       {}},
      {"EQ gain, boost",
       [] {
         Pband1[1][0] = 1;
         Pband1[1][1] = 500;
         Pband1[1][2] = 20000;
         Pband1[1][3] = 1;
       },
       1,
       "faders.txt: band1 1: EQ gain 20000 dB is beyond the control's range (-12 .. 12 dB)",
       {},
       {}},
      {"EQ gain, cut",
       [] {
         Plshelf[MASTER_SLOT][0] = 1;
         Plshelf[MASTER_SLOT][1] = 100;
         Plshelf[MASTER_SLOT][2] = -20000;
         Plshelf[MASTER_SLOT][3] = 1;
       },
       1,
       "faders.txt: lshelf M: EQ gain -20000 dB is beyond",
       {},
       {}},
      {"effects gain",
       [] {
         Pfxg[1][0] = 1;
         Pfxg[1][1] = 300;
       },
       1,
       "faders.txt: fxg 1: effects gain 300 dB is beyond the control's range (up to 15 dB)",
       {},
       {}},
      {"reverb send",
       [] {
         Prev[1][0] = 1;
         Prev[1][1] = 60;
       },
       1,
       "faders.txt: rev 1: reverb send level 60 dB is beyond",
       {},
       {}},
      {"reverb return",
       [] {
         Prev[1][0] = 1;
         Prev[1][1] = -6;
         Prtn[0] = 90;
       },
       1,
       "faders.txt: rtn: reverb return level 90 dB is beyond",
       {},
       {}},
      {"a fader at -inf is no error", [] { AddPoint(1, 0, 0, -1000); }, 0, "", {0, 0}, {0, 0}},
      {"pan",
       [] { Pan[1] = 650; },
       0,
       "sonbus: warning: faders.txt: p 1: pan 650 is beyond the control's range (-100 .. 100); "
       "mixed with 100",
       {0, 0},
       {0.25, 0.25}},
      {"limiter threshold",
       [] {
         Plim[1][0] = 1;
         Plim[1][1] = 650;
       },
       0,
       "warning: faders.txt: lim 1: threshold 650 dB is beyond the control's range (-18 .. 0 "
       "dB); mixed with 0 dB",
       {0.25, 0.25},
       {0.25, 0.25}},
      {"high-pass frequency",
       [] {
         Php[1][0] = 1;
         Php[1][1] = 1e30f;
       },
       0,
       "warning: faders.txt: hp 1: frequency 1e+30 Hz is beyond the control's range (60 .. "
       "600 Hz); mixed with 600 Hz",
       {0, 0},
       {0, 0}},  // a constant through a high-pass: silence after the first moments
      // the submixes' settings are checked as the channels' are
      {"submix high-pass frequency",
       [] {
         SubOn[0] = 1;
         SubAsn[0][0] = 1;
         Php[SubmixSlot(1)][0] = 1;
         Php[SubmixSlot(1)][1] = 100000;
       },
       0,
       "warning: faders.txt: hp G 1: frequency 100000 Hz is beyond the control's range (60 .. "
       "600 Hz); mixed with 600 Hz",
       {0, 0},
       {0, 0}},
      {"submix EQ gain",
       [] {
         Pband1[SubmixSlot(8)][0] = 1;
         Pband1[SubmixSlot(8)][1] = 500;
         Pband1[SubmixSlot(8)][2] = 20000;
         Pband1[SubmixSlot(8)][3] = 1;
       },
       1,
       "faders.txt: band1 G 8: EQ gain 20000 dB is beyond the control's range (-12 .. 12 dB)",
       {},
       {}},
      {"submix pan",
       [] {
         SubOn[0] = 1;
         SubAsn[0][0] = 1;
         Pan[SubmixSlot(1)] = 650;
       },
       0,
       "warning: faders.txt: p G 1: pan 650 is beyond the control's range (-100 .. 100); mixed "
       "with 100",
       {0, 0},
       {0.25, 0.25}},
      {"compressor ratio",
       [] {
         Pcomp[1][0] = 1;
         Pcomp[1][1] = -30;
         Pcomp[1][2] = 1;
         Pcomp[1][3] = 100;
         Pcomp[1][4] = 0;
       },
       0,
       "warning: faders.txt: comp 1: ratio 0 is beyond the control's range (1.1 .. 4); mixed "
       "with 1.1",
       {kRatioHeld, kRatioHeld},
       {kRatioHeld, kRatioHeld}},
      {"ramp shape",
       [] { AddPoint(1, 0, 0, 0, 1, 1e30f); },
       0,
       "warning: faders.txt: v 1 (time index 1): ramp shape 1e+30 is beyond the control's range "
       "(0.125 .. 8); mixed with 8",
       {0.25, 0.25},
       {0.25, 0.25}},
      {"pan law",
       [] {},
       0,
       "warning: prefs.txt: a value was out of range: pan -650 read as 0",
       {0.25, 0.25},
       {0.25, 0.25},
       "pan\t-650\n"},
      {"dither",
       [] { DitherBits = 650; },
       0,
       "warning: prefs.txt: a value was out of range: dither 650 read as 8",
       {0.25, 0.25},
       {0.25, 0.25}},
  };
  for (const Case& c : cases) {
    ClearInternalArrays();
    PanlawStore = 0;
    CopyToCell(MixName, "out");
    Track(1, "a.wav");
    c.set();
    WriteProject();
    if (*c.prefs_line != '\0') {
      const std::string prefs = FileBytes("prefs.txt");
      WriteFileText("prefs.txt", prefs.substr(0, prefs.rfind("end\n")) + c.prefs_line + "end\n");
    }
    EXPECT_EQ(Mix(), c.status) << c.what << ": " << output_;
    EXPECT_NE(output_.find(c.message), std::string::npos) << c.what << ": " << output_;
    if (c.status != 0) {
      EXPECT_FALSE(FileExists("out.wav")) << c.what;
      continue;
    }
    if (std::strstr(c.what, "high-pass frequency") != nullptr) {
      // the first tenth of a second carries the filter's settling; after it, silence
      const Wav w = Out();
      for (long long i = kRate / 10; i < w.info.frames; ++i) ASSERT_NEAR(w.At(i, 0), 0, 1e-3) << i;
      continue;
    }
    ExpectRms(Out(), c.left, c.what, 0);
    ExpectRms(Out(), c.right, c.what, 1);
  }
}

// The mix document of the mistyped-input table: channel 1 at 0 dB from
// 0 s, and what a row adds to its timeline.
std::string MixText(const std::string& timeline = std::string()) {
  return "Mix\n\nt\t0\t0.000\t0\nv\t1\t0.00\n" + timeline + "end\n";
}

// n time lines, one a second from 0 s, channel 1 at 0 dB on the first.
std::string ManyTimeLines(int n) {
  std::string text = "Mix\n";
  for (int i = 0; i < n; ++i) {
    text += "t\t0\t" + std::to_string(i) + ".000\t0\n";
    if (i == 0) text += "v\t1\t0.00\n";
  }
  return text + "end\n";
}

// Mistyped and damaged project text, through the program as a user runs it:
// what is not a number, not a word the setting knows, or not a whole
// document is refused naming the file and the line; what is held to a
// safer value is mixed with a warning naming the value the file holds.
TEST_F(DamagedInputTest, MistypedAndDamagedProjectTextIsRefusedNamingTheLine) {
  // a 1 kHz tone at 0.5 (its RMS 0.354 in each side of the stereo mix)
  std::vector<float> tone(2 * kRate);
  for (int i = 0; i < 2 * kRate; ++i) tone[i] = 0.5f * std::sin(2 * M_PI * 1000 * i / kRate);
  WriteWav("a.wav", 1, tone);
  const double a = 0.5 / std::sqrt(2.0);
  struct Case {
    const char* what;
    std::string faders;  // faders.txt as it stands
    const char* prefs;   // lines of prefs.txt before its end line
    const char* args;    // the command line
    int status;
    const char* message;       // words the output must hold
    std::vector<double> rms;   // per second of the written mix; empty: its loudness below
    const char* written = "";  // words of the summary of the written mix
  } cases[] = {
      // clang-format off
      {"loudness Off", MixText(), "loudness\tOff\n", "", 0, "Mixed out.wav", {a, a}},
      {"loudness OFF", MixText(), "loudness\tOFF\n", "", 0, "Mixed out.wav", {a, a}},
      {"loudness abc", MixText(), "loudness\tabc\n", "", 1,
       "sonbus: prefs.txt line 4: loudness abc is not a number; the project is not mixed", {}},
      {"loudness -1O (a letter for the 0 of -10)", MixText(), "loudness\t-1O\n", "", 1,
       "sonbus: prefs.txt line 4: loudness -1O is not a number; the project is not mixed", {}},
      {"loudness empty", MixText(), "loudness\t\n", "", 1,
       "sonbus: prefs.txt line 4: loudness (empty) is not a number", {}},
      {"ceiling abc", MixText(), "loudness\t-23\nceiling\tabc\n", "", 1,
       "sonbus: prefs.txt line 5: ceiling abc is not a number; the project is not mixed", {}},
      {"ceiling empty", MixText(), "ceiling\t\n", "", 1,
       "sonbus: prefs.txt line 4: ceiling (empty) is not a number", {}},
      {"loudness above the loudest target: held quieter", MixText(), "loudness\t-3\n", "", 0,
       "sonbus: warning: prefs.txt: a value was out of range: loudness -3 read as -5", {},
       "written -5.0 LUFS"},
      {"loudness below the quietest target: refused, as held it would be louder", MixText(),
       "loudness\t-70\n", "", 1,
       "sonbus: prefs.txt line 4: loudness -70 LUFS is out of range (at least -60 LUFS), and "
       "held there the mix would be louder than asked; the project is not mixed", {}},
      {"ceiling above 0 dBTP: held lower", MixText(), "loudness\t-23\nceiling\t3\n", "", 0,
       "warning: prefs.txt: a value was out of range: ceiling 3 read as 0", {},
       "written -23.0 LUFS"},
      {"ceiling below -20 dBTP: refused", MixText(), "loudness\t-23\nceiling\t-30\n", "", 1,
       "sonbus: prefs.txt line 5: ceiling -30 dBTP is out of range (at least -20 dBTP), and held "
       "there the mix would be louder than asked", {}},
      {"format FLAC", MixText(), "format\tFLAC\n", "-q -o out.flac", 0, "", {a, a}},
      {"format aac", MixText(), "format\taac\n", "", 1,
       "sonbus: prefs.txt line 4: format aac is none of wav, flac, float, mp3, opus; the project is not mixed",
       {}},
      {"preview On", MixText(), "pre\tOn\nstart\t0\t0.500\t0\nlength\t1.000\n", "", 0, "Mixed out.wav: 0:01.000",
       {a}},
      {"preview neither on nor off", MixText(), "pre\tyes\nstart\t0\t0.500\t0\nlength\t1.000\n", "", 1,
       "sonbus: prefs.txt line 4: pre yes is neither on nor off; the project is not mixed", {}},
      {"mono off", MixText(), "mono\toff\n", "", 1,
       "sonbus: prefs.txt line 4: mono off: \"mono\" takes no value, its line alone turns it on; "
       "the project is not mixed", {}},
      {"mono on", MixText(), "mono\ton\n", "", 0, "Mixed out.wav", {}, "mono)"},
      {"start that is text", MixText(), "pre\ton\nstart\tabc\t0.000\t0\nlength\t1.000\n", "", 1,
       "sonbus: prefs.txt line 5: start abc is not a number; the project is not mixed", {}},
      {"level that is text", MixText("v\t1\tabc\n"), "", "", 1,
       "sonbus: faders.txt line 5: v 1 abc is not a number; the project is not mixed", {}},
      {"level that is nan", MixText("v\t1\tnan\n"), "", "", 1,
       "sonbus: faders.txt line 5: v 1 nan is not a number; the project is not mixed", {}},
      {"negative ramp", MixText("t\t0\t1.000\t0\nv\t1\t-20.00\nrmp\t-1.000\n"), "", "", 0,
       "sonbus: warning: faders.txt: v 1 (time index 2): ramp -1 s is beyond the control's range "
       "(0 s or more); mixed with 0 s",
       {}},  // the same samples as a step: below
      {"empty faders.txt", "", "", "", 1,
       "sonbus: faders.txt is empty, so it is damaged or not a mix document; the project is not "
       "mixed", {}},
      {"binary faders.txt", std::string("Mix\n\x7f" "ELF\x02\x01\x01\0\0\0", 14) + "\nend\n", "",
       "", 1, "sonbus: faders.txt is not text (line 2 holds the byte 0x7F)", {}},
      {"faders.txt without its end line", "Mix\n\nt\t0\t0.000\t0\nv\t1\t-6.00\n", "", "", 1,
       "sonbus: faders.txt has no \"end\" line, so it is damaged or not a mix document", {}},
      {"512 time lines", ManyTimeLines(512), "", "", 0, "Mixed out.wav", {a, a}},
      {"513 time lines", ManyTimeLines(513), "", "", 1,
       "sonbus: faders.txt: the time line past the 512th (line 515) has no time index; its points "
       "are not read; the project is not mixed", {}},
      {"600 time lines", ManyTimeLines(600), "", "", 1,
       "faders.txt: 88 time lines past the 512th (from line 515 on) have no time index", {}},
      {"--loudness OFF", MixText(), "", "-q -o out.wav --loudness OFF", 0, "", {a, a}},
      {"--format FLAC", MixText(), "", "-q -o out.flac --format FLAC", 0, "", {a, a}},
      {"--loudness abc", MixText(), "", "-q -o out.wav --loudness abc", 2,
       "sonbus: --loudness needs LUFS from -60 to -5, or off; not \"abc\"", {}},
      {"--ceiling empty", MixText(), "", "-q -o out.wav --ceiling ''", 2,
       "sonbus: --ceiling needs dBTP from -20 to 0, not \"\"", {}},
      // clang-format on
  };
  for (const Case& c : cases) {
    WriteFileText("faders.txt", c.faders);
    WriteFileText("tracks.txt", "1 a.wav +\nend\n");
    WriteFileText("prefs.txt", std::string("pre\toff\npan\t0.0\ndither\t0\n") + c.prefs + "end\n");
    const std::string out = std::strstr(c.args, "out.flac") ? "out.flac" : "out.wav";
    std::remove("out.flac");
    EXPECT_EQ(Mix(*c.args ? c.args : "-o out.wav"), c.status) << c.what << ": " << output_;
    EXPECT_NE(output_.find(c.message), std::string::npos) << c.what << ": " << output_;
    if (c.status != 0) {
      EXPECT_FALSE(FileExists("out.wav") || FileExists("out.flac")) << c.what;
      continue;
    }
    if (c.message[0] == '\0' || std::strstr(c.message, "Mixed")) {
      EXPECT_EQ(output_.find("warning"), std::string::npos) << c.what << ": " << output_;
    }
    if (!c.rms.empty()) {
      ExpectRms(ReadWav(out), c.rms, c.what, 0);
      ExpectRms(ReadWav(out), c.rms, c.what, 1);
    } else {
      EXPECT_NE(output_.find(c.written), std::string::npos) << c.what << ": " << output_;
      EXPECT_GT(RmsPerSecond(ReadWav(out))[0], 0.01) << c.what;
    }
  }
  // a negative ramp is mixed as the step it is held to, and said so
  WriteFileText("faders.txt", MixText("t\t0\t1.000\t0\nv\t1\t-20.00\nrmp\t-1.000\n"));
  ASSERT_EQ(Mix(), 0) << output_;
  const std::string held = FileBytes("out.wav");
  WriteFileText("faders.txt", MixText("t\t0\t1.000\t0\nv\t1\t-20.00\n"));
  ASSERT_EQ(Mix(), 0) << output_;
  EXPECT_EQ(FileBytes("out.wav"), held);
  const std::vector<double> step = RmsPerSecond(ReadWav("out.wav"));
  EXPECT_NEAR(step[1], a / 10, 0.05 * a / 10);
}

// A prefs.txt that is empty, binary or cut off would lose every setting it
// lacks (a loudness target, the word length, mono) without a word: refused
// as faders.txt is. A missing one is a project of defaults.
TEST_F(DamagedInputTest, DamagedPrefsFileIsRefusedAndAMissingOneGivesTheDefaults) {
  WriteWav("a.wav", 1, Constant(0.25f, kRate));
  struct Case {
    const char* what;
    std::string prefs;  // none: no prefs.txt
    int status;
    const char* message;
  } cases[] = {
      {"missing", "none", 0, "Mixed out.wav"},
      {"only its end line", "end\n", 0, "Mixed out.wav"},
      {"a NUL byte in a text setting", std::string("device\tab\0c\nend\n", 16), 0,
       "warning: prefs.txt: the play device (line 1) held a NUL byte and was cut there"},
      {"empty", "", 1,
       "sonbus: prefs.txt is empty, so it is damaged or not a preferences file; the project is "
       "not mixed"},
      {"binary",
       std::string("\x7f"
                   "ELF\x02\x01\x01\0\nend\n",
                   11),
       1, "sonbus: prefs.txt is not text (line 1 holds the byte 0x7F), so it is damaged"},
      {"cut off", "pre\toff\nloudness\t-16\n", 1,
       "sonbus: prefs.txt has no \"end\" line, so it is damaged or not a preferences file"},
  };
  for (const Case& c : cases) {
    WriteFileText("faders.txt", "Mix\nend\n");
    WriteFileText("tracks.txt", "1 a.wav +\nend\n");
    std::remove("prefs.txt");
    if (c.prefs != "none") WriteFileText("prefs.txt", c.prefs);
    EXPECT_EQ(Mix("-o out.wav"), c.status) << c.what << ": " << output_;
    EXPECT_NE(output_.find(c.message), std::string::npos) << c.what << ": " << output_;
    if (c.status != 0)
      EXPECT_FALSE(FileExists("out.wav")) << c.what;
    else  // the default pan law of 3 dB
      ExpectRms(Out(), {0.25 / std::sqrt(2.0)}, c.what);
  }
}

// A tracks.txt cut off would be mixed without the channels it lost.
TEST_F(DamagedInputTest, TracksFileWithoutItsEndLineIsRefused) {
  WriteWav("a.wav", 1, Constant(0.25f, kRate));
  WriteWav("b.wav", 1, Constant(0.25f, kRate));
  const struct {
    const char* what;
    const char* tracks;
    int status;
    const char* message;
  } cases[] = {
      {"whole", "1 a.wav +\n2 b.wav +\nend\n", 0, "Mixed out.wav"},
      {"end line after blanks", "1 a.wav +\n2 b.wav +\n  end\n", 0, "Mixed out.wav"},
      {"cut after its first line", "1 a.wav +\n", 1,
       "sonbus: tracks.txt has no \"end\" line, so it is damaged or cut off; the project is not "
       "mixed"},
      {"empty", "", 1, "sonbus: tracks.txt has no \"end\" line"},
  };
  for (const auto& c : cases) {
    WriteFileText("faders.txt", "Mix\nend\n");
    WriteFileText("prefs.txt", "pan\t0.0\nend\n");
    WriteFileText("tracks.txt", c.tracks);
    EXPECT_EQ(Mix("-o out.wav"), c.status) << c.what << ": " << output_;
    EXPECT_NE(output_.find(c.message), std::string::npos) << c.what << ": " << output_;
    if (c.status == 0)
      ExpectRms(Out(), {0.5}, c.what);
    else
      EXPECT_FALSE(FileExists("out.wav")) << c.what;
  }
}

TEST_F(DamagedInputTest, RangesLongerThanADayAreRefusedBeforeAnythingIsWritten) {
  WriteWav("a.wav", 1, Constant(0.25f, kRate));
  struct Case {
    const char* what;
    void (*set)();
    int status;
    const char* message;
    std::vector<double> rms;
  } cases[] = {
      {"tail 2 s", [] { HeadTailArray[1] = 2; }, 0, "Mixed out.wav: 0:03.000", {0.25, 0, 0}},
      {"head 1 s", [] { HeadTailArray[0] = 1; }, 0, "Mixed out.wav: 0:02.000", {0, 0.25}},
      {"Xout far past the end", [] { XoutArray[0] = 9999; }, 0, "Mixed out.wav: 0:01.000", {0.25}},
      // Settings beyond their controls' range (a head or tail over 9999 s,
      // the longest the Preferences window takes) are refused as such, so
      // no absurd length reaches the render.
      {"tail 1e30 s",
       [] { HeadTailArray[1] = 1e30f; },
       1,
       "prefs.txt line 4: tail 1e+30 s is out of range (at most 9999 s); the project is not mixed",
       {}},
      {"head 1e30 s",
       [] { HeadTailArray[0] = 1e30f; },
       1,
       "prefs.txt line 4: head 1e+30 s is out of range (at most 9999 s); the project is not mixed",
       {}},
      {"a day and a second",
       [] { HeadTailArray[1] = 86401; },
       1,
       "prefs.txt line 4: tail 86401 s is out of range (at most 9999 s)",
       {}},
      {"preview 1e30 s long",
       [] {
         PreviewOn = 1;
         PreviewArray[3] = 1e30f;
       },
       1,
       "prefs.txt line 3: length 1e+30 s is out of range (at most 9999 s)",
       {}},
  };
  for (const Case& c : cases) {
    ClearInternalArrays();
    PanlawStore = 0;
    Track(1, "a.wav");
    c.set();
    WriteProject();
    EXPECT_EQ(Mix("-o out.wav"), c.status) << c.what << ": " << output_;
    EXPECT_NE(output_.find(c.message), std::string::npos) << c.what << ": " << output_;
    if (c.status == 0)
      ExpectRms(Out(), c.rms, c.what);
    else
      EXPECT_EQ(Listing("."), (std::set<std::string>{".", "..", "a.wav", "faders.txt", "prefs.txt",
                                                     "tracks.txt", "run.out"}))
          << c.what;
  }
}

// The render's own bound, for tables that no reader held to their
// controls' range (the engine's library used directly): a range of more
// than a day is refused before the output is even created.
TEST_F(RenderTest, RenderLongerThanADayIsRefusedWhateverSetsItsLength) {
  WriteWav("a.wav", 1, Constant(0.25f, kRate));
  struct Case {
    const char* what;
    void (*set)();
    const char* message;  // empty: the one-second mix is written
  } cases[] = {
      {"tail 1e30 s", [] { HeadTailArray[1] = 1e30f; }, "the mix would be "},
      {"head 1e30 s", [] { HeadTailArray[0] = 1e30f; }, "the mix would be "},
      {"tail of a day and a second", [] { HeadTailArray[1] = 86401; },
       "the mix would be 24.0 hours long (head 0 s, range 1 s, tail 86401 s); a mix is at most "
       "24 hours"},
      {"head and tail of half a day each", [] { HeadTailArray[0] = HeadTailArray[1] = 43200; },
       "the mix would be 24.0 hours long"},
      {"preview 1e30 s long",
       [] {
         PreviewOn = 1;
         PreviewArray[3] = 1e30f;
       },
       "the mix would be "},
      {"tail not a number", [] { HeadTailArray[1] = NAN; }, ""},
      {"tail -1e30 s", [] { HeadTailArray[1] = -1e30f; }, ""},
  };
  for (const Case& c : cases) {
    ClearInternalArrays();
    PanlawStore = 0;
    DitherBits = 0;
    CopyToCell(MixName, "out");
    Track(1, "a.wav");
    c.set();
    std::string error;
    const bool ok = Render(&error);
    if (*c.message == '\0') {
      EXPECT_TRUE(ok) << c.what << ": " << error;
      EXPECT_EQ(Out().info.frames, kRate) << c.what;
      std::remove("out.wav");
      continue;
    }
    EXPECT_FALSE(ok) << c.what;
    EXPECT_NE(error.find(c.message), std::string::npos) << c.what << ": " << error;
    EXPECT_EQ(Listing("."), (std::set<std::string>{".", "..", "a.wav"})) << c.what;
  }
}

TEST_F(DamagedInputTest, MixThatDoesNotFitTheDiskIsRefusedWithBothSizes) {
  ASSERT_EQ(::mkdir("small", 0755), 0);
  if (::geteuid() != 0 || ::mount("tmpfs", "small", "tmpfs", 0, "size=64k") != 0)
    GTEST_SKIP() << "needs a small file system of its own (root may mount one)";
  struct Unmount {
    ~Unmount() { ::umount("small"); }
  } unmount;
  WriteWav("a.wav", 1, Constant(0.25f, kRate));
  Track(1, "a.wav");
  HeadTailArray[1] = 10;  // 11 s, 24-bit stereo at 8 kHz: 528 kB
  WriteProject();
  EXPECT_EQ(Mix("-q -o small/out.wav"), 1) << output_;
  EXPECT_NE(
      output_.find("sonbus: not enough free space in small/ for the mix: it needs 528.3 kB, "),
      std::string::npos)
      << output_;
  EXPECT_NE(output_.find(" kB are free"), std::string::npos) << output_;
  EXPECT_EQ(Listing("small"), (std::set<std::string>{".", ".."}));
  // a loudness target's first pass keeps the mix's floats (704 kB) beside
  // it, checked before anything is rendered
  LoudnessOn = 1;
  WriteProject();
  EXPECT_EQ(Mix("-q -o small/out.wav"), 1) << output_;
  EXPECT_NE(output_.find("sonbus: not enough free space in small/ for the loudness target's first "
                         "pass: it needs 0.7 MB"),
            std::string::npos)
      << output_;
  EXPECT_EQ(Listing("small"), (std::set<std::string>{".", ".."}));
  LoudnessOn = 0;
  // one second fits
  HeadTailArray[1] = 0;
  WriteProject();
  EXPECT_EQ(Mix("-q -o small/out.wav"), 0) << output_;
  ExpectRms(ReadWav("small/out.wav"), {0.25}, "one second");
  ASSERT_EQ(::unlink("small/out.wav"), 0);
  // FLAC packs the 11 s into a few kB: no guess from the samples' size
  // refuses it, and a FLAC file that does not fit fails while it is written
  OutputFormat = FORMAT_FLAC;
  HeadTailArray[1] = 10;
  WriteProject();
  EXPECT_EQ(Mix("-q -o small/out.flac"), 0) << output_;
  EXPECT_EQ(ReadWav("small/out.flac").info.frames, 11 * kRate);
  ASSERT_EQ(::unlink("small/out.flac"), 0);
  WriteWav("a.wav", 1, Noise(3 * kRate, 0.5f));
  EXPECT_EQ(Mix("-q -o small/out.flac"), 1) << output_;
  EXPECT_NE(output_.find("sonbus: cannot write small/out.flac: No space left on device"),
            std::string::npos)
      << output_;
  EXPECT_EQ(Listing("small"), (std::set<std::string>{".", ".."}));
}

TEST_F(DamagedInputTest, SummaryOfShortAndMinuteLongMixes) {
  struct Case {
    int frames;
    const char* shown;
    bool measured;
  } cases[] = {
      {479997, "Mixed out.wav: 1:00.000 (8000 Hz", true},
      {kRate * 3 / 10, "loudness not measurable (under 0.4 s there is no gated block)", false},
      {kRate * 4 / 10 - 1, "loudness not measurable (under 0.4 s there is no gated block)", false},
      {kRate * 4 / 10, "LUFS", true},
  };
  for (const Case& c : cases) {
    std::vector<float> tone(c.frames);
    for (int i = 0; i < c.frames; ++i) tone[i] = 0.5f * std::sin(2 * M_PI * 1000 * i / kRate);
    WriteWav("tone.wav", 1, tone);
    Track(1, "tone.wav");
    ASSERT_TRUE(Render()) << c.frames;
    const std::string line = SummaryLine(summary_);
    EXPECT_NE(line.find(c.shown), std::string::npos) << line;
    EXPECT_EQ(line.find("-inf LUFS"), std::string::npos) << line;
    EXPECT_EQ(std::isfinite(summary_.lufs), c.measured) << line;
    EXPECT_EQ(Out().info.frames, c.frames);
  }
}

// Runs the program with its standard output or error (fd) a pipe whose
// reader has gone; its exit status, or 128 + the signal that ended it.
int RunIntoClosedPipe(const std::vector<std::string>& args, int fd) {
  int p[2];
  if (::pipe(p) != 0) return -1;
  ::close(p[0]);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(p[1], fd);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(SONBUS_BINARY));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    // as a shell leaves it: SIGPIPE at its default action
    ::signal(SIGPIPE, SIG_DFL);
    ::execv(SONBUS_BINARY, argv.data());
    ::_exit(127);
  }
  ::close(p[1]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Runs the program with its standard output or error (fd) on /dev/full,
// where every write fails with "No space left on device"; its exit status
// and what it wrote to standard error (when that is not the full one).
int RunIntoFullDevice(const std::vector<std::string>& args, int fd, std::string& errors) {
  char name[] = "/tmp/sonbus-full-XXXXXX";
  const int err = ::mkstemp(name);
  if (err < 0) return -1;
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int full = ::open("/dev/full", O_WRONLY);
    if (full < 0) ::_exit(126);
    ::dup2(err, STDERR_FILENO);
    ::dup2(full, fd);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(SONBUS_BINARY));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(SONBUS_BINARY, argv.data());
    ::_exit(127);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  ::close(err);
  errors = FileBytes(name);
  ::unlink(name);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Help and version that never reached their reader are a failure, said on
// standard error; a usage error keeps its status when its message cannot
// be written either.
TEST(FullDevice, HelpAndVersionFailWhenTheirTextIsNotWritten) {
  struct Case {
    std::vector<std::string> args;
    int fd;
    int status;
    const char* says;
  } cases[] = {
      {{"--help"}, STDOUT_FILENO, 1, "sonbus: cannot write to standard output: No space left"},
      {{"--version"}, STDOUT_FILENO, 1, "sonbus: cannot write to standard output: No space left"},
      {{"-V"}, STDOUT_FILENO, 1, "sonbus: cannot write to standard output: No space left"},
      {{"--no-such-option"}, STDERR_FILENO, 2, ""},
  };
  for (const Case& c : cases) {
    std::string errors;
    EXPECT_EQ(RunIntoFullDevice(c.args, c.fd, errors), c.status) << c.args[0];
    EXPECT_NE(errors.find(c.says), std::string::npos) << c.args[0] << ": " << errors;
  }
}

TEST(ClosedPipe, HelpAndUsageErrorsKeepTheirExitStatus) {
  struct Case {
    std::vector<std::string> args;
    int fd;
    int status;
  } cases[] = {
      {{"--help"}, STDOUT_FILENO, 0},
      {{"--version"}, STDOUT_FILENO, 0},
      {{"--no-such-option"}, STDERR_FILENO, 2},
      {{"-j", "0"}, STDERR_FILENO, 2},
      {{"stray"}, STDERR_FILENO, 2},
  };
  for (const Case& c : cases) EXPECT_EQ(RunIntoClosedPipe(c.args, c.fd), c.status) << c.args[0];
}

TEST_F(DamagedInputTest, ReplacedMixKeepsModeAndOwnerAndReadOnlyNeedsForce) {
  WriteWav("a.wav", 1, Constant(0.25f, kRate));
  Track(1, "a.wav");
  WriteProject();
  struct stat st;
  // permission bits
  WriteFileText("out.wav", "old");
  ASSERT_EQ(::chmod("out.wav", 0640), 0);
  EXPECT_EQ(RunEngine("-q -o out.wav", output_), 0) << output_;
  ASSERT_EQ(::stat("out.wav", &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  ExpectRms(Out(), {0.25}, "replaced");
  // owner and group, where the program may set them
  if (::geteuid() == 0) {
    ASSERT_EQ(::chown("out.wav", 65534, 65534), 0);
    EXPECT_EQ(RunEngine("-q -o out.wav", output_), 0) << output_;
    ASSERT_EQ(::stat("out.wav", &st), 0);
    EXPECT_EQ(st.st_uid, 65534u);
    EXPECT_EQ(st.st_gid, 65534u);
  }
  // a file its owner made read-only stays, unless forced
  WriteFileText("out.wav", "old");
  ASSERT_EQ(::chmod("out.wav", 0444), 0);
  EXPECT_EQ(RunEngine("-q -o out.wav", output_), 1) << output_;
  EXPECT_NE(output_.find("sonbus: the output out.wav is read-only; give --force to replace it"),
            std::string::npos)
      << output_;
  EXPECT_EQ(FileBytes("out.wav"), "old");
  EXPECT_EQ(HiddenFilesIn("."), 0);
  EXPECT_EQ(RunEngine("-q --force -o out.wav", output_), 0) << output_;
  ExpectRms(Out(), {0.25}, "forced");
  ASSERT_EQ(::stat("out.wav", &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0444u);
  // a new mix: the usual bits under the umask
  std::remove("out.wav");
  const mode_t mask = ::umask(022);
  EXPECT_EQ(RunEngine("-q -o out.wav", output_), 0) << output_;
  ::umask(mask);
  ASSERT_EQ(::stat("out.wav", &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0644u);
}

TEST_F(RenderTest, SilentVcaSilencesItsChannelsWhateverTheirFaders) {
  WriteWav("a.wav", 1, Constant(0.25f, kRate));
  Track(1, "a.wav");
  VcaOn[0] = VcaOn[1] = 1;
  struct Case {
    const char* what;
    float channel, vca1, vca2;
    double out;
  } cases[] = {
      {"VCA at -144 dB, channel at +12 dB", 12, -144, 0, 0},
      {"VCA below -144 dB", 0, -300, 0, 0},
      {"channel at -144 dB, VCA at +12 dB", -144, 12, 0, 0},
      {"one of two VCAs at -144 dB", 0, 12, -144, 0},
      {"VCA at -20 dB", 0, -20, 0, 0.025},
      {"two VCAs add", 12, -20, -12, 0.25 * std::pow(10.0, -20 / 20.0)},
  };
  for (const Case& c : cases) {
    VcaAsn[0][0] = VcaAsn[0][1] = 1;
    Point(1, 0, 0, c.channel);
    Point(VcaSlot(1), 0, 0, c.vca1);
    Point(VcaSlot(2), 0, 0, c.vca2);
    ASSERT_TRUE(Render()) << c.what;
    const Wav w = Out();
    for (long long i = 0; i < w.info.frames; ++i)
      ASSERT_NEAR(w.At(i, 0), c.out, 1e-5) << c.what << ", frame " << i;
  }
}

TEST_F(RenderTest, StepStartsAtItsTimeAndItsSmoothingNeverBefore) {
  WriteWav("a.wav", 1, Constant(0.25f, kRate));
  Track(1, "a.wav");
  struct Case {
    const char* what;
    double at;        // seconds
    long long frame;  // first frame at the new level's time
    float from, to;   // dB
    bool vca;         // the step on a VCA of the channel
  } cases[] = {
      {"down, on a block boundary", 0.5, 4000, 0, -20, false},
      {"down, inside a block", 0.4321, 3457, 0, -20, false},
      {"up, inside a control step", 0.2507, 2006, -20, 0, false},
      {"to silence", 0.30005, 2401, 0, -144, false},
      {"on a VCA", 0.4321, 3457, 0, -20, true},
  };
  for (const Case& c : cases) {
    ClearInternalArrays();
    PanlawStore = 0;
    CopyToCell(MixName, "out");
    Track(1, "a.wav");
    int slot = 1;
    if (c.vca) {
      VcaOn[0] = 1;
      VcaAsn[0][0] = 1;
      slot = VcaSlot(1);
    }
    Point(slot, 0, 0, c.from);
    Point(slot, 1, c.at, c.to);
    ASSERT_TRUE(Render()) << c.what;
    const Wav w = Out();
    const double before = 0.25 * std::pow(10.0, c.from / 20);
    const double after = c.to <= -144 ? 0 : 0.25 * std::pow(10.0, c.to / 20);
    for (long long i = 0; i < c.frame; ++i)
      ASSERT_NEAR(w.At(i, 0), before, 1e-6) << c.what << ": frame " << i << " is before the step";
    // the smoothing runs over at most one control step from the step on
    const long long settled = c.frame + automation::FaderGain::CONTROL_STEP;
    EXPECT_GT(std::fabs(w.At(c.frame + 1, 0) - before), 1e-4) << c.what << ": moving at once";
    for (long long i = settled; i < w.info.frames; ++i)
      ASSERT_NEAR(w.At(i, 0), after, 1e-6) << c.what << ": frame " << i;
  }
}

TEST(DamagedSamples, BeyondPlusSixtyDbfsOrNotFiniteAreReplaced) {
  struct Case {
    float x;
    bool replaced;
  } cases[] = {
      {0.5f, false},    {-1.0f, false},    {999.0f, false}, {1000.0f, false},
      {1001.0f, true},  {-1e34f, true},    {3e38f, true},   {NAN, true},
      {INFINITY, true}, {-INFINITY, true}, {1e-38f, false},
  };
  for (const Case& c : cases) {
    std::vector<float> x(37, 0.25f);
    x[29] = c.x;
    EXPECT_EQ(ZeroDamaged(x.data(), 37, TRACK_SAMPLE_BOUND), c.replaced ? 1 : 0) << c.x;
    EXPECT_EQ(x[29], c.replaced ? 0.0f : c.x) << c.x;
    EXPECT_EQ(x[28], 0.25f);
  }
}

// RMS per second of a mix of the tone with reverb send level `send` (dB;
// none when 0) and a two-second tail.
class FloatTrackTest : public DamagedInputTest {
 protected:
  void Setup(const char* file, float send) {
    ClearInternalArrays();
    PanlawStore = 0;
    DitherBits = 0;
    CopyToCell(MixName, "out");
    Track(1, file);
    HeadTailArray[1] = 2;
    if (send != 0) {
      Prev[1][0] = 1;
      Prev[1][1] = send;
    }
  }
};

TEST_F(FloatTrackTest, DamagedSamplesAreReplacedBeforeAnyStageHearsThem) {
  std::vector<float> tone(2 * kRate);
  for (int i = 0; i < 2 * kRate; ++i)
    tone[i] = 0.25f * static_cast<float>(std::sin(2 * M_PI * 440 * i / kRate));
  WriteWav("clean.wav", 1, tone);
  struct Case {
    const char* what;
    float value;
    int count;  // damaged samples, spread over the first second
  } damages[] = {
      {"16 samples up to 1e34", 1e34f, 16},
      {"one sample of 3e38", 3e38f, 1},
      {"a span of 200 NaN", NAN, 200},
  };
  for (const Case& d : damages)
    for (float send : {0.0f, -6.0f}) {
      const std::string what = std::string(d.what) + (send != 0 ? ", reverb send" : "");
      // the clean track's mix is the measure
      Setup("clean.wav", send);
      WriteProject();
      ASSERT_EQ(Mix(), 0) << what << ": " << output_;
      const std::vector<double> clean = RmsPerSecond(Out());
      std::vector<float> bad = tone;
      for (int k = 0; k < d.count; ++k) {
        const int at = std::isnan(d.value) ? 3000 + k : 500 + k * 397;
        bad[at] = std::isnan(d.value) ? d.value : d.value * (k % 2 ? -1.0f : 1.0f) / (1 + k);
      }
      WriteWav("bad.wav", 1, bad);
      Setup("bad.wav", send);
      WriteProject();
      EXPECT_EQ(Mix(), 0) << what << ": " << output_;
      EXPECT_NE(output_.find("warning: track 1 \"bad.wav\": " + std::to_string(d.count) +
                             " samples that are not numbers (NaN), infinite or beyond +60 dBFS "
                             "were replaced by 0"),
                std::string::npos)
          << what << ": " << output_;
      EXPECT_NE(output_.find(std::to_string(d.count) + " damaged samples replaced by 0"),
                std::string::npos)
          << what << ": " << output_;
      // every second as loud as the clean mix's, within what the gaps take
      const std::vector<double> got = RmsPerSecond(Out());
      ASSERT_EQ(got.size(), clean.size()) << what;
      for (std::size_t s = 0; s < got.size(); ++s)
        EXPECT_NEAR(got[s], clean[s], 0.02 * clean[s] + 1e-4) << what << ", second " << s;
    }
}

TEST_F(RenderTest, StageThatOverflowsIsResetNamedAndFailsTheMix) {
  WriteWav("a.wav", 1, Constant(0.25f, 2 * kRate));
  WriteWav("b.wav", 1, Constant(0.125f, 2 * kRate));
  struct Case {
    const char* what;
    void (*set)();
    const char* message;
  } cases[] = {
      {"EQ gain of a channel",
       [] {
         Pband1[2][0] = 1;
         Pband1[2][1] = 500;
         Pband1[2][2] = 20000;
         Pband1[2][3] = 1;
       },
       "channel 2: EQ band 1 overflowed (its output was not finite"},
      {"EQ boost of the master",
       [] {
         Phshelf[MASTER_SLOT][0] = 1;
         Phshelf[MASTER_SLOT][1] = 3000;
         Phshelf[MASTER_SLOT][2] = 20000;
         Phshelf[MASTER_SLOT][3] = 1;
       },
       "master: EQ high shelf overflowed"},
      {"effects gain of a submix",
       [] {
         SubOn[0] = 1;
         SubAsn[0][0] = 1;
         Pfxg[SubmixSlot(1)][0] = 1;
         Pfxg[SubmixSlot(1)][1] = 1e30f;
       },
       "submix 1: Effects Gain overflowed"},
      {"fader level",
       [] {
         IndexActiveArray[0] = 1;
         ChanActive[TimelineCell(1, 0)] = 1;
         Volume[TimelineCell(1, 0)] = 800;
       },
       "channel 1: fader overflowed"},
      {"reverb send",
       [] {
         Prev[1][0] = 1;
         Prev[1][1] = 800;
       },
       "master: reverb overflowed"},
  };
  for (const Case& c : cases) {
    ClearInternalArrays();
    PanlawStore = 0;
    DitherBits = 0;
    CopyToCell(MixName, "out");
    Track(1, "a.wav");
    Track(2, "b.wav");
    c.set();
    std::remove("out.wav");
    std::string error;
    EXPECT_FALSE(Render(&error)) << c.what;
    EXPECT_EQ(error.rfind(c.message, 0), 0u) << c.what << ": " << error;
    EXPECT_NE(error.find("the mix is not written"), std::string::npos) << error;
    EXPECT_FALSE(FileExists("out.wav")) << c.what;
    EXPECT_EQ(Listing("."), (std::set<std::string>{".", "..", "a.wav", "b.wav"})) << c.what;
  }
}

TEST_F(RenderTest, ClippingIsCountedBeforeTheDither) {
  struct Case {
    const char* what;
    float value;
    bool limiter;
    int dither;
    long long clipped;
  } cases[] = {
      {"limiter at 0 dBFS, dither 1", 1.5f, true, 1, 0},
      {"limiter at 0 dBFS, dither 8", 1.5f, true, 8, 0},
      {"full scale, dither 2", 1.0f, false, 2, 0},
      {"beyond full scale, dither 2", 1.5f, false, 2, 2000},
      {"beyond full scale below, dither 2", -1.5f, false, 2, 2000},
  };
  for (const Case& c : cases) {
    WriteWav("a.wav", 1, Constant(c.value, 1000));
    Track(1, "a.wav");
    Plim[MASTER_SLOT][0] = c.limiter ? 1 : 0;
    Plim[MASTER_SLOT][1] = 0;
    DitherBits = c.dither;
    OutbitsStore = 16;
    ASSERT_TRUE(Render()) << c.what;
    EXPECT_EQ(summary_.clipped, c.clipped) << c.what;
    // the written file holds the full-scale mix
    EXPECT_GT(RmsPerSecond(Out())[0], 0.99) << c.what;
  }
}

}  // namespace
}  // namespace sonbus
