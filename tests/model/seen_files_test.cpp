// What counts as a change of a project file on disk since this program read
// or wrote it: another size, modification time, change time or inode makes
// the bytes decide; only the very bytes seen count as unchanged. The record
// of a file follows its folder through a rename.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "model/model.h"
#include "support/test_support.h"

namespace {

using SeenFiles = ProjectTest;

const char kChanged[] =
    "faders.txt was changed by another program since it was last recalled or stored";

// Sets path's modification time to that of `like`, as `touch -r` does.
void CopyModificationTime(const char* like, const char* path) {
  struct stat st;
  ASSERT_EQ(stat(like, &st), 0);
  const struct timespec times[2] = {st.st_atim, st.st_mtim};
  ASSERT_EQ(utimensat(AT_FDCWD, path, times, 0), 0);
}

}  // namespace

TEST(CompareWithSeen, OnlyTheSameStampOrTheSameBytesCountAsUnchanged) {
  const std::string seen_bytes = "mix\nend\n";
  const std::string same_size = "max\nend\n";
  const std::uint64_t hash = FileBytesHash(seen_bytes);
  FileStamp seen;
  seen.size = 8;
  seen.mtime_ns = 1000;
  seen.ctime_ns = 2000;
  seen.inode = 7;
  auto with = [&seen](auto change) {
    FileStamp s = seen;
    change(s);
    return s;
  };
  const struct {
    const char* name;
    FileStamp now;
    const std::string* bytes;
    DiskChange expected;
  } cases[] = {
      {"the same stamp", seen, nullptr, DiskChange::Unchanged},
      {"the same stamp, bytes not looked at", seen, &same_size, DiskChange::Unchanged},
      {"another size", with([](FileStamp& s) { s.size = 9; }), nullptr, DiskChange::Changed},
      {"mtime moved, bytes unknown", with([](FileStamp& s) { s.mtime_ns = 1; }), nullptr,
       DiskChange::NeedsBytes},
      {"mtime moved, bytes the same", with([](FileStamp& s) { s.mtime_ns = 1; }), &seen_bytes,
       DiskChange::Touched},
      {"mtime moved, other bytes", with([](FileStamp& s) { s.mtime_ns = 1; }), &same_size,
       DiskChange::Changed},
      // `touch -r` put the time back: the change time still moved.
      {"only ctime moved, other bytes", with([](FileStamp& s) { s.ctime_ns = 3000; }), &same_size,
       DiskChange::Changed},
      {"only ctime moved, bytes unknown", with([](FileStamp& s) { s.ctime_ns = 3000; }), nullptr,
       DiskChange::NeedsBytes},
      // Replaced by another program's rename with the times copied.
      {"another inode, other bytes", with([](FileStamp& s) { s.inode = 8; }), &same_size,
       DiskChange::Changed},
      {"another inode, the same bytes", with([](FileStamp& s) { s.inode = 8; }), &seen_bytes,
       DiskChange::Touched},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(CompareWithSeen(seen, hash, c.now, c.bytes), c.expected);
  }
}

TEST_F(SeenFiles, ASameLengthChangeWithItsTimeSetBackIsAChange) {
  WriteFileText("faders.txt", "mix\nend\n");
  NoteFileAsSeen("faders.txt", "mix\nend\n");
  WriteFileText("stamp", "");
  CopyModificationTime("faders.txt", "stamp");
  WriteFileText("faders.txt", "max\nend\n");  // the same length
  CopyModificationTime("stamp", "faders.txt");
  EXPECT_EQ(ChangedSinceSeen("faders.txt"), kChanged);
  std::string bytes = "max\nend\n";
  EXPECT_EQ(ChangedSinceSeen("faders.txt", &bytes), kChanged);
}

TEST_F(SeenFiles, TheSameBytesWrittenAgainAreNoChange) {
  WriteFileText("faders.txt", "mix\nend\n");
  NoteFileAsSeen("faders.txt", "mix\nend\n");
  // Written again in place, and then replaced by a rename.
  WriteFileText("faders.txt", "mix\nend\n");
  EXPECT_EQ(ChangedSinceSeen("faders.txt"), "");
  WriteFileText("copy", "mix\nend\n");
  ASSERT_EQ(rename("copy", "faders.txt"), 0);
  EXPECT_EQ(ChangedSinceSeen("faders.txt"), "");
}

TEST_F(SeenFiles, ARenamedFolderKeepsItsRecordsAndItsOldNameIsAnotherFolder) {
  WriteFileText("faders.txt", "mix\nend\n");
  NoteFileAsSeen("faders.txt", "mix\nend\n");
  EXPECT_TRUE(FileWasSeen("faders.txt"));
  // The folder is renamed while the program works in it; a new folder takes
  // its old name, with a faders.txt of its own.
  const std::string moved = dir_ + "-moved";
  ASSERT_EQ(rename(dir_.c_str(), moved.c_str()), 0);
  ASSERT_EQ(mkdir(dir_.c_str(), 0755), 0);
  const std::string impostor = dir_ + "/faders.txt";
  WriteFileText(impostor, "mix\nend\n");
  EXPECT_EQ(ChangedSinceSeen("faders.txt"), "");
  EXPECT_EQ(ChangedSinceSeen((moved + "/faders.txt").c_str()), "");
  EXPECT_EQ(ChangedSinceSeen(impostor.c_str()), "faders.txt exists but was never recalled");
  EXPECT_FALSE(FileWasSeen(impostor.c_str()));
  // The fixture removes the folder by its first name.
  std::remove(impostor.c_str());
  ASSERT_EQ(rmdir(dir_.c_str()), 0);
  ASSERT_EQ(rename(moved.c_str(), dir_.c_str()), 0);
}

TEST_F(SeenFiles, StoreRefusalNamesWhatStopsAStoreBeforeItWrites) {
  EXPECT_EQ(StoreRefusal("faders.txt", true), "");  // missing: it is created
  WriteFileText("faders.txt", "mix\nend\n");
  EXPECT_EQ(StoreRefusal("faders.txt", true), "");
  ASSERT_EQ(mkfifo("prefs.txt", 0644), 0);
  EXPECT_EQ(StoreRefusal("prefs.txt", true), "prefs.txt is not a regular file");
  ASSERT_EQ(mkdir("tracks.txt", 0755), 0);
  EXPECT_EQ(StoreRefusal("tracks.txt", false), "tracks.txt is not a regular file");
  ASSERT_EQ(symlink("loop", "loop"), 0);
  EXPECT_EQ(StoreRefusal("loop", false).rfind("loop cannot be followed (", 0), 0u);
  // Permissions do not bind root: the rest runs as a user they bind.
  ASSERT_EQ(chmod("faders.txt", 0200), 0);  // may be written, not read
  GiveFolderToTestUser();
  const std::string unreadable = RunAsTestUser(
      [] { return StoreRefusal("faders.txt", true) + "|" + StoreRefusal("faders.txt", false); });
  EXPECT_EQ(unreadable, "faders.txt cannot be read (Permission denied)|");
  ASSERT_EQ(chmod("faders.txt", 0444), 0);
  const std::string read_only = RunAsTestUser([] { return StoreRefusal("faders.txt", true); });
  EXPECT_EQ(read_only, "faders.txt may not be written (Permission denied)");
}
