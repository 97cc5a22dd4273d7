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

#include "checks.h"
#include "document/document.h"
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
      {"16-bit WAV, data size 0", "t.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, DataSizeZero, 0,
       "warning: track 1 \"t.wav\"'s header gives no length (its data size is 0, as a recording "
       "left open leaves it); mixed to the end of the file, 2.000 s",
       {0.25, 0.25}},
      {"float WAV, data size 0", "t.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, DataSizeZero, 0,
       "its data size is 0", {0.25, 0.25}},
      {"24-bit WAV, data size 0xFFFFFFFF", "t.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_24, DataSizeOpen,
       0, "its data size is 0xFFFFFFFF, as a recording left open leaves it); mixed to the end",
       {0.25, 0.25}},
      {"cut WAV", "t.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, CutAtHalf, 0,
       "warning: track 1 \"t.wav\" ends after 1.000 s, before the 2.000 s its header gives",
       {0.25}},
      {"cut AIFF", "t.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_16, CutAtHalf, 0,
       "warning: track 1 \"t.aiff\" ends after 1.000 s, before the 2.000 s its header gives",
       {0.25}},
      {"cut float AIFF", "t.aiff", SF_FORMAT_AIFF | SF_FORMAT_FLOAT, CutAtHalf, 0,
       "\"t.aiff\" ends after 1.000 s, before the 2.000 s", {0.25}},
      {"cut FLAC", "t.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, CutAtHalf, 1,
       "sonbus: cannot read track 1 \"t.flac\": the FLAC file is damaged or cut off", {}},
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
  } cases[] = {
      {"fader level", [] { AddPoint(1, 0, 0, 650); }, 1,
       "sonbus: faders.txt: v 1 (time index 1): fader level 650 dB is beyond the control's "
       "range (up to 12 dB); the project is not mixed", {}, {}},
      {"VCA level",
       [] {
         VcaOn[0] = 1;
         VcaAsn[0][0] = 1;
         AddPoint(VcaSlot(1), 0, 0, 40);
       },
       1, "faders.txt: vca 1 (time index 1): fader level 40 dB is beyond", {}, {}},
      {"EQ gain, boost",
       [] {
         Pband1[1][0] = 1;
         Pband1[1][1] = 500;
         Pband1[1][2] = 20000;
         Pband1[1][3] = 1;
       },
       1, "faders.txt: band1 1: EQ gain 20000 dB is beyond the control's range (-12 .. 12 dB)",
       {}, {}},
      {"EQ gain, cut",
       [] {
         Plshelf[MASTER_SLOT][0] = 1;
         Plshelf[MASTER_SLOT][1] = 100;
         Plshelf[MASTER_SLOT][2] = -20000;
         Plshelf[MASTER_SLOT][3] = 1;
       },
       1, "faders.txt: lshelf M: EQ gain -20000 dB is beyond", {}, {}},
      {"effects gain",
       [] {
         Pfxg[1][0] = 1;
         Pfxg[1][1] = 300;
       },
       1, "faders.txt: fxg 1: effects gain 300 dB is beyond the control's range (up to 15 dB)",
       {}, {}},
      {"reverb send",
       [] {
         Prev[1][0] = 1;
         Prev[1][1] = 60;
       },
       1, "faders.txt: rev 1: reverb send level 60 dB is beyond", {}, {}},
      {"reverb return",
       [] {
         Prev[1][0] = 1;
         Prev[1][1] = -6;
         Prtn[0] = 90;
       },
       1, "faders.txt: rtn: reverb return level 90 dB is beyond", {}, {}},
      {"a fader at -inf is no error", [] { AddPoint(1, 0, 0, -1000); }, 0, "", {0, 0}, {0, 0}},
      {"pan", [] { Pan[1] = 650; }, 0,
       "sonbus: warning: faders.txt: p 1: pan 650 is beyond the control's range (-100 .. 100); "
       "mixed with 100",
       {0, 0}, {0.25, 0.25}},
      {"limiter threshold",
       [] {
         Plim[1][0] = 1;
         Plim[1][1] = 650;
       },
       0, "warning: faders.txt: lim 1: threshold 650 dB is beyond the control's range (-18 .. 0 "
          "dB); mixed with 0 dB",
       {0.25, 0.25}, {0.25, 0.25}},
      {"high-pass frequency",
       [] {
         Php[1][0] = 1;
         Php[1][1] = 1e30f;
       },
       0, "warning: faders.txt: hp 1: frequency 1e+30 Hz is beyond the control's range (60 .. "
          "600 Hz); mixed with 600 Hz",
       {0, 0}, {0, 0}},  // a constant through a high-pass: silence after the first moments
      {"compressor ratio",
       [] {
         Pcomp[1][0] = 1;
         Pcomp[1][1] = -30;
         Pcomp[1][2] = 1;
         Pcomp[1][3] = 100;
         Pcomp[1][4] = 0;
       },
       0, "warning: faders.txt: comp 1: ratio 0 is beyond the control's range (1.1 .. 4); mixed "
          "with 1.1",
       {kRatioHeld, kRatioHeld}, {kRatioHeld, kRatioHeld}},
      {"ramp shape", [] { AddPoint(1, 0, 0, 0, 1, 1e30f); }, 0,
       "warning: faders.txt: v 1 (time index 1): ramp shape 1e+30 is beyond the control's range "
       "(0.125 .. 8); mixed with 8",
       {0.25, 0.25}, {0.25, 0.25}},
      {"pan law", [] { PanlawStore = -650; }, 0,
       "warning: prefs.txt: pan: pan law -650 dB is beyond the control's range (0 .. 6 dB); "
       "mixed with 0 dB",
       {0.25, 0.25}, {0.25, 0.25}},
  };
  for (const Case& c : cases) {
    ClearInternalArrays();
    PanlawStore = 0;
    CopyToCell(MixName, "out");
    Track(1, "a.wav");
    c.set();
    WriteProject();
    EXPECT_EQ(Mix(), c.status) << c.what << ": " << output_;
    EXPECT_NE(output_.find(c.message), std::string::npos) << c.what << ": " << output_;
    if (c.status != 0) {
      EXPECT_FALSE(FileExists("out.wav")) << c.what;
      continue;
    }
    if (std::string(c.what) == "high-pass frequency") {
      // the first tenth of a second carries the filter's settling; after it, silence
      const Wav w = Out();
      for (long long i = kRate / 10; i < w.info.frames; ++i) ASSERT_NEAR(w.At(i, 0), 0, 1e-3) << i;
      continue;
    }
    ExpectRms(Out(), c.left, c.what, 0);
    ExpectRms(Out(), c.right, c.what, 1);
  }
}

}  // namespace
}  // namespace sonbus
