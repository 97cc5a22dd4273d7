// What the program says, as a user running it reads it: each row gives a
// command line and the project it runs on, the words standard error must
// hold and the exit status. Every message starts "sonbus:"; a command line
// that cannot be taken says so in one line and where to learn the options.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "render/render.h"
#include "render/report.h"
#include "render_fixture.h"

namespace sonbus {
namespace {

// Lines of a text, without their line ends.
std::vector<std::string> LinesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

const char kTry[] = "Try 'sonbus --help' for more information.";

class WordingTest : public RenderTest {
 protected:
  // A one-second project: channel 1 plays a.wav; faders.txt and prefs.txt
  // get the extra lines given before their "end".
  void WriteProject(const std::string& faders, const std::string& prefs) {
    WriteWav("a.wav", 1, Constant(0.25f, kRate));
    WriteFileText("faders.txt", "out\n" + faders + "end\n");
    WriteFileText("prefs.txt", "pan\t0.0\ndither\t0\n" + prefs + "end\n");
    WriteFileText("tracks.txt", "1 a.wav +\nend\n");
  }
  // Runs the program; standard output into out_ (or onto stdout_to),
  // standard error into err_; its exit status.
  int Run(const std::string& args, const char* stdout_to = nullptr) {
    const std::string cmd = std::string(SONBUS_BINARY) + " " + args + " >" +
                            (stdout_to ? stdout_to : "run.out") + " 2>run.err";
    const int status = std::system(cmd.c_str());
    out_ = stdout_to ? std::string() : FileBytes("run.out");
    err_ = FileBytes("run.err");
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  std::string out_, err_;
};

struct WordingCase {
  const char* args;
  bool project;        // run on a project (else in an empty folder)
  const char* faders;  // extra faders.txt lines
  const char* prefs;   // extra prefs.txt lines
  int status;
  std::vector<const char*> says;  // words standard error holds, in order
  bool usage_line;                // a bad command line: its one line and kTry
};

// clang-format off
const WordingCase kCases[] = {
    // options getopt cannot take: one line each, in the program's words
    {"--bogus", false, "", "", 2, {"sonbus: unknown option '--bogus'"}, true},
    {"--bogus=3", false, "", "", 2, {"sonbus: unknown option '--bogus'"}, true},
    {"-z", false, "", "", 2, {"sonbus: unknown option '-z'"}, true},
    {"-qz", false, "", "", 2, {"sonbus: unknown option '-z'"}, true},
    {"--f", false, "", "", 2, {"sonbus: option '--f' is ambiguous: --force, --from, --format, --facts"}, true},
    {"--stems=1", false, "", "", 2, {"sonbus: option '--stems' takes no value"}, true},
    {"--from", false, "", "", 2, {"sonbus: option '--from' needs a value"}, true},
    {"-j", false, "", "", 2, {"sonbus: option '-j' needs a value"}, true},
    {"-j 0", false, "", "", 2, {"sonbus: --threads needs a number from 1 to 64, not \"0\""}, true},
    {"-o ''", false, "", "", 2, {"sonbus: --output needs a file name"}, true},
    {"--directory=", false, "", "", 2, {"sonbus: --directory needs a folder name"}, true},
    {"--facts 9", false, "", "", 2,
     {"sonbus: --facts needs the number of a file descriptor open for writing, not \"9\""}, true},
    {"--facts 0 </dev/null", false, "", "", 2, {"sonbus: --facts needs the number of a file"}, true},
    {"--facts 3x", false, "", "", 2, {"sonbus: --facts needs the number of a file"}, true},
    {"stray", false, "", "", 2, {"sonbus: unexpected argument \"stray\""}, true},
    {"-q stray", false, "", "", 2, {"sonbus: unexpected argument \"stray\""}, true},
    // options that contradict each other: exit 2, never 1
    {"--from 3", false, "", "", 2, {"sonbus: --from goes with --play"}, false},
    {"--play -o x.wav", false, "", "", 2, {"sonbus: --play writes no file", "--output goes without it"}, false},
    {"--play --force", false, "", "", 2, {"--force goes without it"}, false},
    {"--play --loudness -14", false, "", "", 2, {"--loudness goes without it"}, false},
    {"--play --loudness off", false, "", "", 2, {"--loudness goes without it"}, false},
    {"--play --ceiling -1", false, "", "", 2, {"--ceiling goes without it"}, false},
    {"--play --stems", false, "", "", 2, {"--stems goes without it"}, false},
    {"--play --format wav", false, "", "", 2, {"--format goes without it"}, false},
    {"--play --no-play", false, "", "", 2, {"--no-play goes without it"}, false},
    {"--play --gain-only", false, "", "", 2, {"--gain-only goes without it"}, false},
    {"--play --channel-stems pre", false, "", "", 2, {"--channel-stems goes without it"}, false},
    {"--analyze --play", false, "", "", 2,
     {"sonbus: --analyze measures the mix and plays nothing; --play goes without it"}, false},
    {"--analyze --play-mix", false, "", "", 2,
     {"sonbus: --analyze measures the mix and plays nothing; --play-mix goes without it"}, false},
    {"--channel-stems=both", false, "", "", 2,
     {"sonbus: --channel-stems needs post or pre, not \"both\""}, true},
    // noise-shaped dither for a mix that is not 16-bit: dithered flat, said
    {"-q --noise-shaping -o x.mix", true, "", "", 0,
     {"sonbus: warning: noise-shaped dither is for 16-bit output: this 24-bit mix is dithered "
      "flat"}, false},
    // switches and words the reader took otherwise refuse the project
    {"-q", true, "", "gainonly\tyes\n", 1,
     {"sonbus: prefs.txt line 3: gainonly yes: \"gainonly\" takes no value, its line alone turns "
      "it on"}, false},
    {"-q", true, "", "noiseshaping\toff\n", 1, {"noiseshaping off: \"noiseshaping\" takes no value"},
     false},
    {"-q", true, "", "channelstems\tboth\n", 1,
     {"sonbus: prefs.txt line 3: channelstems both is neither post nor pre; the project is not "
      "mixed"}, false},
    {"--play --play-mix", false, "", "", 2, {"sonbus: --play-mix goes without --play"}, false},
    {"--play-mix --stems", false, "", "", 2,
     {"sonbus: --play-mix plays the mix file as it was written; --stems goes without it"}, false},
    {"--play-mix --from 2", false, "", "", 2, {"sonbus: --from goes with --play"}, false},
    {"--format flac -o x.wav", false, "", "", 2,
     {"sonbus: the output x.wav is named as a WAV file but the format is FLAC; name it .flac or "
      "choose the format wav"}, false},
    {"--format wav -o x.FLAC", false, "", "", 2, {"is named as a FLAC file but the format is WAV"}, false},
    // a setting for a mono mix given for a stereo one
    {"-q --dual-mono -o x.mix", true, "", "", 0,
     {"sonbus: warning: --dual-mono changes nothing here: it meters a mono mix, and this mix is "
      "stereo"}, false},
    // a device for a mix that is not played
    {"-q -d hw:0", true, "", "", 2,
     {"sonbus: --device goes with --play, or with play mode 1 in prefs.txt"}, false},
    {"-q -d nosuch -o x.mix", true, "", "play\t1\n", 1,
     {"sonbus: the mix is written but cannot be played: cannot open audio device \"nosuch\""},
     false},
    // an output named as a file of a format the engine does not write
    {"-q -o x.mp3", true, "", "", 2,
     {"sonbus: the output x.mp3 is named as an MP3 file but the format is WAV; name it .wav or "
      "choose the format mp3"}, false},
    {"-q -o x.aac", true, "", "", 2,
     {"sonbus: the output x.aac is named as an AAC file but the format is WAV; name it .wav (the "
      "engine writes WAV, FLAC, MP3 and Opus)"}, false},
    {"-q -o x.ogg", true, "", "", 2, {"named as an Ogg file but the format is WAV"}, false},
    {"-q -o x.AIFF", true, "", "", 2, {"named as an AIFF file but the format is WAV"}, false},
    {"-q -o x.aif", true, "", "format\tflac\n", 2, {"named as an AIFF file but the format is FLAC; name it .flac"}, false},
    {"-q -o x.wav", true, "", "format\tflac\n", 2, {"x.wav is named as a WAV file but the format is FLAC"}, false},
    {"-q -o x.mix", true, "", "", 0, {}, false},
    // the reader's messages, as warnings naming the line, numbers 1-based
    {"-q", true, "sub\t1\t1,200\n", "", 0,
     {"sonbus: warning: faders.txt line 2: submix 1 lists channel \"200\", but the channels are 1 "
      "to 127; it is passed over"}, false},
    {"-q", true, "VCA:\t3\t0\n", "", 0,
     {"sonbus: warning: faders.txt line 2: VCA 3 lists channel \"0\""}, false},
    {"-q", true, "sub\t9\t1\n", "", 0,
     {"sonbus: warning: faders.txt line 2: \"sub\" names submix \"9\", but the submixes are 1 to 8; "
      "the line is passed over"}, false},
    {"-q", true, "hp\t300\t100\nhp\tG\t9\t100\n", "", 0,
     {"sonbus: warning: faders.txt line 2: \"hp\" names channel \"300\"",
      "sonbus: warning: faders.txt line 3: \"hp\" names channel \"G 9\""}, false},
    // the master's reverb sends are not mixed, and said so
    {"-q", true, "rev\tM\t-6\ntrev\tM\t-3\n", "", 0,
     {"sonbus: warning: faders.txt line 2: the master's reverb send (\"rev M\") is not mixed",
      "sonbus: warning: faders.txt line 3: the master's tap reverb send (\"trev M\") is not mixed"},
     false},
    {"-q", true, "rev\tM\t-6\nrev\t07\t-3\n", "", 0,
     {"sonbus: warning: faders.txt line 2: the master's reverb send (\"rev M\") is not mixed"},
     false},
    {"-q", true, "rev\t7\t-3\nrev\t00\t-6\n", "", 0,
     {"sonbus: warning: faders.txt line 3: the master's reverb send (\"rev M\") is not mixed"},
     false},
    // a refused value as the file holds it, long numbers shortened
    {"-q", true, "", "tail\t1e30\n", 1,
     {"sonbus: prefs.txt line 3: tail 1e+30 s is out of range (at most 9999 s); the project is "
      "not mixed"}, false},
    {"--play -q --from 1e30", true, "", "", 1,
     {"sonbus: nothing to play from 1e+30 s: the range ends at 1.000 s"}, false},
    {"--play -q --from 1e308", true, "", "", 1, {"sonbus: nothing to play from 1e+308 s:"}, false},
    {"-q", true, "", "pan\t1e25\n", 0,
     {"sonbus: warning: prefs.txt: a value was out of range: pan 1e+25 read as 6"}, false},
    // folders named as the user gave them
    {"-q -o nowhere/x.wav", true, "", "", 1,
     {"sonbus: cannot write nowhere/x.wav: its folder nowhere/ does not exist"}, false},
    {"-q -o a.wav/x.wav", true, "", "", 1,
     {"sonbus: cannot write a.wav/x.wav: its folder a.wav/ is not a folder"}, false},
    {"-q", true, "", "mixdir\ta.wav\n", 1,
     {"sonbus: the mix directory a.wav (mixdir in prefs.txt) is not a folder"}, false},
    {"-q", true, "", "mixdir\t/no/such/folder\n", 1,
     {"sonbus: the mix directory /no/such/folder (mixdir in prefs.txt) does not exist"}, false},
    {"-q -C /no/such/folder", false, "", "", 1,
     {"sonbus: cannot use project folder /no/such/folder: No such file or directory"}, false},
};
// clang-format on

TEST_F(WordingTest, MessagesOfTheTable) {
  for (const WordingCase& c : kCases) {
    const std::string what = std::string(c.args) + " " + c.faders + c.prefs;
    for (const char* name : {"x.wav", "x.mp3", "x.ogg", "x.AIFF", "x.aif", "x.mix", "out.wav"})
      std::remove(name);
    if (c.project) WriteProject(c.faders, c.prefs);
    EXPECT_EQ(Run(c.args), c.status) << what << ": " << err_;
    std::size_t at = 0;
    for (const char* words : c.says) {
      at = err_.find(words, at);
      EXPECT_NE(at, std::string::npos) << what << ": \"" << words << "\" in: " << err_;
    }
    const std::vector<std::string> lines = LinesOf(err_);
    for (std::size_t i = 0; i < lines.size(); ++i) {
      if (c.usage_line && i == 1) continue;
      EXPECT_EQ(lines[i].rfind("sonbus: ", 0), 0u) << what << ": " << lines[i];
    }
    if (c.usage_line) {
      ASSERT_EQ(lines.size(), 2u) << what << ": " << err_;
      EXPECT_EQ(lines[1], kTry) << what;
    }
    // getopt's own words, the full path and the whole help are gone; the
    // reader's console messages never reach standard output
    EXPECT_EQ(err_.find(SONBUS_BINARY), std::string::npos) << what << ": " << err_;
    EXPECT_EQ(err_.find("Usage:"), std::string::npos) << what << ": " << err_;
    EXPECT_EQ(out_.find("out of range"), std::string::npos) << what << ": " << out_;
    // a refusal writes nothing
    if (c.status != 0) {
      for (const char* name : {"x.wav", "x.mp3", "x.ogg", "x.AIFF", "x.aif", "out.wav"})
        EXPECT_FALSE(FileExists(name)) << what << ": " << name;
    }
  }
}

// Standard output on a full device: a progress line and the summary fail
// the render alike, with the same words, and no mix is left.
TEST_F(WordingTest, LineThatCannotBeWrittenFailsTheRenderWhicheverItIs) {
  WriteProject("", "");
  for (const char* args : {"", "-q"}) {
    std::remove("out.wav");
    EXPECT_EQ(Run(args, "/dev/full"), 1) << args << ": " << err_;
    EXPECT_EQ(err_, "sonbus: cannot write to standard output: No space left on device\n") << args;
    EXPECT_FALSE(FileExists("out.wav")) << args;
    EXPECT_EQ(Listing(".").count("out.wav"), 0u);
  }
  // and with a loudness target, whose report comes after two passes
  EXPECT_EQ(Run("-q --loudness -20", "/dev/full"), 1) << err_;
  EXPECT_FALSE(FileExists("out.wav"));
  EXPECT_EQ(Run("-q"), 0) << err_;
  EXPECT_TRUE(FileExists("out.wav"));
}

// Playing a project whose prefs.txt sets a loudness target plays the mix
// as mixed, and says that the target is left out; --quiet leaves out the
// position lines.
TEST_F(WordingTest, PlaybackSaysWhatItLeavesOut) {
  WriteFileText("asoundrc", "pcm.!default { type null }\n");
  ::setenv("ALSA_CONFIG_PATH", (dir_ + "/asoundrc").c_str(), 1);
  WriteProject("", "loudness\t-14\n");
  const int status = Run("--play -q");
  ::unsetenv("ALSA_CONFIG_PATH");
  EXPECT_EQ(status, 0) << err_;
  EXPECT_NE(err_.find("sonbus: warning: the loudness target of prefs.txt (-14.0 LUFS) is not "
                      "applied in playback"),
            std::string::npos)
      << err_;
  EXPECT_EQ(out_.find("position: "), std::string::npos) << out_;
  EXPECT_NE(out_.find("Playback ended at 0:01.000"), std::string::npos) << out_;
}

// Playback's lines on a full device: a position line or the last line
// that cannot be written fails the playback as it fails a render, never
// "played" with exit status 0.
TEST_F(WordingTest, PlaybackLineThatCannotBeWrittenFailsThePlayback) {
  WriteFileText("asoundrc", "pcm.!default { type null }\n");
  ::setenv("ALSA_CONFIG_PATH", (dir_ + "/asoundrc").c_str(), 1);
  WriteProject("", "");
  for (const char* args : {"--play", "--play -q", "--play --from 0.5"}) {
    EXPECT_EQ(Run(args, "/dev/full"), 1) << args << ": " << err_;
    EXPECT_EQ(err_, "sonbus: cannot write to standard output: No space left on device\n") << args;
  }
  EXPECT_EQ(Run("--play -q"), 0) << err_;
  ::unsetenv("ALSA_CONFIG_PATH");
}

// Lengths past an hour have hours; the figures a hair below full scale
// read as full scale, never "-0.0".
TEST(SummaryWords, HoursAndFullScale) {
  RenderSummary s;
  s.path = "out.wav";
  s.rate = 1000;
  s.channels = 2;
  s.frames = 1000LL * (125 * 60 + 1);
  s.peak_db = -1e-6;
  s.true_peak_db = 0.3;
  s.lufs = -20;
  const std::string line = SummaryLine(s);
  EXPECT_NE(line.find("Mixed out.wav: 2:05:01.000 (1000 Hz"), std::string::npos) << line;
  EXPECT_NE(line.find("peak 0.0 dBFS"), std::string::npos) << line;
  EXPECT_NE(line.find("true peak 0.3 dBTP"), std::string::npos) << line;
  s.frames = 1000LL * 3599;
  EXPECT_NE(SummaryLine(s).find("Mixed out.wav: 59:59.000 ("), std::string::npos);
}

// The limiter's time over 0.5 dB is left out when it never reduced the
// mix that much, and a short one is never "0.0 s".
TEST(SummaryWords, LimiterTimeOnlyWhereItReducedByMoreThanHalfADecibel) {
  RenderSummary s;
  s.channels = 2;
  s.target = s.limited = true;
  s.target_lufs = s.lufs = -14;
  const struct {
    double limit_db, seconds;
    const char* says;
  } cases[] = {
      {0.3, 0, "reducing the mix by up to 0.3 dB; written "},
      {0.8, 0.02, "reducing the mix by up to 0.8 dB, by more than 0.5 dB during less than 0.1 s;"},
      {6.0, 1.18, "reducing the mix by up to 6.0 dB, by more than 0.5 dB during 1.2 s;"},
  };
  for (const auto& c : cases) {
    s.limit_db = c.limit_db;
    s.limited_seconds = c.seconds;
    const std::vector<std::string> lines = DeliveryLines(s);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find(c.says), std::string::npos) << lines[0];
    EXPECT_EQ(lines[0].find("during 0.0 s"), std::string::npos) << lines[0];
  }
}

}  // namespace
}  // namespace sonbus
