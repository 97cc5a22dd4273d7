// The question before a store replaces a project file that this program did
// not read, or that another program changed since it was recalled or
// stored: each answer keeps or replaces exactly what it says, and a
// whole-project command stops at a file held back.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "app/commands.h"
#include "document/document.h"
#include "model/model.h"
#include "settings/settings.h"
#include "support/test_support.h"

namespace {

struct Asked {
  std::string file;
  std::string why;
};
std::vector<Asked> g_asked;
OverwriteAnswer g_answer = OverwriteAnswer::Cancel;

OverwriteAnswer Answer(const char* file, const std::string& why) {
  g_asked.push_back({file, why});
  return g_answer;
}

class OverwriteGuardTest : public ProjectTest {
 protected:
  void SetUp() override {
    ProjectTest::SetUp();
    g_asked.clear();
    SetOverwriteQuestion(Answer);
  }
  void TearDown() override {
    SetOverwriteQuestion(nullptr);
    ProjectTest::TearDown();
  }
};

// Gives path a modification time one minute in the past, as a file that was
// last written some time ago has.
void AgeFile(const char* path) {
  struct timespec times[2];
  clock_gettime(CLOCK_REALTIME, &times[0]);
  times[0].tv_sec -= 60;
  times[1] = times[0];
  ASSERT_EQ(utimensat(AT_FDCWD, path, times, 0), 0);
}

const char kTracks[] = "1 kick.wav +\n2 snare.wav +\nend\n";
const char kChanged[] = "1 kick.wav +\n2 synth.wav +\nend\n";  // same size, other bytes
static_assert(sizeof kChanged == sizeof kTracks, "the same size");

}  // namespace

TEST_F(OverwriteGuardTest, AsksExactlyWhenTheFileOnDiskIsNotWhatThisProgramSaw) {
  const struct {
    const char* name;
    void (*before)();  // with tracks.txt holding kTracks
    const char* why;   // "" when the store must not ask
  } cases[] = {
      {"never recalled", [] {}, "tracks.txt exists but was never recalled"},
      {"recalled, then changed with the same size",
       [] {
         ReadTracksFile();
         AgeFile("tracks.txt");
         ReadTracksFile();
         WriteFileText("tracks.txt", kChanged);
       },
       "tracks.txt was changed by another program since it was last recalled or stored"},
      {"recalled, then grown",
       [] {
         ReadTracksFile();
         WriteFileText("tracks.txt", std::string(kTracks) + "3 hat.wav +\n");
       },
       "tracks.txt was changed by another program since it was last recalled or stored"},
      {"recalled, then only touched",
       [] {
         ReadTracksFile();
         AgeFile("tracks.txt");
       },
       ""},
      {"recalled", [] { ReadTracksFile(); }, ""},
      {"stored by this program",
       [] {
         ReadTracksFile();
         StoreTracksFile();
       },
       ""},
      {"removed after the recall",
       [] {
         ReadTracksFile();
         unlink("tracks.txt");
       },
       ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ForgetSeenFiles();
    ClearInternalArrays();
    g_asked.clear();
    g_answer = OverwriteAnswer::Cancel;
    WriteFileText("tracks.txt", kTracks);
    c.before();
    const bool exists = FileExists("tracks.txt");
    const std::string before = exists ? ReadFileText("tracks.txt") : "";
    const bool stored = StoreTracksFile();
    if (c.why[0] == '\0') {
      EXPECT_TRUE(g_asked.empty());
      EXPECT_TRUE(stored);
    } else {
      ASSERT_EQ(g_asked.size(), 1u);
      EXPECT_EQ(g_asked[0].file, "tracks.txt");
      EXPECT_EQ(g_asked[0].why, c.why);
      // Cancel: the file stays as the other program left it.
      EXPECT_FALSE(stored);
      EXPECT_EQ(ReadFileText("tracks.txt"), before);
      EXPECT_EQ(StatusLine(), std::string("Not stored: ") + c.why);
    }
  }
}

TEST_F(OverwriteGuardTest, RecallItFirstReadsTheFileAndStoresNothing) {
  WriteFileText("faders.txt", "theMix\nend\n");
  StageReadFromFile();
  WriteFileText("faders.txt", "otherMix\nend\n");  // a second editor stored
  g_answer = OverwriteAnswer::RecallFirst;
  EXPECT_FALSE(StoreFadersFile());
  EXPECT_EQ(ReadFileText("faders.txt"), "otherMix\nend\n");
  EXPECT_STREQ(MixName, "otherMix");
  EXPECT_EQ(StatusLine(), "Recalled faders.txt as it is on disk; not stored");
  // Now the program holds what is on disk: the next store asks nothing.
  g_asked.clear();
  EXPECT_TRUE(StoreFadersFile());
  EXPECT_TRUE(g_asked.empty());
}

TEST_F(OverwriteGuardTest, OverwriteReplacesTheFile) {
  WriteFileText("prefs.txt", "pre\ton\nend\n");
  g_answer = OverwriteAnswer::Overwrite;
  EXPECT_TRUE(StorePreferencesFile());
  ASSERT_EQ(g_asked.size(), 1u);
  EXPECT_EQ(ReadFileText("prefs.txt").rfind("pre\toff\n", 0), 0u);
}

TEST_F(OverwriteGuardTest, StoreAllStopsAtTheFileHeldBack) {
  // prefs.txt is written first: held back, neither tracks.txt nor
  // faders.txt is written.
  WriteFileText("prefs.txt", "pre\ton\nend\n");
  g_answer = OverwriteAnswer::Cancel;
  std::string failure;
  bool held_back = false;
  EXPECT_FALSE(WriteAllFiles(failure, &held_back));
  EXPECT_TRUE(held_back);
  EXPECT_EQ(failure, "Not stored: prefs.txt exists but was never recalled");
  EXPECT_EQ(ReadFileText("prefs.txt"), "pre\ton\nend\n");
  EXPECT_FALSE(FileExists("tracks.txt"));
  EXPECT_FALSE(FileExists("faders.txt"));
  SaveAll();
  EXPECT_EQ(StatusLine(), "Not stored: prefs.txt exists but was never recalled");
}

TEST_F(OverwriteGuardTest, AFileRecalledThroughALinkIsTheFileTheStoreWrites) {
  ASSERT_EQ(mkdir("elsewhere", 0755), 0);
  WriteFileText("elsewhere/tracks.txt", kTracks);
  ASSERT_EQ(symlink("elsewhere/tracks.txt", "tracks.txt"), 0);
  ReadTracksFile();
  EXPECT_TRUE(StoreTracksFile());
  EXPECT_TRUE(g_asked.empty());
  // The link is kept, its target written.
  struct stat st;
  ASSERT_EQ(lstat("tracks.txt", &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
}

TEST_F(OverwriteGuardTest, WithoutAQuestionAStoreReplacesAsBefore) {
  SetOverwriteQuestion(nullptr);
  WriteFileText("tracks.txt", kTracks);
  EXPECT_TRUE(StoreTracksFile());
  EXPECT_TRUE(g_asked.empty());
}
