// Atomic replacement of project files: a failure never harms the old file.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "core/core.h"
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
  if (geteuid() == 0) GTEST_SKIP() << "root may write a read-only file";
  WriteFileText("c.txt", "old\n");
  chmod("c.txt", 0444);
  std::string error;
  EXPECT_FALSE(WriteFileAtomically("c.txt", "new\n", error));
  EXPECT_EQ(ReadFileText("c.txt"), "old\n");
  EXPECT_FALSE(error.empty());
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
  // A dangling link is replaced by the new file, as a missing file would be.
  ASSERT_EQ(symlink("nowhere/prefs.txt", "prefs.txt"), 0);
  ASSERT_TRUE(WriteFileAtomically("prefs.txt", "p\n", error)) << error;
  EXPECT_EQ(ReadFileText("prefs.txt"), "p\n");
}

}  // namespace
