// The start-up recall: a folder that holds a project opens with it, as
// "Recall All" would read it, and the status line names the files read and
// any that could not be.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "app/commands.h"
#include "model/model.h"
#include "support/sample_projects.h"
#include "support/test_support.h"

namespace {

using StartupRecallTest = ProjectTest;

// The whole project as the three writers put it, after a store into a
// scratch folder (so the folder under test keeps its files).
std::string ProjectAsStored() {
  char tmpl[] = "/tmp/faderwerk-stored-XXXXXX";
  EXPECT_NE(mkdtemp(tmpl), nullptr);
  char here[4096];
  EXPECT_NE(getcwd(here, sizeof here), nullptr);
  EXPECT_EQ(chdir(tmpl), 0);
  SaveAll();
  const std::string text = ReadFileText("faders.txt") + "\n--\n" + ReadFileText("prefs.txt") +
                           "\n--\n" + ReadFileText("tracks.txt");
  EXPECT_EQ(chdir(here), 0);
  std::remove((std::string(tmpl) + "/faders.txt").c_str());
  std::remove((std::string(tmpl) + "/prefs.txt").c_str());
  std::remove((std::string(tmpl) + "/tracks.txt").c_str());
  rmdir(tmpl);
  return text;
}

TEST_F(StartupRecallTest, AnEmptyFolderStartsFresh) {
  EXPECT_FALSE(StartupRecall());
  EXPECT_EQ(StatusLine(), "Faderwerk 1.065");
  EXPECT_FALSE(FileExists("faders.txt"));
}

TEST_F(StartupRecallTest, GivesTheSameProjectAsRecallAll) {
  MakeTypicalProject();
  SaveAll();
  const std::string stored = ProjectAsStored();

  ClearInternalArrays();
  ASSERT_TRUE(StartupRecall());
  EXPECT_EQ(StatusLine(), "Recalled faders.txt, tracks.txt, prefs.txt");
  const std::string at_start = ProjectAsStored();
  EXPECT_EQ(at_start, stored);

  ClearInternalArrays();
  RecallAll();
  EXPECT_EQ(ProjectAsStored(), at_start);
}

TEST_F(StartupRecallTest, NamesWhatWasReadAndWhatCouldNotBe) {
  const struct {
    const char* name;
    void (*make)();
    const char* status;
  } cases[] = {
      {"only prefs.txt", [] { WriteFileText("prefs.txt", "pre\ton\nend\n"); },
       "Recalled prefs.txt"},
      {"only tracks.txt", [] { WriteFileText("tracks.txt", "1 kick.wav +\nend\n"); },
       "Recalled tracks.txt"},
      {"an empty faders.txt",
       [] {
         WriteFileText("faders.txt", "");
         WriteFileText("prefs.txt", "end\n");
       },
       "Recalled prefs.txt; faders.txt file is empty"},
      {"a faders.txt that is a folder", [] { mkdir("faders.txt", 0755); },
       "faders.txt is not a regular file"},
      {"a link that leads nowhere",
       [] {
         if (symlink("gone.txt", "faders.txt") != 0) std::abort();
         WriteFileText("tracks.txt", "end\n");
       },
       "Recalled tracks.txt; Cannot read faders.txt: No such file or directory"},
      // Recall All repeats a reader's warning at its end, after the later
      // readers' reports: shown once.
      {"a value out of range", [] { WriteFileText("prefs.txt", "pan\t7\nend\n"); },
       "Recalled prefs.txt; prefs.txt: 1 value was out of range: pan 7 read as 6"},
      {"a document value out of range, then the track names",
       [] {
         WriteFileText("faders.txt", "Mix\np\t2\t-300\nend\n");
         WriteFileText("tracks.txt", "1 kick.wav +\nend\n");
       },
       "Recalled faders.txt, tracks.txt; faders.txt: 1 value was out of range: p 2 -300 read as "
       "-100"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (const char* f : {"faders.txt", "prefs.txt", "tracks.txt"}) {
      std::remove(f);
      rmdir(f);
    }
    std::strcpy(tbuffer, "Faderwerk 1.065");
    c.make();
    ASSERT_TRUE(StartupRecall());
    EXPECT_EQ(StatusLine(), c.status);
  }
}

TEST_F(StartupRecallTest, ANamedPipeIsNotReadAndTheOtherFilesAreRecalled) {
  // Nobody writes into the pipe: reading it would never end. The regular
  // files are recalled, so a later store keeps what they hold.
  WriteFileText("tracks.txt", "1 kick.wav +\nend\n");
  ASSERT_EQ(mkfifo("prefs.txt", 0644), 0);
  EXPECT_TRUE(StartupRecall());
  EXPECT_EQ(StatusLine(), "Recalled tracks.txt; prefs.txt is not a regular file");
  EXPECT_STREQ(NameBuffer[1], "kick.wav");
}

TEST_F(StartupRecallTest, ReadsTheValuesIntoTheProject) {
  WriteFileText("tracks.txt", "1 lead vocal.wav ++\nend\n");
  WriteFileText("prefs.txt", "pre\ton\nend\n");
  ASSERT_TRUE(StartupRecall());
  EXPECT_STREQ(NameBuffer[1], "lead vocal.wav");
  EXPECT_EQ(SoloArray[1], 1);
  EXPECT_EQ(PreviewOn, 1);
}

}  // namespace
