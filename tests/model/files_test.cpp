// Atomic replacement of project files: a failure never harms the old file.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "model/model.h"
#include "support/test_support.h"

namespace {

using ProjectFiles = ProjectTest;

TEST_F(ProjectFiles, WriteThenReadBack) {
  std::string error;
  ASSERT_TRUE(WriteFileAtomically("a.txt", "one\ntwo\n", error)) << error;
  std::string text = "stale";
  ASSERT_TRUE(ReadWholeFile("a.txt", text, error)) << error;
  EXPECT_EQ(text, "one\ntwo\n");
  ASSERT_TRUE(WriteFileAtomically("a.txt", "", error));
  ASSERT_TRUE(ReadWholeFile("a.txt", text, error));
  EXPECT_EQ(text, "");
}

TEST_F(ProjectFiles, MissingFileReportsReason) {
  std::string text = "kept", error;
  EXPECT_FALSE(ReadWholeFile("none.txt", text, error));
  EXPECT_EQ(text, "kept");
  EXPECT_NE(error.find("No such file"), std::string::npos) << error;
}

TEST_F(ProjectFiles, InjectedFaultsLeaveOldFileWholeAndNoTemporaries) {
  const FileFault faults[] = {FileFault::OpenFails, FileFault::WriteFailsHalfway,
                              FileFault::RenameFails};
  for (FileFault f : faults) {
    WriteFileText("b.txt", "old content\n");
    SetFileFaultForTesting(f);
    std::string error;
    const bool ok = WriteFileAtomically("b.txt", std::string(10000, 'n'), error);
    SetFileFaultForTesting(FileFault::NoFault);
    EXPECT_FALSE(ok);
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(ReadFileText("b.txt"), "old content\n");
    // Only b.txt is left in the folder.
    EXPECT_EQ(system("test $(ls -A | wc -l) -eq 1"), 0);
  }
}

TEST_F(ProjectFiles, ReadOnlyFileIsNotReplaced) {
  // The folder takes new files: only the file's own permission refuses.
  WriteFileText("c.txt", "old\n");
  GiveFolderToTestUser();
  chmod("c.txt", 0444);
  const std::string result = RunAsTestUser([] {
    std::string error;
    const bool ok = WriteFileAtomically("c.txt", "new\n", error);
    return std::string(ok ? "stored" : "refused") + ": " + error;
  });
  EXPECT_EQ(result, "refused: Permission denied");
  EXPECT_EQ(ReadFileText("c.txt"), "old\n");
  EXPECT_EQ(system("test \"$(ls -A)\" = c.txt"), 0);
}

TEST_F(ProjectFiles, KeepsPermissionsOfTheOldFile) {
  WriteFileText("d.txt", "old\n");
  chmod("d.txt", 0600);
  std::string error;
  ASSERT_TRUE(WriteFileAtomically("d.txt", "new\n", error)) << error;
  struct stat st;
  ASSERT_EQ(stat("d.txt", &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(ProjectFiles, ReadFaultKeepsText) {
  WriteFileText("e.txt", "x");
  SetFileFaultForTesting(FileFault::ReadFails);
  std::string text = "kept", error;
  EXPECT_FALSE(ReadWholeFile("e.txt", text, error));
  SetFileFaultForTesting(FileFault::NoFault);
  EXPECT_EQ(text, "kept");
}

}  // namespace

namespace {

TEST_F(ProjectFiles, SymbolicLinkSurvivesAndItsTargetIsReplaced) {
  ASSERT_EQ(mkdir("shared", 0755), 0);
  WriteFileText("shared/faders.txt", "old\n");
  ASSERT_EQ(symlink("shared/faders.txt", "faders.txt"), 0);
  std::string error;
  ASSERT_TRUE(WriteFileAtomically("faders.txt", "new\n", error)) << error;
  struct stat st;
  ASSERT_EQ(lstat("faders.txt", &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(ReadFileText("shared/faders.txt"), "new\n");
  // A dangling link keeps its link: its target is created.
  ASSERT_EQ(symlink("shared/prefs.txt", "prefs.txt"), 0);
  ASSERT_TRUE(WriteFileAtomically("prefs.txt", "p\n", error)) << error;
  ASSERT_EQ(lstat("prefs.txt", &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(ReadFileText("shared/prefs.txt"), "p\n");
  // A chain of links, the last one relative to its own folder and naming a
  // file that only that folder holds.
  WriteFileText("shared/real-tracks.txt", "old\n");
  ASSERT_EQ(symlink("real-tracks.txt", "shared/tracks.txt"), 0);
  ASSERT_EQ(symlink("shared/tracks.txt", "tracks.txt"), 0);
  ASSERT_TRUE(WriteFileAtomically("tracks.txt", "t\n", error)) << error;
  EXPECT_EQ(ReadFileText("shared/real-tracks.txt"), "t\n");
  EXPECT_FALSE(FileExists("real-tracks.txt"));
  ASSERT_EQ(lstat("shared/tracks.txt", &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  // A link into a folder that does not exist is not replaced.
  ASSERT_EQ(symlink("nowhere/x.txt", "x.txt"), 0);
  EXPECT_FALSE(WriteFileAtomically("x.txt", "x\n", error));
  EXPECT_NE(error.find("nowhere does not allow new files"), std::string::npos) << error;
  ASSERT_EQ(lstat("x.txt", &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  // A loop of links is refused.
  ASSERT_EQ(symlink("loop2", "loop1"), 0);
  ASSERT_EQ(symlink("loop1", "loop2"), 0);
  EXPECT_FALSE(WriteFileAtomically("loop1", "x\n", error));
}

// Owner, group and text of a file, as "uid:gid text".
std::string OwnersAndText(const char* path) {
  struct stat st;
  if (stat(path, &st) != 0) return "missing";
  return std::to_string(st.st_uid) + ":" + std::to_string(st.st_gid) + " " + ReadFileText(path);
}

// A group of the caller's other than its own, or its own when it has none.
gid_t AnotherGroupOfMine() {
  std::vector<gid_t> groups(static_cast<std::size_t>(getgroups(0, nullptr)) + 1);
  const int n = getgroups(static_cast<int>(groups.size()), groups.data());
  for (int i = 0; i < n; ++i)
    if (groups[i] != getegid()) return groups[i];
  return getegid();
}

TEST_F(ProjectFiles, KeepsOwnerAndGroupOfTheOldFile) {
  const uid_t me = TestUserId();
  if (geteuid() == 0) {
    // Root gives the new file both.
    WriteFileText("owned.txt", "old\n");
    ASSERT_EQ(chown("owned.txt", 4321, 4322), 0);
    std::string error;
    ASSERT_TRUE(WriteFileAtomically("owned.txt", "new\n", error)) << error;
    EXPECT_EQ(OwnersAndText("owned.txt"), "4321:4322 new\n");

    // A user in the group of another user's group-writable file may not give
    // the file away, but keeps its group.
    GiveFolderToTestUser();
    WriteFileText("shared.txt", "old\n");
    ASSERT_EQ(chown("shared.txt", 4321, 4322), 0);
    ASSERT_EQ(chmod("shared.txt", 0664), 0);
    const std::string result = RunAsTestUser(
        [] {
          std::string error;
          if (!WriteFileAtomically("shared.txt", "new\n", error)) return error;
          return OwnersAndText("shared.txt");
        },
        {4322});
    EXPECT_EQ(result, std::to_string(me) + ":4322 new\n");
  }
  // The owner of a file that belongs to another of the owner's groups keeps
  // that group (a user with one group only has nothing else to keep).
  const std::string result = RunAsTestUser(
      [] {
        const gid_t group = geteuid() == 0 ? 4323 : AnotherGroupOfMine();
        WriteFileText("mine.txt", "old\n");
        if (chown("mine.txt", static_cast<uid_t>(-1), group) != 0) return std::string("chown");
        std::string error;
        if (!WriteFileAtomically("mine.txt", "new\n", error)) return error;
        return OwnersAndText("mine.txt") + "group " + std::to_string(group);
      },
      {4323});
  const std::string group = result.substr(result.rfind(' ') + 1);
  EXPECT_EQ(result, std::to_string(me) + ":" + group + " new\ngroup " + group);
}

TEST_F(ProjectFiles, FolderThatTakesNoNewFileIsNamedWithTheReason) {
  WriteFileText("f.txt", "old\n");
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  std::string error;
  SetFileFaultForTesting(FileFault::OpenFails);
  EXPECT_FALSE(WriteFileAtomically("f.txt", "new\n", error));
  SetFileFaultForTesting(FileFault::NoFault);
  EXPECT_EQ(error,
            std::string("the folder ") + cwd + " does not allow new files (Permission denied)");
  // The real case, where the file may be written but its folder may not.
  ASSERT_EQ(mkdir("locked", 0755), 0);
  WriteFileText("locked/g.txt", "old\n");
  GiveFolderToTestUser();
  ASSERT_EQ(chmod("locked", 0555), 0);
  error = RunAsTestUser([] {
    std::string why;
    return WriteFileAtomically("locked/g.txt", "new\n", why) ? std::string("stored") : why;
  });
  chmod("locked", 0755);
  EXPECT_EQ(error, std::string("the folder ") + cwd +
                       "/locked does not allow new files (Permission denied)");
  EXPECT_EQ(ReadFileText("locked/g.txt"), "old\n");
}

// A power cut after the rename must find the new text on the disk: the file
// is synced before the rename and its folder after it, and only then does
// the store report success.
TEST_F(ProjectFiles, FileAndFolderAreSyncedAroundTheRename) {
  std::vector<std::string> calls;
  RecordFileCallsForTesting(&calls);
  std::string error;
  const bool ok = WriteFileAtomically("s.txt", "synced\n", error);
  RecordFileCallsForTesting(nullptr);
  ASSERT_TRUE(ok) << error;
  const std::vector<std::string> expected = {"write", "fsync file", "rename", "fsync folder ."};
  EXPECT_EQ(calls, expected);

  // Through a link into another folder, that folder holds the new name.
  ASSERT_EQ(mkdir("elsewhere", 0755), 0);
  ASSERT_EQ(symlink("elsewhere/t.txt", "t.txt"), 0);
  calls.clear();
  RecordFileCallsForTesting(&calls);
  const bool linked_ok = WriteFileAtomically("t.txt", "synced\n", error);
  RecordFileCallsForTesting(nullptr);
  ASSERT_TRUE(linked_ok) << error;
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(calls.back(), "fsync folder elsewhere");
  ASSERT_EQ(unlink("t.txt"), 0);
  ASSERT_EQ(system("rm -r elsewhere"), 0);

  // A sync that fails is a failed store: the old file stays, no temporary.
  WriteFileText("s.txt", "old\n");
  SetFileFaultForTesting(FileFault::SyncFails);
  EXPECT_FALSE(WriteFileAtomically("s.txt", "new\n", error));
  SetFileFaultForTesting(FileFault::NoFault);
  EXPECT_EQ(error, "Input/output error");
  EXPECT_EQ(ReadFileText("s.txt"), "old\n");
  EXPECT_EQ(system("test \"$(ls -A)\" = s.txt"), 0);
}

TEST_F(ProjectFiles, ReadingRefusesWhatIsNoRegularFile) {
  ASSERT_EQ(mkfifo("pipe.txt", 0644), 0);
  std::string text = "kept", error;
  EXPECT_FALSE(ReadWholeFile("pipe.txt", text, error));
  EXPECT_EQ(error, "it is not a regular file");
  EXPECT_EQ(text, "kept");
  EXPECT_TRUE(ProjectFileRefused("pipe.txt", error));
  EXPECT_EQ(error, "pipe.txt is not a regular file");
  EXPECT_FALSE(ProjectFileRefused("missing.txt", error));
  WriteFileText("small.txt", "x");
  EXPECT_FALSE(ProjectFileRefused("small.txt", error));
  // The store refuses it by itself too, whatever its callers check first.
  EXPECT_FALSE(WriteFileAtomically("pipe.txt", "x\n", error));
  EXPECT_EQ(error, "it is not a regular file");
  struct stat st;
  ASSERT_EQ(lstat("pipe.txt", &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  EXPECT_EQ(system("test \"$(ls -A | wc -l)\" -eq 2"), 0) << "a temporary file is left";
}

TEST_F(ProjectFiles, HomeFolderExpansion) {
  const char* old_home = getenv("HOME");
  const std::string saved = old_home ? old_home : "";
  setenv("HOME", "/home/mixer", 1);
  EXPECT_EQ(ExpandHomePath("~/bin"), "/home/mixer/bin");
  EXPECT_EQ(ExpandHomePath("~/bin/"), "/home/mixer/bin/");
  EXPECT_EQ(ExpandHomePath("~"), "/home/mixer");
  // Nothing else is expanded.
  EXPECT_EQ(ExpandHomePath("~other/bin"), "~other/bin");
  EXPECT_EQ(ExpandHomePath("/opt/~/bin"), "/opt/~/bin");
  EXPECT_EQ(ExpandHomePath("$HOME/bin"), "$HOME/bin");
  EXPECT_EQ(ExpandHomePath(""), "");
  if (old_home)
    setenv("HOME", saved.c_str(), 1);
  else
    unsetenv("HOME");
}

}  // namespace
