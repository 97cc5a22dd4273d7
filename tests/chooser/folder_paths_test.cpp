// The folder chooser's path rules: typed paths resolved as a shell reads
// them, folders listed, Tab completion, and what a chosen path is.
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "chooser/chooser.h"
#include "support/test_support.h"

namespace {

using FolderPaths = ProjectTest;

// The base folder for each row is /work/songs, which the test never makes: the expected paths
// follow from the text alone. "./a/../b" drops ".", lets ".." cancel "a" and leaves /work/songs/b.
TEST(TypedPaths, ResolveAsAShellReadsThem) {
  ScopedEnv home("HOME", "/home/mia");
  struct Case {
    const char* typed;
    // Absolute, with repeated and final slashes removed. ".." stops at the root: in "../../../.."
    // two steps already reach "/", and the other two stay there.
    const char* resolved;
  } cases[] = {
      {"", "/work/songs"},
      {"/", "/"},
      {"/data/mix", "/data/mix"},
      {"/data//mix/", "/data/mix"},
      {"live", "/work/songs/live"},
      {"live/./take 2/", "/work/songs/live/take 2"},
      {"..", "/work"},
      {"../../../..", "/"},
      {"./a/../b", "/work/songs/b"},
      {"~", "/home/mia"},
      {"~/", "/home/mia"},
      {"~/Music/x", "/home/mia/Music/x"},
      {"~mia", "/work/songs/~mia"},  // only "~" and "~/" name the home folder
      {"a~/b", "/work/songs/a~/b"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ResolveTypedPath(c.typed, "/work/songs"), c.resolved) << c.typed;
}

// Folder part and last part put together give the typed text back, so completion can replace the
// last part without touching the rest. A lone "~" is the exception: it becomes "~/" with an empty
// last part, so it means the home folder and not a name that begins with "~".
TEST(TypedPaths, SplitIntoFolderAndLastPart) {
  struct Case {
    const char* typed;
    const char* folder;
    const char* last;
  } cases[] = {
      {"", "", ""},
      {"name", "", "name"},
      {"a/b", "a/", "b"},
      {"/", "/", ""},
      {"/data/mi", "/data/", "mi"},
      {"~", "~/", ""},
      {"~/Mu", "~/", "Mu"},
      {"a/", "a/", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TypedFolderPart(c.typed), c.folder) << c.typed;
    EXPECT_EQ(TypedLastPart(c.typed), c.last) << c.typed;
  }
}

// Links are judged by what they lead to: "link to a" is listed, while the link to a file, the
// dangling one and the one that points at itself are left out without making the listing fail.
TEST_F(FolderPaths, ListsFoldersOnlySortedAndHiddenOnRequest) {
  for (const char* d : {"b", "a", ".hidden", "A song"}) ASSERT_EQ(::mkdir(d, 0755), 0);
  WriteFileText("file.txt", "x");
  ASSERT_EQ(::symlink("a", "link to a"), 0);
  ASSERT_EQ(::symlink("file.txt", "link to file"), 0);
  ASSERT_EQ(::symlink("nowhere", "dangling"), 0);
  ASSERT_EQ(::mkfifo("pipe", 0600), 0);
  ASSERT_EQ(::symlink("loop", "loop"), 0);
  // Starts with a text so that the empty string expected below proves that a successful call
  // clears it.
  std::string error = "before";
  // Names sort by byte value, not as a dictionary would: "A song" comes before "a", and ".hidden"
  // before both.
  EXPECT_EQ(ListFolders(dir_, false, &error),
            (std::vector<std::string>{"A song", "a", "b", "link to a"}));
  EXPECT_EQ(error, "");
  EXPECT_EQ(ListFolders(dir_, true),
            (std::vector<std::string>{".hidden", "A song", "a", "b", "link to a"}));
  // An empty list alone could also mean a folder without subfolders; the error text tells a failed
  // listing from that.
  EXPECT_TRUE(ListFolders(dir_ + "/none", false, &error).empty());
  EXPECT_EQ(error, "No such file or directory");
  EXPECT_TRUE(ListFolders(dir_ + "/file.txt", false, &error).empty());
  EXPECT_EQ(error, "Not a directory");
}

TEST_F(FolderPaths, TabCompletesAsFarAsTheFoldersAgree) {
  // A parent stands before its subfolders in this list, because mkdir makes one level at a time.
  for (const char* d :
       {"mixes", "mixes/old", "mixes/older", "mixes/new", "music", ".config", ".cache", "solo"})
    ASSERT_EQ(::mkdir(d, 0755), 0);
  // Shares "mix" with the folder mixes. If files counted, "mi" would stop at "mix" and not
  // complete to "mixes/".
  WriteFileText("mix notes.txt", "a file is never offered");
  // The home folder is the test folder, so "~/so" finds the same solo as "so" does.
  ScopedEnv home("HOME", dir_.c_str());
  struct Case {
    std::string typed;
    std::string text;
    // Bare folder names in sorted order, without the typed folder part. A single match completes
    // with a slash; "mixes/o" has old and older, so it grows to their common "old" and gets none.
    std::vector<std::string> matches;
  } cases[] = {
      {"so", "solo/", {"solo"}},                      // one: name and slash
      {"mi", "mixes/", {"mixes"}},                    // the file is no match
      {"m", "m", {"mixes", "music"}},                 // nothing in common past "m"
      {"mixes/o", "mixes/old", {"old", "older"}},     // their common beginning
      {"mixes/old", "mixes/old", {"old", "older"}},   // ambiguous: stays
      {"mixes/", "mixes/", {"new", "old", "older"}},  // all of the folder
      {"~/so", "~/solo/", {"solo"}},                  // keeps its "~"
      {dir_ + "/mu", dir_ + "/music/", {"music"}},    // absolute
      {".c", ".c", {".cache", ".config"}},            // hidden when asked for
      {"", "", {"mixes", "music", "solo"}},           // hidden left out
      {"x", "x", {}},
      {"none/x", "none/x", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    const Completion done = CompleteTypedPath(c.typed, dir_);
    EXPECT_EQ(done.text, c.text);
    EXPECT_EQ(done.matches, c.matches);
  }
}

TEST_F(FolderPaths, AChosenPathIsAFolderOrOneToMake) {
  ASSERT_EQ(::mkdir("song", 0755), 0);
  WriteFileText("file.txt", "x");
  ASSERT_EQ(::symlink("song", "link"), 0);
  // A link to itself fails with an error other than "missing", so it is refused even where a new
  // folder may be made.
  ASSERT_EQ(::symlink("loop", "loop"), 0);
  ASSERT_EQ(::mkfifo("pipe", 0600), 0);
  // Exactly one of folder and refusal is filled in each row, except that neither depends on the
  // link's target: "link/" is taken under its own name, not as song.
  struct Case {
    std::string typed;
    // Lets a missing last part pass, but its parent must exist: "song/new" is taken, "none/new" is
    // refused.
    bool may_create;
    std::string folder;
    std::string refusal;
  } cases[] = {
      {"", false, dir_, ""},
      {"song", false, dir_ + "/song", ""},
      {"link/", false, dir_ + "/link", ""},
      {dir_ + "/song/", false, dir_ + "/song", ""},
      {"new", false, "", "There is no folder " + dir_ + "/new"},
      {"new", true, dir_ + "/new", ""},
      {"song/new", true, dir_ + "/song/new", ""},
      {"none/new", true, "", "There is no folder " + dir_ + "/none to make it in"},
      {"file.txt", true, "", dir_ + "/file.txt is not a folder"},
      {"file.txt/x", true, "", dir_ + "/file.txt/x: Not a directory"},
      {"loop", true, "", dir_ + "/loop: Too many levels of symbolic links"},
      {"pipe", false, "", dir_ + "/pipe is not a folder"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    const ChosenFolder chosen = CheckChosenFolder(c.typed, dir_, c.may_create);
    EXPECT_EQ(chosen.folder, c.folder);
    EXPECT_EQ(chosen.refusal, c.refusal);
  }
}

}  // namespace
