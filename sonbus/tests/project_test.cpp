// Reading the project folder: a project whose numbers are not all numbers
// is refused, naming the line and the value, and nothing is written.
#include "project/project.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "project/routing.h"
#include "render_fixture.h"

namespace sonbus {
namespace {

void Write(const std::string& path, const std::string& text) { WriteFileText(path, text); }

// The render tests' temporary folder, with a track list and render settings
// of its own; each test writes its faders.txt.
class ProjectLoad : public RenderTest {
 protected:
  void SetUp() override {
    RenderTest::SetUp();
    Write("tracks.txt", "1 ---- off\nend\n");
    Write("prefs.txt", "pre\toff\npan\t3.0\nend\n");
  }
};

TEST_F(ProjectLoad, ValuesThatAreNotNumbersRefuseTheProject) {
  const struct {
    const char* faders;
    const char* prefs;
    const char* error;
  } cases[] = {
      {"Mix\nhp\t1\tnan\ncomp\t2\t1\tinf\t1\t1\nend\n", nullptr,
       "faders.txt line 2: hp 1 nan is not a number (nor is 1 more value); the project is not "
       "mixed"},
      {"Mix\nt\t0\t0\t0\nv\t3\t1e39\nend\n", nullptr,
       "faders.txt line 3: v 3 1e39 is not a number; the project is not mixed"},
      {"Mix\nend\n", "pan\tinf\nend\n",
       "prefs.txt line 1: pan inf is not a number; the project is not mixed"},
      // whole-number fields: a slot, a submix number, a setting
      {"Mix\nt\t0\t0\t0\nv\tinf\t-20\nend\n", "pan\t3.0\nend\n",
       "faders.txt line 3: v inf is not a number; the project is not mixed"},
      {"Mix\nhp\tnan\t500\nsub\tx\t1\nend\n", nullptr,
       "faders.txt line 2: hp nan is not a number (nor is 1 more value); the project is not mixed"},
      {"Mix\nend\n", "dither\tinf\nend\n",
       "prefs.txt line 1: dither inf is not a number; the project is not mixed"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.faders);
    Write("faders.txt", c.faders);
    if (c.prefs) Write("prefs.txt", c.prefs);
    std::string error;
    EXPECT_FALSE(LoadProject(error));
    EXPECT_EQ(error, c.error);
  }
  Write("faders.txt", "Mix\nhp\t1\t80\nend\n");
  Write("prefs.txt", "pan\t3.0\nend\n");
  std::string error;
  EXPECT_TRUE(LoadProject(error)) << error;
}

// Files saved on Windows read as the editor reads them: CR LF line ends,
// tabs between the fields of tracks.txt.
TEST_F(ProjectLoad, WindowsLineEndsAndTabsReadAsTheEditorReadsThem) {
  Write("faders.txt", "Mix\r\nhp\t1\t80\r\nend\r\n");
  Write("tracks.txt", "1\tkick.wav\t+\r\n2 snare.wav off\r\nend\r\n");
  Write("prefs.txt", "pre\ton\r\nmono\r\nwavdir\taudio\r\nend\r\n");
  std::string error;
  ASSERT_TRUE(LoadProject(error)) << error;
  EXPECT_STREQ(NameBuffer[1], "kick.wav");
  EXPECT_EQ(MuteArray[1], 0);
  EXPECT_STREQ(NameBuffer[2], "snare.wav");
  EXPECT_EQ(MuteArray[2], 1);
  EXPECT_EQ(PreviewOn, 1);
  EXPECT_EQ(monoOn, 1);
  EXPECT_STREQ(WavDirName, "audio");
  EXPECT_EQ(TrackPath(1), "audio/kick.wav");
  EXPECT_STREQ(MixName, "Mix");
}

// Names cut or changed on reading, and a key line that blanks before it
// make a foreign line (its effect is not mixed), are mixed with a warning
// that says what the editor's recall says.
TEST_F(ProjectLoad, NamesChangedOnReadingAndIndentedKeyLinesAreWarnings) {
  const struct {
    std::string faders;
    const char* tracks;
    std::string warning;
  } cases[] = {
      {std::string(130, 'm') + "\nend\n", nullptr,
       "faders.txt: the mix name (line 1) was longer than 127 characters and was cut"},
      {"Mix\nsub\t2\t1\nsubname\t2\t" + std::string(1000, 's') + "\nend\n", nullptr,
       "faders.txt: the name of submix 2 (line 3) was longer than 127 characters and was cut"},
      {"Mix\ncue\t" + std::string(100, 'c') + "\nt\t0\t0\t0\nend\n", nullptr,
       "faders.txt: the cue name of time index 1 (line 2) was longer than 63 characters and was "
       "cut"},
      {"Mix\nend\n", "1 a\rb.wav +\nend\n",
       "tracks.txt: the name of track 1 (line 1) held a carriage return, read as a blank"},
      {"Mix\nhp\t1\t80\n\n  comp\t1\t-12\t10\t200\t2\nend\n", nullptr,
       "line 4 of faders.txt starts with blanks: kept as a foreign line"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.warning);
    Write("faders.txt", c.faders);
    Write("tracks.txt", c.tracks ? c.tracks : "1 ---- off\nend\n");
    std::string error;
    std::vector<std::string> warnings;
    ASSERT_TRUE(LoadProject(error, &warnings)) << error;
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0], c.warning);
  }
  EXPECT_EQ(Pcomp[1][0], 0.0f);  // the indented line is not mixed
}

// "~/" in the wavefile and mix directories is the home folder, as in Path.
TEST_F(ProjectLoad, HomeFolderInTheWavefileAndMixDirectories) {
  const char* home = std::getenv("HOME");
  const std::string old_home = home ? home : "";
  setenv("HOME", "/home/someone", 1);
  CopyToCell(WavDirName, "~/w");
  CopyToCell(MixDirName, "~/mixes");
  Track(1, "a.wav");
  Track(2, "/abs/b.wav");
  EXPECT_EQ(TrackPath(1), "/home/someone/w/a.wav");
  EXPECT_EQ(TrackPath(2), "/abs/b.wav");
  EXPECT_EQ(DefaultOutputPath(), "/home/someone/mixes/out.wav");
  CopyToCell(WavDirName, "~");
  EXPECT_EQ(TrackPath(1), "/home/someone/a.wav");
  CopyToCell(WavDirName, "~other/w");  // only the user's own home
  EXPECT_EQ(TrackPath(1), "~other/w/a.wav");
  if (home)
    setenv("HOME", old_home.c_str(), 1);
  else
    unsetenv("HOME");
}

TEST_F(ProjectLoad, TheEngineExitsWithOneAndWritesNothing) {
  Write("faders.txt", "Mix\nrtn\tnan\t2\nend\n");
  const auto before = Listing(".");
  const int status = std::system((std::string(SONBUS_BINARY) + " >run.out 2>run.err").c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
  EXPECT_EQ(FileBytes("run.err"),
            "sonbus: faders.txt line 2: rtn nan is not a number; the project is not mixed\n");
  auto after = Listing(".");
  after.erase("run.out");
  after.erase("run.err");
  EXPECT_EQ(after, before);
}

}  // namespace
}  // namespace sonbus
