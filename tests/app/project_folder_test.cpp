// The project folder: the list of recent folders (order, one of each, the
// cap, folders gone, hostile files), the start in a home folder without a
// project (nothing stored until a folder is chosen), and opening another
// folder or a new project there.
#include "app/project_folder.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <future>
#include <random>
#include <string>
#include <vector>

#include "app/commands.h"
#include "history/history.h"
#include "model/model.h"
#include "support/test_support.h"

namespace {

using Folders = std::vector<std::string>;

class ProjectFolderTest : public ProjectTest {
 protected:
  void SetUp() override {
    ProjectTest::SetUp();
    config_ = dir_ + "/config";
    xdg_ = std::make_unique<ScopedEnv>("XDG_CONFIG_HOME", config_.c_str());
  }
  void TearDown() override {
    // The folder state is the program's own: every test leaves it chosen.
    NoteStartFolder(true);
    SetStoreFolderAsker(nullptr);
    xdg_.reset();
    ProjectTest::TearDown();
  }
  std::string Folder(const std::string& name) {
    const std::string path = dir_ + "/" + name;
    mkdir(path.c_str(), 0755);
    return path;
  }
  std::string RecentFile() const { return config_ + "/faderwerk/recent"; }

  std::string config_;
  std::unique_ptr<ScopedEnv> xdg_;
};

TEST_F(ProjectFolderTest, RecentListPutsTheNewestFirstOnceAndKeepsEight) {
  const struct {
    const char* name;
    Folders before;
    std::string folder;
    Folders after;
  } cases[] = {
      {"into an empty list", {}, "/a", {"/a"}},
      {"newest first", {"/a", "/b"}, "/c", {"/c", "/a", "/b"}},
      {"one already listed moves to the front", {"/a", "/b", "/c"}, "/c", {"/c", "/a", "/b"}},
      {"the first again changes nothing", {"/a", "/b"}, "/a", {"/a", "/b"}},
      {"a ninth drops the oldest",
       {"/1", "/2", "/3", "/4", "/5", "/6", "/7", "/8"},
       "/9",
       {"/9", "/1", "/2", "/3", "/4", "/5", "/6", "/7"}},
      {"a relative path is not listed", {"/a"}, "b", {"/a"}},
      {"a name with a line feed is not listed", {"/a"}, "/b\n/c", {"/a"}},
      {"nor an empty one", {"/a"}, "", {"/a"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(WithRecentFolder(c.before, c.folder), c.after) << c.name;
  }
}

TEST_F(ProjectFolderTest, RecentListReadsBackWhatWasWrittenAndDropsFoldersGone) {
  const std::string a = Folder("a"), b = Folder("b b"), gone = Folder("gone");
  std::string error;
  ASSERT_TRUE(WriteRecentFolders(RecentFile(), {b, gone, a}, error)) << error;
  EXPECT_EQ(ReadRecentFolders(RecentFile()), (Folders{b, gone, a}));
  // The folders above the file were made for it, private to the user.
  struct stat st;
  ASSERT_EQ(stat((config_ + "/faderwerk").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  rmdir(gone.c_str());
  EXPECT_EQ(ReadRecentFolders(RecentFile()), (Folders{b, a}));
  // A file is no folder either.
  WriteFileText(dir_ + "/plain", "x");
  WriteFileText(RecentFile(), dir_ + "/plain\n" + a + "\n");
  EXPECT_EQ(ReadRecentFolders(RecentFile()), Folders{a});
}

TEST_F(ProjectFolderTest, RecentListTakesWhatItCanFromAnEditedFile) {
  const std::string a = Folder("a"), b = Folder("b");
  std::string text = "\n" + a + "\r\n" + "relative/b\n" + a + "\n" + "  " + b + "\n" + b +
                     std::string("\0tail\n", 6) + b + "\n";
  for (int k = 0; k < 12; ++k) text += Folder("n" + std::to_string(k)) + "\n";
  Folder("config");
  Folder("config/faderwerk");
  WriteFileText(RecentFile(), text);
  const Folders read = ReadRecentFolders(RecentFile());
  ASSERT_EQ(read.size(), RECENT_FOLDERS_MAX);
  EXPECT_EQ(read[0], a);  // its CR LF line ending is no part of it
  EXPECT_EQ(read[1], b);  // once, and not with blanks before it
  EXPECT_EQ(read[2], dir_ + "/n0");
  EXPECT_EQ(read.back(), dir_ + "/n5");
}

TEST_F(ProjectFolderTest, HostileRecentFilesGiveNothingAndNeverBlock) {
  const std::string a = Folder("a");
  Folder("config");
  Folder("config/faderwerk");
  const std::string file = RecentFile();
  const struct {
    const char* name;
    void (*make)(const std::string& file, const std::string& a);
    Folders expected;
  } cases[] = {
      {"missing", [](const std::string&, const std::string&) {}, {}},
      {"empty", [](const std::string& f, const std::string&) { WriteFileText(f, ""); }, {}},
      {"a named pipe nobody writes",
       [](const std::string& f, const std::string&) { ASSERT_EQ(mkfifo(f.c_str(), 0600), 0); },
       {}},
      {"a folder", [](const std::string& f, const std::string&) { mkdir(f.c_str(), 0700); }, {}},
      {"a link to itself",
       [](const std::string& f, const std::string&) {
         ASSERT_EQ(symlink(f.c_str(), f.c_str()), 0);
       },
       {}},
      {"binary",
       [](const std::string& f, const std::string&) {
         std::mt19937 random(23);
         std::string bytes(200000, '\0');
         for (char& c : bytes) c = static_cast<char>(random());
         WriteFileText(f, bytes);
       },
       {}},
      {"huge: one folder, then a gigabyte of nothing",
       [](const std::string& f, const std::string& a) {
         WriteFileText(f, a + "\n");
         ASSERT_EQ(truncate(f.c_str(), 1L << 30), 0);  // sparse: no disk used
       },
       {a}},
      {"unreadable",
       [](const std::string& f, const std::string& a) {
         WriteFileText(f, a + "\n");
         chmod(f.c_str(), 0);
       },
       {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.make(file, a);
    auto reading = std::async(std::launch::async, [&] { return ReadRecentFolders(file); });
    if (reading.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
      // Unblock the reader so the test can end, then fail.
      const int fd = open(file.c_str(), O_WRONLY | O_NONBLOCK);
      if (fd >= 0) close(fd);
      FAIL() << "reading the list blocked";
    }
    Folders read = reading.get();
    // Permissions do not bind root.
    if (std::string(c.name) != "unreadable" || geteuid() != 0) {
      EXPECT_EQ(read, c.expected);
    }
    // Whatever was there, remembering a folder still works or fails
    // harmlessly, and the list read afterwards holds only folders.
    RememberRecentFolder(a);
    for (const std::string& folder : ReadRecentFolders(file)) EXPECT_EQ(folder, a);
    chmod(file.c_str(), 0600);
    unlink(file.c_str());
    rmdir(file.c_str());
  }
}

TEST_F(ProjectFolderTest, RecentFileFollowsTheConfigurationFolder) {
  const std::string home = dir_ + "/someone";
  ASSERT_EQ(mkdir(home.c_str(), 0700), 0);
  ScopedEnv home_env("HOME", home.c_str());
  {
    ScopedEnv xdg("XDG_CONFIG_HOME", "/elsewhere/config");
    EXPECT_EQ(RecentFoldersFile(), "/elsewhere/config/faderwerk/recent");
  }
  {
    ScopedEnv xdg("XDG_CONFIG_HOME", "relative/config");  // to be ignored
    EXPECT_EQ(RecentFoldersFile(), home + "/.config/faderwerk/recent");
  }
  {
    ScopedEnv xdg("XDG_CONFIG_HOME", nullptr);
    EXPECT_EQ(RecentFoldersFile(), home + "/.config/faderwerk/recent");
  }
  // A configuration folder that cannot be made: the list is not kept, and
  // remembering is no failure.
  WriteFileText(dir_ + "/file", "x");
  ScopedEnv xdg("XDG_CONFIG_HOME", (dir_ + "/file").c_str());
  std::string error;
  EXPECT_FALSE(WriteRecentFolders(RecentFoldersFile(), {dir_}, error));
  EXPECT_NE(error, "");
  EXPECT_EQ(RememberRecentFolder(dir_), Folders{dir_});
}

// A home folder that does not exist is never created for the list: it lives
// for the session, newest first.
TEST_F(ProjectFolderTest, WithoutAHomeFolderTheRecentListLivesForTheSession) {
  const std::string home = dir_ + "/nobody-home";
  ScopedEnv home_env("HOME", home.c_str());
  ScopedEnv xdg("XDG_CONFIG_HOME", nullptr);
  EXPECT_EQ(RecentFoldersFile(), "");
  const std::string a = dir_ + "/a", b = dir_ + "/b";
  ASSERT_EQ(mkdir(a.c_str(), 0700), 0);
  ASSERT_EQ(mkdir(b.c_str(), 0700), 0);
  RememberRecentFolder(a);
  EXPECT_EQ(RememberRecentFolder(b), (Folders{b, a}));
  EXPECT_EQ(RecentFolders(), (Folders{b, a}));
  rmdir(a.c_str());  // a folder gone is not listed
  EXPECT_EQ(RecentFolders(), Folders{b});
  EXPECT_FALSE(FileExists(home));
}

TEST_F(ProjectFolderTest, AHomeFolderWithoutAProjectIsNotChosen) {
  const struct {
    const char* name;
    bool is_home;
    const char* file;  // a project file's name taken in the folder, or null
    bool given;        // named on the command line
    bool chosen;
  } cases[] = {
      {"home, empty", true, nullptr, false, false},
      {"home, named on the command line", true, nullptr, true, true},
      {"home with a faders.txt", true, "faders.txt", false, true},
      {"home with a prefs.txt", true, "prefs.txt", false, true},
      {"another folder, empty", false, nullptr, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string folder = Folder(std::string("f") + std::to_string(&c - cases));
    ASSERT_EQ(chdir(folder.c_str()), 0);
    if (c.file != nullptr) WriteFileText(c.file, "end\n");
    ScopedEnv home("HOME", c.is_home ? folder.c_str() : dir_.c_str());
    NoteStartFolder(c.given);
    EXPECT_EQ(ProjectFolderChosen(), c.chosen);
    const std::string name = folder.substr(folder.rfind('/') + 1);
    EXPECT_EQ(ControlWindowTitle(), c.chosen ? name + " - Faderwerk" : "Faderwerk");
  }
}

TEST_F(ProjectFolderTest, NothingIsStoredInAnUnchosenHomeUntilAFolderIsPicked) {
  ScopedEnv home("HOME", dir_.c_str());
  NoteStartFolder(false);
  ASSERT_FALSE(ProjectFolderChosen());

  // No one to ask (or the question cancelled): nothing is written.
  SaveAll();
  EXPECT_EQ(StatusLine(), "Nothing stored: no project folder was chosen");
  for (const char* f : {"faders.txt", "prefs.txt", "tracks.txt"}) EXPECT_FALSE(FileExists(f)) << f;
  static int asked;
  asked = 0;
  SetStoreFolderAsker([] {
    ++asked;
    return false;
  });
  SaveAll();
  EXPECT_EQ(asked, 1);
  EXPECT_FALSE(FileExists("faders.txt"));

  // A folder that holds another project is refused.
  const std::string other = Folder("other");
  WriteFileText(other + "/tracks.txt", "1 theirs.wav +\nend\n");
  SetStoreFolderAsker([] {
    ++asked;
    return StoreInFolderAt("other");
  });
  SaveAll();
  EXPECT_EQ(asked, 2);
  EXPECT_EQ(StatusLine(), "Nothing stored: other holds another project; choose an empty folder");
  EXPECT_EQ(WorkingFolder(), dir_);
  EXPECT_EQ(ReadFileText(other + "/tracks.txt"), "1 theirs.wav +\nend\n");
  EXPECT_FALSE(ProjectFolderChosen());

  // A folder picked (here a new one): the project as it is goes there.
  CopyToCell(NameBuffer[3], "snare.wav");
  SetStoreFolderAsker([] {
    ++asked;
    return StoreInFolderAt("song");
  });
  SaveAll();
  EXPECT_EQ(asked, 3);
  EXPECT_TRUE(ProjectFolderChosen());
  EXPECT_EQ(WorkingFolder(), dir_ + "/song");
  EXPECT_EQ(StatusLine(), "Save Complete");
  EXPECT_NE(ReadFileText("tracks.txt").find("3 snare.wav +"), std::string::npos);
  for (const char* f : {"faders.txt", "prefs.txt", "tracks.txt"}) {
    EXPECT_FALSE(FileExists(dir_ + "/" + f)) << f;
  }
  EXPECT_EQ(ReadRecentFolders(RecentFile()), Folders{dir_ + "/song"});
  // Asked once only.
  SaveAll();
  EXPECT_EQ(asked, 3);
}

TEST_F(ProjectFolderTest, OpeningAFolderGivesItsProjectAsAStartThereWould) {
  const std::string one = Folder("one"), two = Folder("two");
  ClearInternalArrays();
  const std::string fresh_name5 = NameBuffer[5];
  const float fresh_pan5 = Pan[5];
  // The first project, stored, then changed and not stored.
  ASSERT_EQ(chdir(one.c_str()), 0);
  CopyToCell(NameBuffer[5], "guitar.wav");
  Pan[5] = 30;
  color = 120;
  SaveAll();
  const std::string one_tracks = ReadFileText("tracks.txt");
  Pan[5] = 40;
  HistoryCheckpoint();
  ASSERT_GT(HistoryUndoCount(), 0u);
  ASSERT_NE(UnstoredFilesText(), "");
  // The second: only track names.
  WriteFileText(two + "/tracks.txt", "1 second.wav +\nend\n");

  ASSERT_TRUE(OpenProjectFolderAt(two));
  EXPECT_EQ(WorkingFolder(), two);
  EXPECT_STREQ(NameBuffer[1], "second.wav");
  EXPECT_EQ(std::string(NameBuffer[5]), fresh_name5);  // nothing of the first project
  EXPECT_EQ(Pan[5], fresh_pan5);
  EXPECT_EQ(color, 97);
  EXPECT_EQ(StatusLine(), "Recalled tracks.txt");
  // Stored as it stands, nothing to undo across folders.
  EXPECT_EQ(UnstoredFilesText(), "");
  EXPECT_EQ(HistoryUndoCount(), 0u);
  EXPECT_EQ(HistoryRedoCount(), 0u);
  EXPECT_EQ(ReadRecentFolders(RecentFile()), Folders{two});
  EXPECT_EQ(ReadFileText(one + "/tracks.txt"), one_tracks);

  // An empty folder opens at the defaults.
  const std::string empty = Folder("empty");
  ASSERT_TRUE(OpenProjectFolderAt(empty));
  EXPECT_EQ(StatusLine(), "No project in empty: starting from the defaults");
  EXPECT_EQ(std::string(NameBuffer[1]), fresh_name5);
  EXPECT_EQ(ReadRecentFolders(RecentFile()), (Folders{empty, two}));

  // A folder that is gone: nothing changes.
  CopyToCell(NameBuffer[2], "kept.wav");
  EXPECT_FALSE(OpenProjectFolderAt(dir_ + "/gone"));
  EXPECT_EQ(WorkingFolder(), empty);
  EXPECT_STREQ(NameBuffer[2], "kept.wav");
  EXPECT_EQ(StatusLine().rfind("Cannot open the project folder " + dir_ + "/gone: ", 0), 0u)
      << StatusLine();
}

TEST_F(ProjectFolderTest, AFolderWithANamedPipeOpensWithoutWaitingForIt) {
  const std::string two = Folder("two");
  WriteFileText(two + "/tracks.txt", "1 second.wav +\nend\n");
  ASSERT_EQ(mkfifo((two + "/prefs.txt").c_str(), 0600), 0);
  CopyToCell(NameBuffer[1], "first.wav");
  ASSERT_TRUE(OpenProjectFolderAt(two));
  EXPECT_EQ(StatusLine(), "Recalled tracks.txt; prefs.txt is not a regular file");
  EXPECT_EQ(WorkingFolder(), two);
  EXPECT_STREQ(NameBuffer[1], "second.wav");
}

TEST_F(ProjectFolderTest, NewProjectStartsFromTheDefaultsInAnEmptyOrNewFolder) {
  ClearInternalArrays();
  const std::string fresh_name = NameBuffer[1];
  CopyToCell(NameBuffer[1], "first.wav");
  HistoryCheckpoint();

  ASSERT_TRUE(NewProjectInFolderAt(dir_ + "/made"));
  EXPECT_EQ(WorkingFolder(), dir_ + "/made");
  EXPECT_EQ(std::string(NameBuffer[1]), fresh_name);
  EXPECT_EQ(StatusLine(), "New project in made");
  EXPECT_EQ(HistoryUndoCount(), 0u);
  EXPECT_EQ(ReadRecentFolders(RecentFile()), Folders{dir_ + "/made"});

  // A folder with a project is not started over: nothing changes.
  const std::string taken = Folder("taken");
  WriteFileText(taken + "/faders.txt", "Their Mix\nend\n");
  CopyToCell(NameBuffer[1], "second.wav");
  EXPECT_FALSE(NewProjectInFolderAt(taken));
  EXPECT_EQ(StatusLine(), "taken already holds a project: open it with Open Project Folder");
  EXPECT_EQ(WorkingFolder(), dir_ + "/made");
  EXPECT_STREQ(NameBuffer[1], "second.wav");
  EXPECT_EQ(ReadFileText(taken + "/faders.txt"), "Their Mix\nend\n");
  // Nor is one whose faders.txt is a link that leads nowhere: it names that
  // project's document still.
  const std::string linked = Folder("linked");
  ASSERT_EQ(symlink("gone/faders.txt", (linked + "/faders.txt").c_str()), 0);
  EXPECT_FALSE(NewProjectInFolderAt(linked));
  EXPECT_EQ(StatusLine(), "linked already holds a project: open it with Open Project Folder");
  EXPECT_EQ(WorkingFolder(), dir_ + "/made");
  // Nor is one that cannot be made.
  EXPECT_FALSE(NewProjectInFolderAt(dir_ + "/no/such"));
  EXPECT_EQ(StatusLine().rfind("Cannot create the project folder", 0), 0u) << StatusLine();
}

}  // namespace

TEST_F(ProjectFolderTest, AFolderRenamedWhileOpenIsFollowedAndOneDeletedIsSaidAndStoredElsewhere) {
  const std::string proj = Folder("proj");
  ASSERT_EQ(chdir(proj.c_str()), 0);
  HoldProjectFolder();
  SetOverwriteQuestion([](const char* file, const std::string& why) {
    ADD_FAILURE() << "asked about " << file << ": " << why;
    return OverwriteAnswer::Cancel;
  });
  SaveAll();
  ASSERT_EQ(StatusLine(), "Save Complete");

  // Renamed: the same folder, its files known, no question.
  const std::string renamed = dir_ + "/renamed";
  ASSERT_EQ(rename(proj.c_str(), renamed.c_str()), 0);
  EXPECT_EQ(ProjectFolderTrouble(), "");
  EXPECT_EQ(ProjectFolderPath(), renamed);
  CopyToCell(MixName, "after the rename");
  SaveAll();
  EXPECT_EQ(StatusLine(), "Save Complete");
  EXPECT_EQ(ReadFileText(renamed + "/faders.txt").rfind("after the rename\n", 0), 0u);

  // Files deleted by another program are named; the store writes them back.
  ASSERT_EQ(unlink("faders.txt"), 0);
  EXPECT_EQ(ProjectFolderTrouble(), "faders.txt was deleted from the project folder");
  EXPECT_EQ(DeletedProjectFiles(), Folders{"faders.txt"});
  ASSERT_EQ(unlink("prefs.txt"), 0);
  EXPECT_EQ(ProjectFolderTrouble(),
            "faders.txt and prefs.txt were deleted from the project folder");

  // The folder deleted, and one made by its name: that is not the project's.
  ASSERT_EQ(unlink((renamed + "/tracks.txt").c_str()), 0);
  ASSERT_EQ(rmdir(renamed.c_str()), 0);
  Folder("renamed");
  EXPECT_TRUE(ProjectFolderGone());
  EXPECT_EQ(ProjectFolderTrouble(), "the project folder renamed was deleted");
  EXPECT_EQ(ProjectFolderPath(), renamed);
  SaveAll();
  EXPECT_EQ(StatusLine(), "Nothing stored: the project folder renamed was deleted");
  EXPECT_FALSE(FileExists(renamed + "/faders.txt"));
  // The store asks for a folder; the project goes where the user points.
  static std::string target;
  target = renamed;
  SetStoreFolderAsker([] { return StoreInFolderAt(target); });
  SaveAll();
  EXPECT_EQ(StatusLine(), "Save Complete");
  EXPECT_FALSE(ProjectFolderGone());
  EXPECT_EQ(ProjectFolderTrouble(), "");
  EXPECT_EQ(ReadFileText(renamed + "/faders.txt").rfind("after the rename\n", 0), 0u);
  SetOverwriteQuestion(nullptr);
}
