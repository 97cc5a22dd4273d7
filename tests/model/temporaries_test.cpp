// Temporary files named after their owner: a killed writer's leftovers
// are removed by the next store of the same file, and nothing else is.
#include "model/temporaries.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <set>
#include <string>

#include "model/model.h"
#include "support/test_support.h"

namespace {

using Temporaries = ProjectTest;

// A name of `owner`'s for name with mkstemp's tail filled in.
std::string Leftover(const std::string& name, const TemporaryOwner& owner) {
  return OwnedPrefix(name, owner) + "Ab3xYz";
}

// A process that lives until it is killed, and the owner its temporaries name.
struct Sleeper {
  pid_t pid = -1;
  TemporaryOwner owner;
  Sleeper() {
    int fds[2];
    EXPECT_EQ(::pipe(fds), 0);
    pid = ::fork();
    if (pid == 0) {
      const TemporaryOwner own = OwnTemporaryOwner();
      const ssize_t ignored = ::write(fds[1], &own, sizeof own);
      (void)ignored;
      for (;;) ::pause();
    }
    ::close(fds[1]);
    EXPECT_EQ(::read(fds[0], &owner, sizeof owner), static_cast<ssize_t>(sizeof owner));
    ::close(fds[0]);
  }
  void End() {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
  }
};

TEST_F(Temporaries, NamesFitTheFolderLimitAndReadBack) {
  const TemporaryOwner longest{9999999999LL, 18446744073709551615ull};
  for (const std::string& name : {std::string("faders.txt"), std::string(255, 'n')}) {
    const std::string temp = OwnedPrefix(name, longest) + "journal";
    EXPECT_LE(temp.size(), 255u) << name.size();
    TemporaryOwner read;
    std::string tail;
    ASSERT_TRUE(ParseOwnedName(temp, name, read, tail)) << temp;
    EXPECT_EQ(read.pid, longest.pid);
    EXPECT_EQ(read.start, longest.start);
    EXPECT_EQ(tail, "journal");
  }
  const std::string mine = TemporaryTemplate("faders.txt");
  EXPECT_EQ(mine.rfind(".faders.txt.faderwerk-" + std::to_string(::getpid()) + "-", 0), 0u) << mine;
  EXPECT_EQ(mine.substr(mine.size() - 7), ".XXXXXX");
}

TEST_F(Temporaries, OnlyTheLeftoversOfWritersThatAreGoneAreRemoved) {
  Sleeper living;
  const pid_t dead = ::fork();
  if (dead == 0) ::_exit(0);
  ::waitpid(dead, nullptr, 0);
  const TemporaryOwner own = OwnTemporaryOwner();
  const TemporaryOwner gone{dead, 12345};
  const TemporaryOwner reused{own.pid, own.start + 1};  // this id, another process
  const std::set<std::string> removed = {Leftover("faders.txt", gone),
                                         Leftover("faders.txt", reused)};
  const std::set<std::string> kept = {
      Leftover("faders.txt", own),
      Leftover("faders.txt", living.owner),
      Leftover("prefs.txt", gone),                  // another file's
      OwnedPrefix("faders.txt", gone) + "Ab3xY",    // not mkstemp's tail
      OwnedPrefix("faders.txt", gone) + "journal",  // not a temporary
      ".faders.txt.Ab3xYz",                         // no owner in the name
      ".faders.txt.faderwerk-" + std::to_string(dead) + ".Ab3xYz",
      ".faders.txt.faderwerk-x1-2.Ab3xYz",
      // numbers too large for an id or a start time: no name of ours
      ".faders.txt.faderwerk-1-99999999999999999999.Ab3xYz",
      ".faders.txt.faderwerk-9999999999-1.Ab3xYz",
  };
  for (const std::string& name : removed) WriteFileText(name, "left\n");
  for (const std::string& name : kept) WriteFileText(name, "kept\n");
  // never through a link, nor a folder
  WriteFileText("target.txt", "linked\n");
  const std::string link = Leftover("faders.txt", TemporaryOwner{dead, 1});
  ASSERT_EQ(::symlink("target.txt", link.c_str()), 0);
  const std::string folder = Leftover("faders.txt", TemporaryOwner{dead, 2});
  ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);

  EXPECT_EQ(RemoveStaleTemporaries(".", "faders.txt"), 2);
  std::set<std::string> left = kept;
  left.insert(link);
  left.insert(folder);
  EXPECT_EQ(HiddenNames(), left);
  EXPECT_EQ(ReadFileText("target.txt"), "linked\n");

  // the living writer's goes once it is gone
  living.End();
  EXPECT_EQ(RemoveStaleTemporaries(".", "faders.txt"), 1);
  EXPECT_FALSE(FileExists(Leftover("faders.txt", living.owner)));
}

TEST_F(Temporaries, AStoreRemovesTheLeftoversOfItsFileAndLeavesNoneOfItsOwn) {
  const pid_t dead = ::fork();
  if (dead == 0) ::_exit(0);
  ::waitpid(dead, nullptr, 0);
  const std::string left = Leftover("faders.txt", TemporaryOwner{dead, 7});
  const std::string other = Leftover("tracks.txt", TemporaryOwner{dead, 7});
  WriteFileText(left, std::string(100000, 'x'));
  WriteFileText(other, "x\n");
  std::string error;
  ASSERT_TRUE(WriteFileAtomically("faders.txt", "new\n", error)) << error;
  EXPECT_EQ(HiddenNames(), std::set<std::string>{other});
  // through a link to a file in another folder: the leftovers there go
  ASSERT_EQ(::mkdir("real", 0755), 0);
  const std::string there = "real/" + Leftover("p.txt", TemporaryOwner{dead, 7});
  WriteFileText(there, "x\n");
  ASSERT_EQ(::symlink("real/p.txt", "prefs.txt"), 0);
  ASSERT_TRUE(WriteFileAtomically("prefs.txt", "p\n", error)) << error;
  EXPECT_FALSE(FileExists(there));
  EXPECT_EQ(ReadFileText("real/p.txt"), "p\n");
}

}  // namespace
