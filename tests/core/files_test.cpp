// Atomic replacement of project files: a failure never harms the old file.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "core/core.h"
#include "support/test_support.h"

namespace {

using ProjectFiles = ProjectTest;

TEST_F(ProjectFiles, WriteThenReadBack) {
  std::string error;
  ASSERT_TRUE(WriteFileAtomically("a.txt", "one\ntwo\n", error)) << error;
  // The text starts non-empty so that the equality check also shows that a read replaces the
  // caller's text and does not append to it.
  std::string text = "stale";
  ASSERT_TRUE(ReadWholeFile("a.txt", text, error)) << error;
  EXPECT_EQ(text, "one\ntwo\n");
  // An empty text is a valid store, not a failure. The read that follows must then clear the eight
  // characters left in text from the first read.
  ASSERT_TRUE(WriteFileAtomically("a.txt", "", error));
  ASSERT_TRUE(ReadWholeFile("a.txt", text, error));
  EXPECT_EQ(text, "");
}

TEST_F(ProjectFiles, MissingFileReportsReason) {
  std::string text = "kept", error;
  EXPECT_FALSE(ReadWholeFile("none.txt", text, error));
  // A failed read leaves the caller's text as it was, so a caller can keep its current data when
  // this returns false.
  EXPECT_EQ(text, "kept");
  EXPECT_NE(error.find("No such file"), std::string::npos) << error;
}

TEST_F(ProjectFiles, InjectedFaultsLeaveOldFileWholeAndNoTemporaries) {
  const FileFault faults[] = {FileFault::OpenFails, FileFault::WriteFailsHalfway,
                              FileFault::RenameFails};
  for (FileFault f : faults) {
    // Each pass starts from the same old file, written before the fault is set.
    WriteFileText("b.txt", "old content\n");
    SetFileFaultForTesting(f);
    std::string error;
    // 10000 bytes against the 12 of the old file: a store that wrote into b.txt directly and
    // stopped halfway would show up in the comparison below.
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
  if (geteuid() == 0) GTEST_SKIP() << "root may write a read-only file";
  WriteFileText("c.txt", "old\n");
  chmod("c.txt", 0444);
  std::string error;
  // A rename needs write permission on the folder, not on the file it replaces. Mode 0444 alone
  // would therefore not stop the replacement; the store itself has to refuse it.
  EXPECT_FALSE(WriteFileAtomically("c.txt", "new\n", error));
  EXPECT_EQ(ReadFileText("c.txt"), "old\n");
  EXPECT_FALSE(error.empty());
}

TEST_F(ProjectFiles, KeepsPermissionsOfTheOldFile) {
  WriteFileText("d.txt", "old\n");
  chmod("d.txt", 0600);
  std::string error;
  // The rename puts a new file under the old name, and that file has a mode of its own. Without
  // carrying the mode over, a private 0600 file could become readable by others.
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
  // A rename onto faders.txt would replace the link itself, so the store must follow it and
  // replace shared/faders.txt. The lstat below looks at the link, where stat would look at its
  // target.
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
  // A chain of links, the last one relative to its own folder.
  ASSERT_EQ(symlink("prefs.txt", "shared/tracks.txt"), 0);
  ASSERT_EQ(symlink("shared/tracks.txt", "tracks.txt"), 0);
  // The path goes from tracks.txt to shared/tracks.txt, whose link text prefs.txt counts from
  // shared/, and so ends at shared/prefs.txt. Both links stay; only that last file changes.
  ASSERT_TRUE(WriteFileAtomically("tracks.txt", "t\n", error)) << error;
  EXPECT_EQ(ReadFileText("shared/prefs.txt"), "t\n");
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
  // loop1 leads to loop2 and back, so no file is ever reached: following links has to end in a
  // failure instead of going on forever.
  EXPECT_FALSE(WriteFileAtomically("loop1", "x\n", error));
}

TEST_F(ProjectFiles, KeepsOwnerAndGroupOfTheOldFile) {
  if (geteuid() != 0) GTEST_SKIP() << "only root may give a file to another user";
  WriteFileText("owned.txt", "old\n");
  ASSERT_EQ(chown("owned.txt", 4321, 4322), 0);
  std::string error;
  // The replacement is created by root and would belong to root unless the old owner and group
  // were given to it. The two ids differ, so mixing them up would fail the checks.
  ASSERT_TRUE(WriteFileAtomically("owned.txt", "new\n", error)) << error;
  struct stat st;
  ASSERT_EQ(stat("owned.txt", &st), 0);
  EXPECT_EQ(st.st_uid, 4321u);
  EXPECT_EQ(st.st_gid, 4322u);
  EXPECT_EQ(ReadFileText("owned.txt"), "new\n");
}

TEST_F(ProjectFiles, FolderThatTakesNoNewFileIsNamedWithTheReason) {
  WriteFileText("f.txt", "old\n");
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  std::string error;
  SetFileFaultForTesting(FileFault::OpenFails);
  EXPECT_FALSE(WriteFileAtomically("f.txt", "new\n", error));
  SetFileFaultForTesting(FileFault::NoFault);
  // The name f.txt has no folder part, yet the message gives the full path of the current folder.
  EXPECT_EQ(error,
            std::string("the folder ") + cwd + " does not allow new files (Permission denied)");
  // The real case, where the file may be written but its folder may not.
  if (geteuid() == 0) return;  // root may write any folder
  ASSERT_EQ(mkdir("locked", 0755), 0);
  WriteFileText("locked/g.txt", "old\n");
  // Mode 0555 lets g.txt be found and opened for writing but lets no name be added to the folder,
  // so no temporary can be created beside it.
  ASSERT_EQ(chmod("locked", 0555), 0);
  EXPECT_FALSE(WriteFileAtomically("locked/g.txt", "new\n", error));
  // Write permission comes back right after the store, since removing g.txt from the folder needs
  // it too.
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
  // The recorder holds a pointer to the local vector. It is detached before the ASSERT, which may
  // return early and destroy the vector.
  RecordFileCallsForTesting(nullptr);
  ASSERT_TRUE(ok) << error;
  const std::vector<std::string> expected = {"write", "fsync file", "rename", "fsync folder"};
  EXPECT_EQ(calls, expected);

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
  // Opening a pipe for reading normally blocks until a writer appears, and there is none here: a
  // reader that did not guard against this would hang.
  ASSERT_EQ(mkfifo("pipe.txt", 0644), 0);
  std::string text = "kept", error;
  EXPECT_FALSE(ReadWholeFile("pipe.txt", text, error));
  EXPECT_EQ(error, "it is not a regular file");
  EXPECT_EQ(text, "kept");
  EXPECT_TRUE(ProjectFileRefused("pipe.txt", error));
  EXPECT_EQ(error, "pipe.txt is not a regular file");
  // A missing file is not refused here, although ReadWholeFile fails on one: this check rejects
  // only what exists and is of the wrong kind.
  EXPECT_FALSE(ProjectFileRefused("missing.txt", error));
  WriteFileText("small.txt", "x");
  EXPECT_FALSE(ProjectFileRefused("small.txt", error));
}

TEST_F(ProjectFiles, HomeFolderExpansion) {
  const char* old_home = getenv("HOME");
  // HOME is copied because setenv may invalidate the pointer from getenv. Afterwards old_home only
  // tells whether HOME was set at all, which an empty copy could not.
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
