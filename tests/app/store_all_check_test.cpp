// Store All decides for every project file before it writes any: a file
// that another program changed is asked about, one that cannot be stored
// refuses the whole store, and a file held back leaves every file as it was.
// "Recall it first" takes that one file in as one undo step.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "app/commands.h"
#include "history/history.h"
#include "model/model.h"
#include "support/test_support.h"

namespace {

std::vector<std::string> g_asked;
std::deque<OverwriteAnswer> g_answers;

OverwriteAnswer Answer(const char* file, const std::string&) {
  g_asked.push_back(file);
  if (g_answers.empty()) return OverwriteAnswer::Cancel;
  const OverwriteAnswer a = g_answers.front();
  g_answers.pop_front();
  return a;
}

const char* const kFiles[] = {"prefs.txt", "tracks.txt", "faders.txt"};

class StoreAllCheckTest : public ProjectTest {
 protected:
  void SetUp() override {
    ProjectTest::SetUp();
    g_asked.clear();
    g_answers.clear();
    SetOverwriteQuestion(Answer);
    Prepare();
  }
  // A stored project, recalled, then edited in all three files.
  void Prepare() {
    for (const char* f : kFiles) unlink(f);
    ClearInternalArrays();
    ForgetSeenFiles();
    g_asked.clear();
    WriteFileText("prefs.txt", "pre\toff\nend\n");
    WriteFileText("tracks.txt", "1 kick.wav +\nend\n");
    WriteFileText("faders.txt", "theMix\nend\n");
    RecallAll();
    HistoryReset();
    PreviewOn = 1;
    CopyToCell(NameBuffer[1], "snare.wav");
    CopyToCell(MixName, "edited");
    HistoryCheckpoint();
  }
  void TearDown() override {
    SetOverwriteQuestion(nullptr);
    ProjectTest::TearDown();
  }
};

// Another program's edit of faders.txt that keeps its length and its time.
void SameLengthEditTimeKept() {
  struct stat st;
  ASSERT_EQ(stat("faders.txt", &st), 0);
  WriteFileText("faders.txt", "theMax\nend\n");
  const struct timespec times[2] = {st.st_atim, st.st_mtim};
  ASSERT_EQ(utimensat(AT_FDCWD, "faders.txt", times, 0), 0);
}

// A file's bytes, or what it is when it is no regular file (a named pipe
// is never opened: it would block).
std::string Snapshot(const char* path) {
  struct stat st;
  if (lstat(path, &st) != 0) return "<missing>";
  if (!S_ISREG(st.st_mode)) return "<not a regular file>";
  return ReadFileText(path);
}

}  // namespace

TEST_F(StoreAllCheckTest, WritesOnlyWhenEveryFileMayBeWritten) {
  using A = OverwriteAnswer;
  const struct {
    const char* name;
    std::function<void()> other_program;  // what it does to the files first
    std::vector<A> answers;
    std::vector<std::string> asked;
    bool stored;  // all three written; else all three as the other left them
  } cases[] = {
      {"nothing changed on disk", [] {}, {}, {}, true},
      {"faders.txt changed, Cancel",
       [] { WriteFileText("faders.txt", "other\nend\n"); },
       {A::Cancel},
       {"faders.txt"},
       false},
      {"faders.txt changed, Recall it first",
       [] { WriteFileText("faders.txt", "other\nend\n"); },
       {A::RecallFirst},
       {"faders.txt"},
       false},
      {"faders.txt changed, Overwrite",
       [] { WriteFileText("faders.txt", "other\nend\n"); },
       {A::Overwrite},
       {"faders.txt"},
       true},
      {"prefs.txt and faders.txt changed, Overwrite then Cancel",
       [] {
         WriteFileText("prefs.txt", "pre\toff\nmono\nend\n");
         WriteFileText("faders.txt", "other\nend\n");
       },
       {A::Overwrite, A::Cancel},
       {"prefs.txt", "faders.txt"},
       false},
      {"faders.txt edited with its length and time kept",
       SameLengthEditTimeKept,
       {A::Cancel},
       {"faders.txt"},
       false},
      {"tracks.txt became a named pipe: refused, nothing asked",
       [] {
         unlink("tracks.txt");
         ASSERT_EQ(mkfifo("tracks.txt", 0644), 0);
         WriteFileText("faders.txt", "other\nend\n");
       },
       {},
       {},
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Prepare();  // each case from the same edited project
    c.other_program();
    std::vector<std::string> before;
    for (const char* f : kFiles) before.push_back(Snapshot(f));
    g_answers.assign(c.answers.begin(), c.answers.end());
    EXPECT_EQ(StoreAll(), c.stored);
    EXPECT_EQ(g_asked, c.asked);
    for (int i = 0; i < 3; ++i) {
      SCOPED_TRACE(kFiles[i]);
      if (c.stored) {
        EXPECT_NE(Snapshot(kFiles[i]), before[i]);
      } else {
        EXPECT_EQ(Snapshot(kFiles[i]), before[i]);
      }
    }
    if (c.stored) {
      EXPECT_EQ(StatusLine(), "Save Complete");
    }
  }
}

TEST_F(StoreAllCheckTest, ARefusedFileIsNamedAndStopsEverything) {
  ASSERT_EQ(unlink("tracks.txt"), 0);
  ASSERT_EQ(mkfifo("tracks.txt", 0644), 0);
  std::string failure;
  bool held_back = false;
  EXPECT_FALSE(WriteAllFiles(failure, &held_back));
  EXPECT_TRUE(held_back);
  EXPECT_EQ(failure, "Nothing stored: tracks.txt is not a regular file");
  EXPECT_EQ(ReadFileText("prefs.txt"), "pre\toff\nend\n");
}

TEST_F(StoreAllCheckTest, RecallItFirstTakesInThatFileAloneAsOneUndoStep) {
  WriteFileText("faders.txt", "other\nend\n");
  EXPECT_EQ(UnstoredChangesText(ProjectFile::Faders), "mix name");
  g_answers = {OverwriteAnswer::RecallFirst};
  EXPECT_FALSE(StoreAll());
  EXPECT_EQ(StatusLine(), "Recalled faders.txt as it is on disk; not stored");
  EXPECT_STREQ(MixName, "other");
  // The edits of the other files are kept, and still unstored.
  EXPECT_EQ(PreviewOn, 1);
  EXPECT_STREQ(NameBuffer[1], "snare.wav");
  EXPECT_TRUE(HistoryFileUnstored(ProjectFile::Prefs));
  EXPECT_TRUE(HistoryFileUnstored(ProjectFile::Tracks));
  EXPECT_EQ(UnstoredChangesText(ProjectFile::Faders), "");
  HistoryCheckpoint();
  EXPECT_EQ(HistoryUndo(), "Recall Faders / Effects");
  EXPECT_STREQ(MixName, "edited");
  EXPECT_EQ(PreviewOn, 1);
  EXPECT_EQ(UnstoredChangesText(ProjectFile::Faders), "mix name");
  // faders.txt is now known as the other program left it: the next Store
  // All asks nothing and writes the edits back.
  g_asked.clear();
  EXPECT_TRUE(StoreAll());
  EXPECT_TRUE(g_asked.empty());
  EXPECT_EQ(ReadFileText("faders.txt").rfind("edited\n", 0), 0u);
}

using UnstoredChanges = ProjectTest;

TEST_F(UnstoredChanges, NamesWhatTheFileDoesNotHoldByKind) {
  HistoryReset();
  EXPECT_EQ(UnstoredChangesText(ProjectFile::Faders), "");
  CopyToCell(MixName, "new name");
  Volume[5 * NUM_INDICES + 2] = -3.0f;
  Volume[6 * NUM_INDICES + 2] = -4.0f;
  Pcomp[3][1] = -12.0f;
  EXPECT_EQ(UnstoredChangesText(ProjectFile::Faders), "2 levels, Peak Comp threshold, mix name");
  EXPECT_EQ(UnstoredChangesText(ProjectFile::Prefs), "");
  PreviewOn = 1;
  EXPECT_EQ(UnstoredChangesText(ProjectFile::Prefs), "preview mode");
  // Many kinds: the first four, then how many more changes.
  for (int slot = 1; slot <= 5; ++slot) Pan[slot] = 0.5f;
  SubAsn[0][0] = 1;
  SubAsn[1][0] = 1;
  EXPECT_EQ(UnstoredChangesText(ProjectFile::Faders),
            "2 levels, 5 pans, Peak Comp threshold, 2 submix routings and 1 more");
  HistoryReset();
  EXPECT_EQ(UnstoredChangesText(ProjectFile::Faders), "");
  ClearInternalArrays();
  HistoryReset();
}

TEST_F(StoreAllCheckTest, AFileChangedWhileAQuestionWaitsIsAskedAboutBeforeAnythingIsWritten) {
  WriteFileText("faders.txt", "other\nend\n");
  // While the question about faders.txt is open, the other program stores
  // prefs.txt too; the user overwrites faders.txt, then cancels prefs.txt.
  SetOverwriteQuestion([](const char* file, const std::string& why) {
    if (std::string(file) == "faders.txt") WriteFileText("prefs.txt", "pre\toff\nmono\nend\n");
    return Answer(file, why);
  });
  g_answers = {OverwriteAnswer::Overwrite, OverwriteAnswer::Cancel};
  EXPECT_FALSE(StoreAll());
  EXPECT_EQ(g_asked, (std::vector<std::string>{"faders.txt", "prefs.txt"}));
  EXPECT_EQ(ReadFileText("prefs.txt"), "pre\toff\nmono\nend\n");
  EXPECT_EQ(ReadFileText("tracks.txt"), "1 kick.wav +\nend\n");
  EXPECT_EQ(ReadFileText("faders.txt"), "other\nend\n");
  // Both overwritten: one more round asks nothing and all three are written.
  Prepare();
  WriteFileText("faders.txt", "other\nend\n");
  g_answers = {OverwriteAnswer::Overwrite, OverwriteAnswer::Overwrite};
  EXPECT_TRUE(StoreAll());
  EXPECT_EQ(g_asked, (std::vector<std::string>{"faders.txt", "prefs.txt"}));
  EXPECT_EQ(ReadFileText("faders.txt").rfind("edited\n", 0), 0u);
}
