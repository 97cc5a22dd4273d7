// Playing the mix on an audio device, tested without a sound card: ALSA's
// "file" plugin over its "null" device, configured by an ALSA configuration
// of the test's own, captures what the engine plays as raw samples.
#include "playback/playback.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>

#include "document/document.h"
#include "dsp/dsp.h"
#include "playback/play_mix.h"
#include "render_fixture.h"
#include "settings/settings.h"

namespace sonbus {
namespace {

class PlaybackTest : public RenderTest {
 protected:
  void SetUp() override {
    RenderTest::SetUp();
    // Only this configuration: "default" and "second" capture into files,
    // every other name is unknown.
    WriteFileText("asoundrc", "pcm.!default { type file slave.pcm \"sink\" file \"" + dir_ +
                                  "/capture.raw\" format \"raw\" }\n"
                                  "pcm.second { type file slave.pcm \"sink\" file \"" +
                                  dir_ +
                                  "/second.raw\" format \"raw\" }\n"
                                  "pcm.sink { type null }\n");
    ::setenv("ALSA_CONFIG_PATH", (dir_ + "/asoundrc").c_str(), 1);
  }
  void TearDown() override {
    ::unsetenv("ALSA_CONFIG_PATH");
    RenderTest::TearDown();
  }
  // The project in the tables, stored as the editor stores it.
  void Store() {
    WriteFileText("faders.txt", ComposeMixDocument(""));
    WriteFileText("tracks.txt", ComposeTracksText());
    WriteFileText("prefs.txt", ComposePreferencesText(""));
  }
  // A stereo track of `seconds` of noise at -16 dBFS peak, in bursts that
  // start and stop (the compressors and limiters act and let go).
  void NoiseTrack(int c, const std::string& name, double seconds) {
    std::vector<float> noise(2 * static_cast<std::size_t>(seconds * kRate));
    Random r(5);
    for (std::size_t i = 0; i < noise.size(); ++i)
      noise[i] = (i / kRate) % 3 == 2 ? 0.0f : static_cast<float>(r.Next() - 0.5) * 0.3f;
    WriteWav(name, 2, noise);
    Track(c, name);
  }
  // A mono track of `seconds`, a 440 Hz tone at -6 dBFS.
  void ToneTrack(int c, const std::string& name, double seconds) {
    std::vector<float> tone(static_cast<std::size_t>(seconds * kRate));
    for (std::size_t i = 0; i < tone.size(); ++i)
      tone[i] = 0.5f * static_cast<float>(std::sin(2 * M_PI * 440.0 * i / kRate));
    WriteWav(name, 1, tone);
    Track(c, name);
  }
};

// The samples of a rendered mix file as the device took them: 16-bit
// words for a 16-bit mix, 32-bit words (the 24 bits at the top) for a
// 24-bit one.
std::string AsCaptured(const std::string& wav) {
  SF_INFO info{};
  SNDFILE* f = sf_open(wav.c_str(), SFM_READ, &info);
  if (!f) return "no file " + wav;
  std::vector<int> ints(static_cast<std::size_t>(info.frames) * info.channels);
  sf_readf_int(f, ints.data(), info.frames);
  const bool words16 = (info.format & SF_FORMAT_SUBMASK) == SF_FORMAT_PCM_16;
  sf_close(f);
  std::string bytes;
  for (int v : ints) {
    if (words16) {
      const std::int16_t s = static_cast<std::int16_t>(v >> 16);
      bytes.append(reinterpret_cast<const char*>(&s), 2);
    } else {
      bytes.append(reinterpret_cast<const char*>(&v), 4);
    }
  }
  return bytes;
}

// Where two captures first differ ("" when they are the same), without
// printing the samples themselves.
std::string FirstDifference(const std::string& got, const std::string& want) {
  if (got == want) return "";
  std::size_t i = 0;
  while (i < got.size() && i < want.size() && got[i] == want[i]) ++i;
  return "sizes " + std::to_string(got.size()) + " and " + std::to_string(want.size()) +
         ", first difference at byte " + std::to_string(i);
}

std::vector<double> Positions(const std::string& output) {
  std::vector<double> t;
  std::istringstream in(output);
  std::string line;
  while (std::getline(in, line))
    if (line.compare(0, 10, "position: ") == 0) t.push_back(std::atof(line.c_str() + 10));
  return t;
}

void Effect(float (&row)[EFFECT_ROW], float a, float b = 0, float c = 0, float d = 0) {
  row[0] = 1;
  row[1] = a;
  row[2] = b;
  row[3] = c;
  row[4] = d;
}

// Every effect of a strip on `slot`.
void EveryEffectOn(int slot) {
  Effect(Php[slot], 90);
  Effect(Plshelf[slot], 150, 4, 0.8f);
  Effect(Pband1[slot], 900, -6, 2);
  Effect(Pband2[slot], 2500, 5, 1);
  Effect(Phshelf[slot], 3000, -3, 0.7f);
  Effect(Pcomp[slot], -24, 5, 80, 4);
  Effect(Prms[slot], -28, 10, 120, 3);
  Effect(Pnlc[slot], -20, 40, 5);
  Effect(Plim[slot], -9);
  Effect(Pfxg[slot], 4);
}

// Every effect on channel 1 (a mono tone), on the submix it feeds and on
// the master; channel 2 (stereo noise) goes straight to the master; both
// reverbs, fed by both channels and the submix, with the filters of the
// room's return; dither.
void EveryEffect() {
  for (int slot : {1, SubmixSlot(1), MASTER_SLOT}) EveryEffectOn(slot);
  SubAsn[0][0] = 1;
  Effect(Prev[2], -6);
  Effect(Ptrev[2], -4);
  Effect(Prev[SubmixSlot(1)], -10);
  Effect(Ptrev[SubmixSlot(1)], -8);
  Prtn[0] = -2;
  Prtn[1] = 200;
  Ptrtn[0] = -5;
  Ptrtn[1] = 80;
  Ptrtn[2] = 5;
  Prhp[0] = Prlp[0] = 1;
  Prhp[1] = 180;
  Prlp[1] = 3000;
  DitherBits = 2;
}

// The same, the mix ending while the reverbs still ring: a tail, a head
// (which playback leaves out) and a range that starts late.
void EveryEffectWithATail() {
  EveryEffect();
  XinArray[1] = 0.3f;
  HeadTailArray[0] = 0.2f;
  HeadTailArray[1] = 1.2f;
}

// Playback from a position gives the file's samples from that frame on,
// whatever the effects remember of what came before it: the render runs
// up to the position unheard.
TEST_F(PlaybackTest, PlaysExactlyWhatTheRenderWritesFromAnyStart) {
  struct Case {
    const char* what;
    int bits;
    bool mono;
    void (*setup)();
    double seconds;     // the tracks' length
    double from;        // below 0: no --from
    const char* ended;  // the clock time the playback ends at
    bool heard;         // whether anything but silence is heard from there
  } cases[] = {
      {"24-bit stereo from the start", 24, false, [] {}, 1.5, -1, "0:01.500", true},
      {"16-bit mono, dithered, from inside the ramp", 16, true, [] { DitherBits = 2; }, 1.5, 0.8,
       "0:01.500", true},
      // the shaping filter's state is the file's: run over the head (which
      // playback does not play) and over the frames before the start
      {"16-bit, noise-shaped, after a head", 16, false,
       [] {
         DitherShape = DITHER_SHAPED;
         HeadTailArray[0] = 0.3f;
       },
       1.5, -1, "0:01.500", true},
      {"16-bit, noise-shaped, from just after the start", 16, false,
       [] { DitherShape = DITHER_SHAPED; }, 1.5, 0.01, "0:01.500", true},
      {"every effect, both reverbs, dither, from mid-song", 24, false, EveryEffect, 2.0, 1.37,
       "0:02.000", true},
      {"from inside the tail: the rest of it", 24, false, [] { HeadTailArray[1] = 1.0f; }, 1.5, 2.0,
       "0:02.500", false},
      {"inside the tail, where the reverbs ring", 16, false, EveryEffectWithATail, 1.0, 1.6,
       "0:02.200", true},
      {"past a minute", 16, false, [] {}, 61, 60.5, "1:01.000", true},
      // converted from their first frame whatever the start
      {"tracks converted to the mix's rate, from mid-song", 24, false, [] { MixRate = 11025; }, 2.0,
       1.37, "0:02.000", true},
      {"past a minute, every effect", 24, false, EveryEffect, 61.5, 61.0, "1:01.500", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ClearInternalArrays();
    PanlawStore = 3;
    CopyToCell(MixName, "out");
    ToneTrack(1, "tone.wav", c.seconds);
    NoiseTrack(2, "noise.wav", c.seconds);
    OutbitsStore = c.bits;
    monoOn = c.mono ? 1 : 0;
    Pan[1] = 30;
    Point(1, 0, 0.0, 0);
    Point(1, 1, 0.5, -20, 0.6, 2);  // ramps down from 0.5 s to 1.1 s
    c.setup();
    Store();
    std::remove("capture.raw");
    std::string out;
    const std::string from =
        c.from >= 0 ? " --from " + std::to_string(c.from).substr(0, 6) : std::string();
    const auto played_from = std::chrono::steady_clock::now();
    ASSERT_EQ(RunEngine("--play" + from, out), 0) << out;
    const std::chrono::duration<double> playing = std::chrono::steady_clock::now() - played_from;

    // the file of the same stored project, from the frame played first on
    std::string rendered;
    ASSERT_EQ(RunEngine("-q", rendered), 0) << rendered;
    const double xin = XinArray[0] * 60.0 + XinArray[1] + XinArray[2] / 1000.0;
    const int rate = MixRate != 0 ? MixRate : kRate;  // the mix's
    const long long start = std::llround(xin * rate);
    const long long first = c.from >= 0 ? std::llround(c.from * rate) : start;
    const long long head = std::llround(HeadTailArray[0] * rate);
    const std::size_t frame_bytes = (c.bits == 16 ? 2 : 4) * (c.mono ? 1 : 2);
    const std::string file = AsCaptured("out.wav");
    const std::size_t skip = static_cast<std::size_t>(head + first - start) * frame_bytes;
    ASSERT_LT(skip, file.size());
    const std::string captured = FileBytes("capture.raw");
    EXPECT_EQ(FirstDifference(captured, file.substr(skip)), "");
    if (c.heard) {
      EXPECT_NE(captured.find_first_not_of('\0'), std::string::npos) << "only silence was played";
    }

    // what is heard, from the start to the range's end, never going back
    const double end = static_cast<double>(ReadWav("out.wav").info.frames - head + start) / rate;
    const std::vector<double> t = Positions(out);
    ASSERT_FALSE(t.empty()) << out;
    EXPECT_GE(t.front(), static_cast<double>(first) / rate);
    EXPECT_NEAR(t.back(), end, 1e-9);
    for (std::size_t i = 1; i < t.size(); ++i) EXPECT_GE(t[i], t[i - 1]) << "line " << i;
    // the playback keeps to the clock on a device that does not pace it: it
    // lasts at least as long as what it plays (a busy machine only makes it
    // longer, and its position lines fewer), and says where it is on the way
    const double seconds = end - static_cast<double>(first) / rate;
    EXPECT_GE(playing.count(), seconds - 0.02) << out;
    EXPECT_GE(t.size(), 3u) << out;
    EXPECT_NE(out.find(std::string("Playback ended at ") + c.ended), std::string::npos) << out;
  }
}

TEST(PlaybackPosition, WhatWasHeardStaysHeard) {
  struct Case {
    const char* what;
    long long before, written, delay, clock, heard;
  } cases[] = {
      {"the device keeps the time", 0, 8000, 1000, -1, 7000},
      {"the player's clock behind the device", 0, 8000, 0, 5000, 5000},
      {"a delay beyond what was written", 0, 100, 500, -1, 0},
      {"a delay below 0", 0, 100, -20, -1, 100},
      // after a recovery the device holds more than it held before
      {"the delay grows again", 7000, 8000, 3000, -1, 7000},
      {"the clock read late, then early", 6000, 8000, 0, 5000, 6000},
  };
  for (const Case& c : cases)
    EXPECT_EQ(HeardFrames(c.before, c.written, c.delay, c.clock), c.heard) << c.what;
}

TEST_F(PlaybackTest, PlayingWritesNoMixFile) {
  ToneTrack(1, "tone.wav", 0.3);
  Store();
  std::string out;
  ASSERT_EQ(RunEngine("--play", out), 0) << out;
  EXPECT_FALSE(FileExists("out.wav"));
  EXPECT_EQ(out.find("progress:"), std::string::npos) << out;
}

// A stop from SIGTERM or SIGINT: the sound is dropped at once (what was
// captured is far less than the mix) and the program ends with 0.
TEST_F(PlaybackTest, ASignalStopsAtOnceAndExitsZero) {
  ToneTrack(1, "long.wav", 30);
  Store();
  for (int sig : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(strsignal(sig));
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      dup2(fds[1], STDOUT_FILENO);
      close(fds[0]);
      execl(SONBUS_BINARY, "sonbus", "--play", "--from", "2", static_cast<char*>(nullptr));
      _exit(127);
    }
    close(fds[1]);
    // waits for the sound to have started
    std::string out;
    char buf[256];
    while (out.find("position: 2.") == std::string::npos) {
      const ssize_t n = read(fds[0], buf, sizeof buf);
      ASSERT_GT(n, 0) << out;
      out.append(buf, static_cast<std::size_t>(n));
    }
    const auto t0 = std::chrono::steady_clock::now();
    kill(pid, sig);
    int status = 0;
    // a generous bound: the engine polls for the stop every period (20 ms)
    for (int i = 0; i < 200 && waitpid(pid, &status, WNOHANG) == 0; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const double waited =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    if (waited >= 1.0) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
    }
    EXPECT_LT(waited, 1.0);
    ssize_t n;
    while ((n = read(fds[0], buf, sizeof buf)) > 0) out.append(buf, static_cast<std::size_t>(n));
    close(fds[0]);
    ASSERT_TRUE(WIFEXITED(status)) << out;
    EXPECT_EQ(WEXITSTATUS(status), 0) << out;
    EXPECT_NE(out.find("Playback stopped at 0:0"), std::string::npos) << out;
    // 28 s were left to play: only what the device had queued was taken
    EXPECT_LT(FileBytes("capture.raw").size(), 3u * kRate * 2 * 4);
  }
}

// A stop while the render runs up, unheard, to a late start (here a long
// track on many channels with every effect: seconds of work): the same
// stop, at once, with nothing played.
TEST_F(PlaybackTest, AStopDuringTheRunUpEndsAtOnce) {
  std::vector<float> tone(static_cast<std::size_t>(900 * kRate));
  for (std::size_t i = 0; i < tone.size(); ++i)
    tone[i] = 0.5f * static_cast<float>(std::sin(2 * M_PI * 440.0 * i / kRate));
  WriteWav("long.wav", 1, tone, kRate, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
  EveryEffect();
  for (int c = 1; c <= 96; ++c) {
    Track(c, "long.wav");
    EveryEffectOn(c);
    SubAsn[c - 1][0] = 1;
  }
  Store();
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    const int out = open("run.out", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(out, STDOUT_FILENO);
    execl(SONBUS_BINARY, "sonbus", "--play", "--from", "899", static_cast<char*>(nullptr));
    _exit(127);
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  const auto t0 = std::chrono::steady_clock::now();
  kill(pid, SIGTERM);
  int status = 0;
  waitpid(pid, &status, 0);
  const double waited =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  const std::string out = FileBytes("run.out");
  EXPECT_LT(waited, 0.5) << out;
  ASSERT_TRUE(WIFEXITED(status)) << out;
  EXPECT_EQ(WEXITSTATUS(status), 0) << out;
  EXPECT_NE(out.find("Playback stopped at "), std::string::npos) << out;
  EXPECT_EQ(out.find("position: "), std::string::npos) << out;
  EXPECT_EQ(FileBytes("capture.raw"), "");
}

TEST_F(PlaybackTest, DevicesAndFailures) {
  ToneTrack(1, "tone.wav", 0.3);
  Store();
  struct Case {
    const char* args;
    int status;
    const char* message;
  } cases[] = {
      {"--play --device nosuch", 1, "sonbus: cannot open audio device \"nosuch\": No such device"},
      {"--play --from 0.31", 1, "nothing to play from 0.310 s: the range ends at 0.300 s"},
      {"--play --from -1", 2, "--from needs a time in seconds"},
      {"--play --from 0x10", 2, "--from needs a time in seconds"},
      {"--play --from nan", 2, "--from needs a time in seconds"},
      {"--from 1", 2, "--from goes with --play"},
      {"--play -o x.wav", 2, "--play writes no file"},
  };
  for (const Case& c : cases) {
    std::string out;
    EXPECT_EQ(RunEngine(c.args, out), c.status) << c.args << ": " << out;
    EXPECT_NE(out.find(c.message), std::string::npos) << c.args << ": " << out;
    EXPECT_EQ(out.find("ALSA lib"), std::string::npos) << "ALSA's own chatter: " << out;
  }
  // the project's device, and --device over it
  std::string out;
  CopyToCell(DeviceName, "second");
  Store();
  ASSERT_EQ(RunEngine("--play", out), 0) << out;
  EXPECT_GT(FileBytes("second.raw").size(), 0u);
  EXPECT_FALSE(FileExists("capture.raw"));
  ASSERT_EQ(RunEngine("--play --device default", out), 0) << out;
  EXPECT_EQ(FirstDifference(FileBytes("capture.raw"), FileBytes("second.raw")), "");
}

// Playing takes the word length of the file it stands for: what a render
// refuses, playing refuses with the same words, before any device opens.
TEST_F(PlaybackTest, AWordLengthARenderRefusesIsRefused) {
  ToneTrack(1, "tone.wav", 0.3);
  OutbitsStore = 20;
  std::string render_error, play_error;
  EXPECT_FALSE(RenderMix(RenderOptions(), summary_, render_error));
  PlaySummary played;
  EXPECT_FALSE(PlayMix(RenderOptions(), PlayRequest(), played, play_error));
  EXPECT_EQ(play_error, "output word length must be 16 or 24 bits, not 20");
  EXPECT_EQ(play_error, render_error);
  EXPECT_FALSE(played.stopped);
  EXPECT_FALSE(FileExists("capture.raw"));
}

// Play mode 1: the Mix writes its file, reports it, then plays exactly that
// file on the project's device.
TEST_F(PlaybackTest, PlayModeOnePlaysTheWrittenFile) {
  ToneTrack(1, "tone.wav", 0.5);
  Point(1, 0, 0.1, -6, 0.2);
  DitherBits = 1;
  HeadTailArray[0] = 0.25f;  // the head is part of the file, and is played
  PlayMode = 1;
  CopyToCell(MixName, "Take one");
  Store();
  std::string out;
  ASSERT_EQ(RunEngine("", out), 0) << out;
  EXPECT_EQ(FirstDifference(FileBytes("capture.raw"), AsCaptured("Take one.wav")), "");
  const std::size_t summary = out.find("Mixed Take one.wav");
  ASSERT_NE(summary, std::string::npos) << out;
  EXPECT_LT(summary, out.find("position: ")) << out;
  // the file's first frame is the head's start, 0.25 s before the range
  const std::vector<double> t = Positions(out);
  ASSERT_FALSE(t.empty());
  EXPECT_GE(t.front(), -0.25);
  EXPECT_DOUBLE_EQ(t.back(), 0.5);
  EXPECT_NE(out.find("Playback ended at 0:00.500"), std::string::npos) << out;

  // a device that cannot be opened: the mix stays, the failure is named
  CopyToCell(DeviceName, "nosuch");
  Store();
  ASSERT_EQ(RunEngine("", out), 1) << out;
  EXPECT_TRUE(FileExists("Take one.wav"));
  EXPECT_NE(out.find("cannot open audio device \"nosuch\""), std::string::npos) << out;
}

}  // namespace
}  // namespace sonbus
