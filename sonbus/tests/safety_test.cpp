// What the engine must never do: write over its inputs or over anything
// but a regular file, write a broken file, hide a fault behind a success,
// leave a temporary file behind, or misreport its meters. Each case is the
// smallest input that showed the fault.
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>

#include "dsp/dsp.h"
#include "dsp/truepeak.h"
#include "output/commit.h"
#include "output/output_file.h"
#include "project/project.h"
#include "render/cancel.h"
#include "render/workers.h"
#include "render_fixture.h"

namespace sonbus {
namespace {

bool IsLink(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

bool IsFifo(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0 && S_ISFIFO(st.st_mode);
}

// Names in the folder that start with a dot: the render's hidden temporary
// files ("." and ".." left out).
int HiddenFiles(const std::string& dir) {
  int n = 0;
  for (const std::string& name : Listing(dir))
    if (name[0] == '.' && name != "." && name != "..") ++n;
  return n;
}

TEST_F(RenderTest, OutputThatIsAnInputIsRefusedAndNothingIsWritten) {
  ASSERT_EQ(system("mkdir -p audio"), 0);
  WriteWav("audio/drums.wav", 1, Constant(0.25f, 400));
  WriteWav("audio/bass.wav", 1, Constant(0.125f, 400));
  ASSERT_EQ(::link("audio/bass.wav", "bass-link.wav"), 0);
  ASSERT_EQ(::symlink("audio/drums.wav", "drums-sym.wav"), 0);
  WriteFileText("faders.txt", "out\n\nend\n");
  WriteFileText("tracks.txt", "1 audio/drums.wav +\nend\n");
  WriteFileText("prefs.txt", "pan\t0.0\nend\n");
  const std::string drums = FileBytes("audio/drums.wav"), bass = FileBytes("audio/bass.wav");
  const std::string faders = FileBytes("faders.txt"), tracks = FileBytes("tracks.txt"),
                    prefs = FileBytes("prefs.txt");
  struct Case {
    const char* what;
    const char* mixdir;
    const char* name;
    const char* output;  // -o, or empty
    const char* expect;
  } cases[] = {
      {"mix named like its track in the wavefile folder", "audio", "drums", "",
       "track of channel 1"},
      {"-o naming a track", "", "out", "audio/bass.wav", "track of channel 2"},
      {"-o a hard link of a track", "", "out", "bass-link.wav", "track of channel 2"},
      {"-o a symbolic link to a track", "", "out", "drums-sym.wav", "track of channel 1"},
      {"-o the mix document", "", "out", "faders.txt", "project file faders.txt"},
      {"-o the preferences", "", "out", "prefs.txt", "project file prefs.txt"},
      {"-o the track list", "", "out", "tracks.txt", "project file tracks.txt"},
  };
  CopyToCell(WavDirName, "audio");
  Track(1, "drums.wav");
  Track(2, "bass.wav");
  MuteArray[2] = 1;  // a muted channel's track is protected all the same
  const auto before = Listing("."), before_audio = Listing("audio");
  for (const Case& c : cases) {
    CopyToCell(MixDirName, c.mixdir);
    CopyToCell(MixName, c.name);
    RenderOptions o;
    o.output = c.output;
    std::string error;
    EXPECT_FALSE(RenderMix(o, summary_, error)) << c.what;
    EXPECT_NE(error.find(c.expect), std::string::npos) << c.what << ": " << error;
    EXPECT_EQ(FileBytes("audio/drums.wav"), drums) << c.what;
    EXPECT_EQ(FileBytes("audio/bass.wav"), bass) << c.what;
    EXPECT_EQ(FileBytes("faders.txt"), faders) << c.what;
    EXPECT_EQ(FileBytes("tracks.txt"), tracks) << c.what;
    EXPECT_EQ(FileBytes("prefs.txt"), prefs) << c.what;
    EXPECT_TRUE(IsLink("drums-sym.wav")) << c.what;
    EXPECT_EQ(Listing("."), before) << c.what;
    EXPECT_EQ(Listing("audio"), before_audio) << c.what;
  }
  // the command line: exit status 1 and the reason
  std::string out;
  EXPECT_EQ(RunEngine("-o faders.txt", out), 1) << out;
  EXPECT_NE(out.find("is the project file faders.txt"), std::string::npos) << out;
  EXPECT_EQ(FileBytes("faders.txt"), faders);
}

TEST_F(RenderTest, OutputIsWrittenThroughLinksAndNeverOverOtherKindsOfFile) {
  WriteWav("a.wav", 1, Constant(0.25f, 400));
  Track(1, "a.wav");
  ASSERT_EQ(system("mkdir -p mixes somedir"), 0);
  WriteFileText("mixes/old.wav", "old mix");
  ASSERT_EQ(::symlink("mixes/old.wav", "to-old.wav"), 0);
  ASSERT_EQ(::symlink("mixes/new.wav", "dangling.wav"), 0);
  ASSERT_EQ(::symlink("../mixes/chained.wav", "somedir/rel.wav"), 0);
  ASSERT_EQ(::symlink("somedir/rel.wav", "chain.wav"), 0);
  ASSERT_EQ(::mkfifo("pipe.wav", 0600), 0);
  ASSERT_EQ(::symlink("pipe.wav", "to-pipe.wav"), 0);
  ASSERT_EQ(::symlink("loop-b.wav", "loop-a.wav"), 0);
  ASSERT_EQ(::symlink("loop-a.wav", "loop-b.wav"), 0);

  // through links: the link stays, the file it names gets the mix
  struct Written {
    const char* output;
    const char* file;
  } written[] = {
      {"to-old.wav", "mixes/old.wav"},
      {"dangling.wav", "mixes/new.wav"},
      {"chain.wav", "mixes/chained.wav"},
  };
  for (const Written& w : written) {
    RenderOptions o;
    o.output = w.output;
    std::string error;
    ASSERT_TRUE(RenderMix(o, summary_, error)) << w.output << ": " << error;
    EXPECT_TRUE(IsLink(w.output)) << w.output;
    EXPECT_EQ(ReadWav(w.file).info.frames, 400) << w.output;
    EXPECT_EQ(HiddenFiles("mixes"), 0) << w.output;
  }

  // anything but a regular file is refused, and stays as it was
  struct Refused {
    const char* output;
    const char* expect;
  } refused[] = {
      {"pipe.wav", "named pipe"},
      {"to-pipe.wav", "named pipe"},
      {"somedir", "directory"},
      {"loop-a.wav", "symbolic links"},
  };
  const auto before = Listing(".");
  for (const Refused& r : refused) {
    RenderOptions o;
    o.output = r.output;
    std::string error;
    EXPECT_FALSE(RenderMix(o, summary_, error)) << r.output;
    EXPECT_NE(error.find(r.expect), std::string::npos) << r.output << ": " << error;
    EXPECT_EQ(Listing("."), before) << r.output;
  }
  EXPECT_TRUE(IsFifo("pipe.wav"));
  EXPECT_TRUE(IsLink("to-pipe.wav"));
}

TEST(OutputFormat, MixesPastFourGibibytesOfDataAreRf64) {
  // 96 kHz, 24-bit stereo: 576000 bytes a second, 4 GiB after about 2 h 4 min
  const long long wav_frames = static_cast<long long>(WAV_DATA_LIMIT / 6);
  struct Case {
    long long frames;
    int channels, bits, container;
  } cases[] = {
      {wav_frames, 2, 24, SF_FORMAT_WAV},          {wav_frames + 1, 2, 24, SF_FORMAT_RF64},
      {124LL * 60 * 96000, 2, 24, SF_FORMAT_WAV},   // 2 h 4 min
      {125LL * 60 * 96000, 2, 24, SF_FORMAT_RF64},  // 2 h 5 min
      {125LL * 60 * 96000, 1, 24, SF_FORMAT_WAV},   // mono: half the data
      {6LL * 3600 * 44100, 2, 16, SF_FORMAT_WAV},   // 6 h of CD audio: 3.5 GiB
      {7LL * 3600 * 44100, 2, 16, SF_FORMAT_RF64}, {0, 2, 24, SF_FORMAT_WAV},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ContainerFor(c.frames, c.channels, c.bits), c.container)
        << c.frames << " frames, " << c.channels << " channels, " << c.bits << " bits";
}

TEST_F(RenderTest, Rf64MixReadsBackWhole) {
  // the engine writes RF64 through its own file handling: shown on a small
  // mix with the limit lowered
  WriteWav("a.wav", 1, Constant(0.25f, 3000));
  Track(1, "a.wav");
  RenderOptions o;
  o.block = 1000;
  o.wav_data_limit = 1000;
  std::string error;
  ASSERT_TRUE(RenderMix(o, summary_, error)) << error;
  EXPECT_TRUE(summary_.rf64);
  EXPECT_NE(SummaryLine(summary_).find("RF64"), std::string::npos);
  const Wav w = Out();
  EXPECT_EQ(w.info.format & SF_FORMAT_TYPEMASK, SF_FORMAT_RF64);
  ASSERT_EQ(w.info.frames, 3000);
  EXPECT_NEAR(w.At(2999, 1), 0.25f, 1e-6);
  o.wav_data_limit = WAV_DATA_LIMIT;
  ASSERT_TRUE(RenderMix(o, summary_, error)) << error;
  EXPECT_EQ(Out().info.format & SF_FORMAT_TYPEMASK, SF_FORMAT_WAV);
  EXPECT_EQ(SummaryLine(summary_).find("RF64"), std::string::npos);

  // The head and the tail count: 100 frames of track (600 bytes) fit under
  // the limit, the head or the tail alone carries the mix past it.
  WriteWav("a.wav", 1, Constant(0.25f, 100));
  o.wav_data_limit = 1000;
  for (int side : {0, 1}) {
    HeadTailArray[0] = HeadTailArray[1] = 0;
    ASSERT_TRUE(RenderMix(o, summary_, error)) << error;
    EXPECT_EQ(Out().info.format & SF_FORMAT_TYPEMASK, SF_FORMAT_WAV);
    HeadTailArray[side] = 0.05f;  // 400 frames: 3000 bytes in all
    ASSERT_TRUE(RenderMix(o, summary_, error)) << error;
    const Wav w = Out();
    EXPECT_EQ(w.info.format & SF_FORMAT_TYPEMASK, SF_FORMAT_RF64) << (side ? "tail" : "head");
    EXPECT_EQ(w.info.frames, 500) << (side ? "tail" : "head");
  }
}

TEST_F(RenderTest, NonFiniteSamplesAreReplacedCountedAndReported) {
  // a float track with a NaN and an infinity, hard left (its right gain is
  // 0: NaN times 0 is still NaN), through an EQ whose state a NaN would
  // poison for good; and a clean track
  std::vector<float> bad = Constant(0.25f, 2000);
  bad[100] = NAN;
  bad[1500] = INFINITY;
  WriteWav("bad.wav", 1, bad);
  WriteWav("clean.wav", 1, Constant(0.125f, 2000));
  Track(1, "bad.wav");
  Track(2, "clean.wav");
  Pan[1] = -100;
  Pband1[1][0] = 1;
  Pband1[1][1] = 1000;
  Pband1[1][2] = 6;
  Pband1[1][3] = 1;
  ASSERT_TRUE(Render());
  const Wav w = Out();
  ASSERT_EQ(w.info.frames, 2000);
  for (long long i = 0; i < 2000; ++i) {
    ASSERT_TRUE(std::isfinite(w.At(i, 0)) && std::isfinite(w.At(i, 1))) << i;
    ASSERT_NEAR(w.At(i, 1), 0.125f, 1e-6) << "the right side is the clean track alone, frame " << i;
  }
  EXPECT_NEAR(w.At(1999, 0), 0.375f, 0.01) << "the left side sounds again after the bad samples";
  EXPECT_EQ(summary_.nonfinite, 2);
  EXPECT_EQ(summary_.clipped, 0);
  EXPECT_TRUE(std::isfinite(summary_.peak_db));
  ASSERT_EQ(summary_.warnings.size(), 1u);
  EXPECT_NE(summary_.warnings[0].find("bad.wav"), std::string::npos) << summary_.warnings[0];
  EXPECT_NE(SummaryLine(summary_).find("2 damaged samples replaced by 0"), std::string::npos)
      << SummaryLine(summary_);

  // a stereo track damaged on the right side only, through the same EQ
  std::vector<float> right_bad;
  for (int i = 0; i < 2000; ++i) {
    right_bad.push_back(0.25f);
    right_bad.push_back(i == 700 ? NAN : 0.125f);
  }
  WriteWav("bad2.wav", 2, right_bad);
  Track(1, "bad2.wav");
  Track(2, "");
  Pan[1] = 0;
  ASSERT_TRUE(Render());
  const Wav w2 = Out();
  ASSERT_EQ(w2.info.frames, 2000);
  for (long long i = 0; i < 2000; ++i)
    ASSERT_TRUE(std::isfinite(w2.At(i, 0)) && std::isfinite(w2.At(i, 1))) << i;
  EXPECT_NEAR(w2.At(1999, 1), 0.125f, 0.01) << "the right side sounds again after the bad sample";
  EXPECT_EQ(summary_.nonfinite, 1);
  ASSERT_EQ(summary_.warnings.size(), 1u);
  EXPECT_NE(summary_.warnings[0].find("bad2.wav"), std::string::npos) << summary_.warnings[0];
  Track(2, "clean.wav");

  // the program names the track on standard error and succeeds
  WriteFileText("faders.txt", "out\n\np\t1\t-100\nend\n");
  WriteFileText("tracks.txt", "1 bad.wav +\n2 clean.wav +\nend\n");
  std::string out;
  EXPECT_EQ(RunEngine("-q", out), 0) << out;
  EXPECT_NE(out.find("sonbus: warning: track 1 \"bad.wav\""), std::string::npos) << out;
}

TEST_F(RenderTest, MonoMixHoldsTheMasterLimiterCeiling) {
  // the same tone on both sides: folded down after a -1 dBFS limiter it
  // would sum to +2 dBFS
  std::vector<float> tone(8000);
  for (std::size_t i = 0; i < tone.size(); ++i)
    tone[i] = 0.9f * static_cast<float>(std::sin(2 * M_PI * 200 * i / kRate));
  WriteWav("a.wav", 1, tone);
  Track(1, "a.wav");
  Plim[MASTER_SLOT][0] = 1;
  Plim[MASTER_SLOT][1] = -1.0f;
  for (int mono : {0, 1}) {
    monoOn = mono;
    ASSERT_TRUE(Render()) << "mono " << mono;
    EXPECT_NEAR(summary_.peak_db, -1.0, 0.05) << "mono " << mono;
    EXPECT_LE(summary_.peak_db, -1.0 + 1e-3) << "mono " << mono;
    EXPECT_EQ(summary_.clipped, 0) << "mono " << mono;
    EXPECT_EQ(Out().info.channels, mono ? 1 : 2);
  }
  // the master's balance still chooses what a mono mix hears
  Plim[MASTER_SLOT][0] = 0;
  Pan[MASTER_SLOT] = 100;
  WriteWav("b.wav", 2, {0.4f, 0.2f, 0.4f, 0.2f});
  Track(1, "b.wav");
  ASSERT_TRUE(Render());
  EXPECT_NEAR(Out().At(1), 0.2f * 0.70710678f, 1e-6) << "the right side only, at -3 dB";
}

// Runs the engine in the working directory with its standard output on
// out_fd; `before_exec` runs in the child. Returns the child's id.
pid_t StartEngine(const std::vector<std::string>& args, int out_fd, void (*before_exec)()) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (out_fd >= 0) ::dup2(out_fd, STDOUT_FILENO);
    const int err = ::open("run.err", O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(err, STDERR_FILENO);
    if (before_exec) before_exec();
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(SONBUS_BINARY));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(SONBUS_BINARY, argv.data());
    ::_exit(127);
  }
  return pid;
}

// Waits at most 20 s for the child; kills it when it does not end.
int WaitStatus(pid_t pid) {
  int status = 0;
  for (int i = 0; i < 2000; ++i) {
    if (::waitpid(pid, &status, WNOHANG) == pid) return status;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ::kill(pid, SIGKILL);
  ::waitpid(pid, &status, 0);
  ADD_FAILURE() << "the engine did not end";
  return status;
}

void WriteSmallProject(double tail_seconds) {
  WriteWav("a.wav", 1, Constant(0.25f, 800));
  WriteFileText("faders.txt", "out\n\nend\n");
  WriteFileText("tracks.txt", "1 a.wav +\nend\n");
  char prefs[128];
  std::snprintf(prefs, sizeof prefs, "tail\t%.3f\noutbits\t16\ndither\t0\nend\n", tail_seconds);
  WriteFileText("prefs.txt", prefs);
}

TEST_F(RenderTest, CancelBeforeTheRenderIsNotLost) {
  // a cancel that comes while the project is read stops the render that
  // follows (and only that one)
  WriteWav("a.wav", 1, Constant(0.25f, 800));
  Track(1, "a.wav");
  RequestCancel();
  std::string error;
  EXPECT_FALSE(Render(&error));
  EXPECT_EQ(error, "cancelled");
  EXPECT_EQ(Listing("."), (std::set<std::string>{".", "..", "a.wav"}));
  EXPECT_TRUE(Render());
  ASSERT_EQ(::unlink("out.wav"), 0);

  // the program: a SIGTERM already waiting when it starts (held back by the
  // mask it inherits) ends it before it reads the project
  WriteSmallProject(0);
  const pid_t pid = StartEngine({"-q"}, -1, [] {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigprocmask(SIG_BLOCK, &set, nullptr);
    ::raise(SIGTERM);
  });
  const int status = WaitStatus(pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 130) << status;
  EXPECT_EQ(FileBytes("run.err"), "sonbus: cancelled\n");
  EXPECT_FALSE(FileExists("out.wav"));
  EXPECT_EQ(HiddenFiles("."), 0);
}

TEST_F(RenderTest, SignalDuringTheRenderLeavesNoTemporaryFile) {
  // an hour of tail: still rendering when the signal arrives
  WriteSmallProject(3600);
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(strsignal(sig));
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    const pid_t pid = StartEngine({"-j", "1"}, fds[1], nullptr);
    ::close(fds[1]);
    char line[64] = {};
    ASSERT_GT(::read(fds[0], line, sizeof line - 1), 0);  // "progress: 0%": rendering
    ::kill(pid, SIGSTOP);
    EXPECT_EQ(HiddenFiles("."), 1) << "the temporary file";
    ::kill(pid, sig);
    ::kill(pid, SIGCONT);
    const int status = WaitStatus(pid);
    ::close(fds[0]);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 130) << status;
    EXPECT_FALSE(FileExists("out.wav"));
    EXPECT_EQ(HiddenFiles("."), 0);
  }
}

TEST_F(RenderTest, BrokenProgressPipeIsAWriteError) {
  // sonbus | head: the reader of the progress lines has gone
  WriteSmallProject(0);
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  ::close(fds[0]);
  const pid_t pid = StartEngine({}, fds[1], [] { ::signal(SIGPIPE, SIG_DFL); });
  ::close(fds[1]);
  const int status = WaitStatus(pid);
  ASSERT_TRUE(WIFEXITED(status)) << "killed by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 1);
  EXPECT_NE(FileBytes("run.err").find("Broken pipe"), std::string::npos) << FileBytes("run.err");
  EXPECT_FALSE(FileExists("out.wav"));
  EXPECT_EQ(HiddenFiles("."), 0);
}

TEST(TruePeak, CoversTheLastFrames) {
  for (int channels : {1, 2}) {
    TruePeakMeter meter(channels);
    std::vector<float> block(64 * channels, 0.0f);
    block[63 * channels] = 0.5f;  // an impulse in the very last frame
    meter.Add(block.data(), 64);
    meter.Flush();
    EXPECT_GE(meter.Peak(), 0.5) << channels << " channels";
  }
}

TEST_F(RenderTest, MetersOfTheWholeMix) {
  // an impulse in the last frame: the true peak is at least the sample peak
  std::vector<float> click(1000, 0.0f);
  click[999] = 0.5f;
  WriteWav("click.wav", 1, click);
  Track(1, "click.wav");
  ASSERT_TRUE(Render());
  EXPECT_NEAR(summary_.peak_db, GainToDb(0.5), 1e-3);
  EXPECT_GE(summary_.true_peak_db, summary_.peak_db - 1e-3);

  // loudness: silence and a tone below the gate have no figure (-inf),
  // nor has a rate too low for the K-weighting filter (NaN); each says
  // why, in the one spelling of "no figure"; never positive
  std::vector<float> tone(3 * 1700), quiet(3 * kRate);
  for (std::size_t i = 0; i < tone.size(); ++i)
    tone[i] = 0.89f * static_cast<float>(std::sin(2 * M_PI * 100 * i / 1700));
  for (std::size_t i = 0; i < quiet.size(); ++i)
    quiet[i] = 1e-4f * static_cast<float>(std::sin(2 * M_PI * 100 * i / kRate));
  WriteWav("silence.wav", 1, Constant(0.0f, 3 * kRate));
  WriteWav("quiet.wav", 1, quiet);
  WriteWav("tone1700.wav", 1, tone, 1700);
  struct Case {
    const char* track;
    const char* shown;
  } cases[] = {
      {"silence.wav", "loudness not measurable (silent or below the gate)"},
      {"quiet.wav", "loudness not measurable (silent or below the gate)"},
      {"tone1700.wav",
       "loudness not measurable (the loudness filter needs a sample rate of 4000 Hz or more)"},
  };
  for (const Case& c : cases) {
    Track(1, c.track);
    ASSERT_TRUE(Render()) << c.track;
    EXPECT_FALSE(summary_.lufs > -70) << c.track << ": " << summary_.lufs;
    EXPECT_NE(SummaryLine(summary_).find(c.shown), std::string::npos) << SummaryLine(summary_);
  }
}

TEST_F(RenderTest, ClippedCountsOnlySamplesBeyondFullScale) {
  struct Case {
    const char* what;
    float value;
    bool limiter;
    int bits;
    long long clipped;
  } cases[] = {
      {"full scale exactly, 24-bit", 1.0f, false, 24, 0},
      {"full scale exactly, 16-bit", 1.0f, false, 16, 0},
      {"limiter at 0 dBFS on a louder signal", 1.5f, true, 24, 0},
      {"just above full scale, 16-bit", 1.0f + 2.0f / 32768, false, 16, 200},
      {"full scale below", -1.0f, false, 24, 0},
      {"beyond full scale below", -1.01f, false, 24, 200},
  };
  for (const Case& c : cases) {
    WriteWav("a.wav", 1, Constant(c.value, 100));
    Track(1, "a.wav");
    Plim[MASTER_SLOT][0] = c.limiter ? 1 : 0;
    Plim[MASTER_SLOT][1] = 0;
    OutbitsStore = c.bits;
    ASSERT_TRUE(Render()) << c.what;
    EXPECT_EQ(summary_.clipped, c.clipped) << c.what;
  }
}

TEST_F(RenderTest, TruncatedTrackIsMixedWithAWarning) {
  // the header promises 1000 frames, the file holds 500
  for (int format : {SF_FORMAT_PCM_16, SF_FORMAT_FLOAT}) {
    WriteWav("cut.wav", 1, Constant(0.25f, 1000), kRate, SF_FORMAT_WAV | format);
    const std::string whole = FileBytes("cut.wav");
    const std::size_t bytes = format == SF_FORMAT_PCM_16 ? 2 : 4;
    WriteFileText("cut.wav", whole.substr(0, whole.size() - 500 * bytes));
    Track(1, "cut.wav");
    ASSERT_TRUE(Render()) << format;
    EXPECT_EQ(Out().info.frames, 500) << format;
    ASSERT_EQ(summary_.warnings.size(), 1u) << format;
    EXPECT_NE(summary_.warnings[0].find("\"cut.wav\" ends after 0.062 s, before the 0.125 s"),
              std::string::npos)
        << summary_.warnings[0];
  }
  // a whole file, mono or stereo: no warning
  for (int channels : {1, 2}) {
    WriteWav("cut.wav", channels, Constant(0.25f, 1000 * channels), kRate,
             SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    ASSERT_TRUE(Render()) << channels;
    EXPECT_EQ(Out().info.frames, 1000) << channels;
    EXPECT_TRUE(summary_.warnings.empty()) << channels << " channels: " << summary_.warnings[0];
  }
}

TEST_F(RenderTest, RangeAfterEveryTrackIsAnError) {
  WriteWav("a.wav", 1, Constant(0.25f, 8000));  // 1 s
  Track(1, "a.wav");
  struct Case {
    const char* what;
    int preview;
    float start, xin;
  } cases[] = {
      {"preview starting after the end", 1, 2.0f, 0},
      {"preview starting at the end", 1, 1.0f, 0},
      {"xin after the end", 0, 0, 1.5f},
  };
  HeadTailArray[1] = 1.0f;  // a tail of nothing is still nothing
  for (const Case& c : cases) {
    PreviewOn = c.preview;
    PreviewArray[1] = c.start;
    PreviewArray[3] = 1.0f;
    XinArray[1] = c.xin;
    std::string error;
    EXPECT_FALSE(Render(&error)) << c.what;
    EXPECT_NE(error.find("after every track has ended"), std::string::npos)
        << c.what << ": " << error;
    EXPECT_FALSE(FileExists("out.wav")) << c.what;
  }
}

TEST_F(RenderTest, PanLawZeroFromPrefsIsTheBalance) {
  // prefs.txt as the editor writes a pan law of 0, read by the engine's
  // project reader; without a "pan" line the default of 3 dB holds
  WriteWav("a.wav", 1, Constant(0.5f, 400));
  WriteFileText("faders.txt", "out\n\np\t1\t-50\nend\n");
  WriteFileText("tracks.txt", "1 a.wav +\nend\n");
  struct Case {
    const char* prefs;
    float law, left, right;
  } cases[] = {
      {"pan\t0.0\noutbits\t24\ndither\t0\nend\n", 0, 0.5f, 0.25f},
      {"outbits\t24\ndither\t0\nend\n", 3, 0.5f * 0.92387953f, 0.5f * 0.38268343f},
  };
  for (const Case& c : cases) {
    WriteFileText("prefs.txt", c.prefs);
    std::string error;
    ASSERT_TRUE(LoadProject(error)) << error;
    EXPECT_EQ(PanlawStore, c.law);
    CopyToCell(MixName, "out");
    ASSERT_TRUE(Render()) << c.prefs;
    const Wav w = Out();
    ASSERT_EQ(w.info.frames, 400) << summary_.path;
    EXPECT_NEAR(w.At(200, 0), c.left, 1e-6) << c.prefs;
    EXPECT_NEAR(w.At(200, 1), c.right, 1e-6) << c.prefs;
  }
}

TEST(WorkerPool, RunsEveryPartOnceInEveryStep) {
  // Parts are offered to threads in turn and taken back by the others; a
  // part that is run twice or lost shows in its own count after every step,
  // with fewer parts than threads, and with one part far slower than the
  // rest (the others then take it all). Eight threads wait in the kernel
  // at once instead of watching first.
  for (int threads : {1, 2, 3, 4, 8}) {
    WorkerPool pool(threads);
    for (int step = 0; step < 3000; ++step) {
      const int count = 1 + step % 37;
      std::vector<std::atomic<int>> runs(count);
      const int slow = step % 3 == 0 ? step % count : -1;
      pool.ParallelFor(count, [&](int i) {
        if (i == slow) std::this_thread::sleep_for(std::chrono::microseconds(200));
        runs[i].fetch_add(1, std::memory_order_relaxed);
      });
      for (int i = 0; i < count; ++i)
        ASSERT_EQ(runs[i].load(), 1) << threads << " threads, step " << step << ", part " << i;
    }
  }
}

}  // namespace

namespace {

// A progress stream that cuts a track short the first time the render
// reports progress, as a program rewriting that track during a mix would.
ssize_t CutTrackOnProgress(void* cookie, const char*, size_t size) {
  const char* path = static_cast<const char*>(cookie);
  // A failed cut leaves the track whole, and the test then fails on its
  // expectations.
  if (::truncate(path, 100) != 0) return static_cast<ssize_t>(size);
  return static_cast<ssize_t>(size);
}

}  // namespace

TEST_F(RenderTest, TrackThatShrinksDuringTheMixIsNamedWithTheReason) {
  // 16-bit PCM is decoded by the engine itself, float through libsndfile
  const struct {
    const char* what;
    int format;
  } cases[] = {{"16-bit", SF_FORMAT_WAV | SF_FORMAT_PCM_16},
               {"float", SF_FORMAT_WAV | SF_FORMAT_FLOAT}};
  for (const auto& c : cases) {
    // longer than the engine's read buffer, so that it is read as it goes
    WriteWav("t.wav", 1, Constant(0.25f, 200000), kRate, c.format);
    Track(1, "t.wav");
    char path[] = "t.wav";
    cookie_io_functions_t io{};
    io.write = CutTrackOnProgress;
    FILE* progress = fopencookie(path, "w", io);
    ASSERT_NE(progress, nullptr);
    RenderOptions o;
    o.block = 1000;
    o.progress = progress;
    std::string error;
    EXPECT_FALSE(RenderMix(o, summary_, error)) << c.what;
    std::fclose(progress);
    EXPECT_NE(error.find("cannot read track 1 \"t.wav\""), std::string::npos)
        << c.what << ": " << error;
    EXPECT_NE(error.find("shorter"), std::string::npos) << c.what << ": " << error;
    EXPECT_EQ(error.find("No Error"), std::string::npos) << c.what << ": " << error;
    EXPECT_FALSE(FileExists("out.wav")) << c.what;
  }
}

}  // namespace sonbus

namespace sonbus {
namespace {

TEST_F(RenderTest, SignalDuringADeliverysFirstPassLeavesNoFile) {
  // the first pass's data has no name: nothing to remove, nothing left
  WriteSmallProject(3600);
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  const pid_t pid = StartEngine({"-j", "1", "--loudness", "-20", "--stems"}, fds[1], nullptr);
  ::close(fds[1]);
  char line[64] = {};
  ASSERT_GT(::read(fds[0], line, sizeof line - 1), 0);
  ::kill(pid, SIGSTOP);
  EXPECT_EQ(HiddenFiles("."), 0);
  ::kill(pid, SIGTERM);
  ::kill(pid, SIGCONT);
  const int status = WaitStatus(pid);
  ::close(fds[0]);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 130) << status;
  EXPECT_EQ(Listing("."), (std::set<std::string>{".", "..", "a.wav", "faders.txt", "prefs.txt",
                                                 "tracks.txt", "run.err"}));
}

// Holds the size of every file this process writes below `bytes` while it
// lives; a write past it fails (EFBIG) instead of ending the process.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    ::getrlimit(RLIMIT_FSIZE, &old_);
    old_handler_ = ::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = old_;
    limit.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &old_);
    ::signal(SIGXFSZ, old_handler_);
  }

 private:
  rlimit old_{};
  sighandler_t old_handler_ = SIG_DFL;
};

TEST_F(RenderTest, DiskThatFillsAtTheLastWriteFailsAndLeavesNoFile) {
  // a FLAC encoder writes its last frame only when the file is closed: the
  // disk filling there must not put a file without its end in place
  std::vector<float> noise(6 * kRate);
  for (std::size_t i = 0; i < noise.size(); ++i)
    noise[i] = static_cast<float>((i * 2654435761u % 65536) / 65536.0 - 0.5);
  WriteWav("a.wav", 2, noise);
  Track(1, "a.wav");
  for (int format : {FORMAT_WAV, FORMAT_FLAC}) {
    OutputFormat = format;
    const std::string out = format == FORMAT_FLAC ? "out.flac" : "out.wav";
    SCOPED_TRACE(out);
    ASSERT_TRUE(Render());
    const off_t whole = static_cast<off_t>(FileBytes(out).size());
    ASSERT_EQ(::unlink(out.c_str()), 0);
    std::string error;
    {
      FileSizeLimit limit(static_cast<rlim_t>(whole - 16));
      EXPECT_FALSE(Render(&error));
    }
    EXPECT_NE(error.find("cannot write " + out + ": File too large"), std::string::npos) << error;
    EXPECT_FALSE(FileExists(out));
    EXPECT_EQ(HiddenFiles("."), 0);
  }
}

TEST_F(RenderTest, OutputWhoseNameFillsTheFolderLimitIsWritten) {
  // 255 bytes, the longest name a folder takes: the hidden temporary file
  // beside it must not need a longer one
  WriteWav("a.wav", 1, Constant(0.1f, kRate));
  Track(1, "a.wav");
  const std::string name = std::string(251, 'm') + ".wav";
  RenderOptions o;
  o.output = name;
  std::string error;
  ASSERT_TRUE(RenderMix(o, summary_, error)) << error;
  EXPECT_EQ(ReadWav(name).info.frames, kRate);
  EXPECT_EQ(HiddenFiles("."), 0);
}

TEST_F(RenderTest, EveryTemporaryFileOfAMixAndItsStemsGoesWithASignal) {
  // what the signal handler removes: the mix's and every stem's
  std::string error;
  {
    OutputFile mix, stem1, stem2;
    ASSERT_TRUE(mix.Open("out.wav", SF_FORMAT_WAV, 1, 8000, 16, error)) << error;
    ASSERT_TRUE(stem1.Open("out - a.wav", SF_FORMAT_WAV, 1, 8000, 16, error)) << error;
    ASSERT_TRUE(stem2.Open("out - b.flac", SF_FORMAT_FLAC, 1, 8000, 16, error)) << error;
    EXPECT_EQ(HiddenFiles("."), 3);
    EXPECT_TRUE(RemoveUnfinishedOutput());
    EXPECT_EQ(HiddenFiles("."), 0);
  }
  // put in place together: then a signal comes too late
  OutputFile mix, stem;
  ASSERT_TRUE(mix.Open("out.wav", SF_FORMAT_WAV, 1, 8000, 16, error)) << error;
  ASSERT_TRUE(stem.Open("out - a.wav", SF_FORMAT_WAV, 1, 8000, 16, error)) << error;
  OutputFile* both[] = {&mix, &stem};
  ASSERT_TRUE(CommitAll(both, 2, error)) << error;
  EXPECT_FALSE(RemoveUnfinishedOutput());
  EXPECT_TRUE(FileExists("out.wav"));
  EXPECT_TRUE(FileExists("out - a.wav"));
  EXPECT_EQ(HiddenFiles("."), 0);
  ResetOutputState();
}

// The temporary file of `name` in the working folder.
std::string TemporaryOf(const std::string& name) {
  for (const std::string& f : Listing("."))
    if (f.rfind("." + name + ".", 0) == 0) return f;
  return "";
}

TEST_F(RenderTest, AMixAndItsStemsArePlacedAllOrNone) {
  // what stands at the targets is looked at again when the files are
  // placed, and a rename that fails takes back those already placed
  struct Case {
    const char* what;
    void (*meanwhile)();
    const char* error;
  } cases[] = {
      {"a read-only file put at the mix's place",
       [] {
         WriteFileText("out.wav", "kept");
         ::chmod("out.wav", 0444);
       },
       "the output out.wav is read-only; give --force to replace it"},
      {"a named pipe made at the stem's place", [] { ::mkfifo("out - a.wav", 0644); },
       "the output out - a.wav is a named pipe"},
      {"the stem's temporary file gone before its rename",
       [] { ::unlink(TemporaryOf("out - a.wav").c_str()); },
       "cannot rename the finished mix to out - a.wav"},
  };
  for (const Case& c : cases) {
    std::string error;
    OutputFile mix, stem;
    ASSERT_TRUE(mix.Open("out.wav", SF_FORMAT_WAV, 1, 8000, 16, error)) << error;
    ASSERT_TRUE(stem.Open("out - a.wav", SF_FORMAT_WAV, 1, 8000, 16, error)) << error;
    c.meanwhile();
    OutputFile* both[] = {&mix, &stem};
    EXPECT_FALSE(CommitAll(both, 2, error)) << c.what;
    EXPECT_NE(error.find(c.error), std::string::npos) << c.what << ": " << error;
    const bool kept = FileExists("out.wav") && FileBytes("out.wav") == "kept";
    EXPECT_TRUE(!FileExists("out.wav") || kept) << c.what << ": the mix was placed";
    struct stat st;
    EXPECT_TRUE(::lstat("out - a.wav", &st) != 0 || S_ISFIFO(st.st_mode))
        << c.what << ": the stem was placed";
    EXPECT_EQ(HiddenFiles("."), 0) << c.what;
    ::unlink("out.wav");
    ::unlink("out - a.wav");
    ResetOutputState();
  }

  // a rename that fails at the third stem, after the mix and two stems are
  // placed: the earlier mix and stems are back byte for byte, and a stem
  // that had no earlier file is gone again
  const char* const names[] = {"out.wav", "out - a.wav", "out - b.wav", "out - c.wav",
                               "out - d.wav"};
  for (int i = 0; i < 4; ++i) WriteFileText(names[i], std::string("earlier ") + names[i]);
  SetPlacementHookForTesting([](int index) { return index != 3; });
  {
    std::string error;
    OutputFile files[5];
    OutputFile* set[5];
    for (int i = 0; i < 5; ++i) {
      ASSERT_TRUE(files[i].Open(names[i], SF_FORMAT_WAV, 1, 8000, 16, error)) << error;
      set[i] = &files[i];
    }
    EXPECT_FALSE(CommitAll(set, 5, error));
    EXPECT_EQ(error, "cannot rename the finished mix to out - c.wav: Input/output error");
  }
  SetPlacementHookForTesting(nullptr);
  for (int i = 0; i < 4; ++i)
    EXPECT_EQ(FileBytes(names[i]), std::string("earlier ") + names[i]) << names[i];
  EXPECT_FALSE(FileExists(names[4]));
  EXPECT_EQ(HiddenFiles("."), 0);
  ResetOutputState();
}

}  // namespace
}  // namespace sonbus
