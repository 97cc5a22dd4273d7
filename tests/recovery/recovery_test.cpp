// The recovery copy: its name, its text, writing and reading it (links,
// named pipes, huge and damaged files), the slots of two editors on one
// folder, a copy of another folder by the same name, and the project
// composed into a copy and read back from it.
#include "recovery/recovery.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <future>
#include <string>

#include "document/document.h"
#include "model/model.h"
#include "settings/settings.h"
#include "support/test_support.h"

namespace {

// Several tests search the text made from this copy for "-6.000", "prefs.txt 12" and "pid 4242",
// so these values are part of what they check. The 12 is the byte length of prefs: "pre", tab,
// "off", line feed, "end", line feed. Change a value here and the searches in the damage test must
// change with it.
RecoveryCopy SampleCopy(const std::string& folder) {
  RecoveryCopy copy;
  copy.folder = folder;
  copy.made_ns = 1767441744123456789LL;
  copy.pid = 4242;
  copy.faders = "Song\nv\t1\t3\t-6.000\nend\n";
  copy.prefs = "pre\toff\nend\n";
  // The length is given because a string built from the bare literal would stop at the NUL, after
  // "1 a". All 16 bytes have to arrive for the round trip to show that a NUL survives.
  copy.tracks = std::string("1 a\0b.wav +\nend\n", 16);  // any bytes, a NUL too
  return copy;
}

// Compares the six fields that SampleCopy sets. The record of seen files (has_seen_record and
// seen) is left out; ARestoreKnowsTheFilesItsEditsWereMadeOver checks that one.
bool SameCopy(const RecoveryCopy& a, const RecoveryCopy& b) {
  return a.folder == b.folder && a.made_ns == b.made_ns && a.pid == b.pid && a.faders == b.faders &&
         a.prefs == b.prefs && a.tracks == b.tracks;
}

class RecoveryTest : public ProjectTest {
 protected:
  // The base SetUp goes first, as dir_ is used right after it. The project folder is made here,
  // but state_ stays a mere path two levels down: some tests let Take make it, others make it or
  // its parent themselves.
  void SetUp() override {
    ProjectTest::SetUp();
    state_ = dir_ + "/state/faderwerk";
    project_ = dir_ + "/project";
    ASSERT_EQ(mkdir(project_.c_str(), 0755), 0);
  }
  std::string state_;
  std::string project_;
};

TEST_F(RecoveryTest, NamesAreSafeAndDifferPerFolderAndSlot) {
  // A name is 16 characters, then "-", the folder's last component and ".recovery". The rows fix
  // how that component is formed: a trailing slash is dropped, "/" gives an empty one, each byte
  // outside the plain set becomes "_" (the two-byte letter and the 0x01 give three), and it is cut
  // at 40 characters.
  const struct {
    const char* folder;
    const char* tail;
  } cases[] = {
      {"/home/me/My Song", "-My_Song.recovery"},
      {"/home/me/Mix/", "-Mix.recovery"},
      {"/", "-.recovery"},
      {"/a/..\n/\xc3\xbc\x01", "-___.recovery"},
      {"/x/0123456789012345678901234567890123456789TOO_LONG",
       "-0123456789012345678901234567890123456789.recovery"},
  };
  for (const auto& c : cases) {
    const std::string name = RecoveryFileName(c.folder, 0);
    SCOPED_TRACE(name);
    // For "/home/me/Mix/" the tail has 13 characters, so the whole name must have 29. The exact
    // length shows that nothing but the 16 leading characters varies with the rest of the folder's
    // path.
    EXPECT_EQ(name.size(), 16 + std::strlen(c.tail));
    EXPECT_EQ(name.substr(16), c.tail);
    EXPECT_EQ(name.find('/'), std::string::npos);
  }
  // Both folders end in "Song", so their tails are equal and the difference has to come from the
  // 16 leading characters.
  EXPECT_NE(RecoveryFileName("/a/Song", 0), RecoveryFileName("/b/Song", 0));
  // Slots count from 0 but names count from 1, and the first has no number: slot 0 gives
  // "-Song.recovery", slot 1 "-Song.2.recovery".
  EXPECT_EQ(RecoveryFileName("/a/Song", 1).substr(16), "-Song.2.recovery");
}

TEST_F(RecoveryTest, TextRoundTripsAndEveryDamageIsFound) {
  // A line feed in the folder would end the field early if fields were read up to the end of a
  // line; it has to come back as part of the folder.
  const RecoveryCopy copy = SampleCopy("/some/folder\nwith a line feed");
  const std::string text = RecoveryText(copy);
  RecoveryCopy read;
  std::string error;
  ASSERT_TRUE(ParseRecoveryText(text, read, error)) << error;
  EXPECT_TRUE(SameCopy(read, copy));

  std::string flipped = text;
  // One byte is exchanged for another, so all the stated lengths still fit and the text still has
  // its form. This damage has to be found from the content itself.
  flipped[text.find("-6.000")] = '+';
  std::string longer = text;
  // The field now claims 99 bytes where 12 were written, so a reader that believed the number
  // would run into the fields behind it. The replacement is as long as what it replaces, which
  // leaves everything else in place.
  longer.replace(longer.find("prefs.txt 12"), 12, "prefs.txt 99");
  std::string huge = text;
  // The number has more digits than a 64-bit integer can hold. It must be refused, not wrapped
  // round or held to the largest value.
  huge.replace(huge.find("pid 4242"), 8, "pid 99999999999999999999999");
  const struct {
    const char* name;
    std::string text;
  } damaged[] = {
      {"empty", ""},
      {"another file", "Song\nend\n"},
      {"cut in the header", text.substr(0, 10)},
      {"cut in a field", text.substr(0, text.find("prefs.txt") + 15)},
      {"cut before the checksum", text.substr(0, text.find("check "))},
      {"cut in the checksum", text.substr(0, text.size() - 3)},
      {"a byte changed", flipped},
      {"a length too long", longer},
      {"a number too large", huge},
      {"bytes after the end", text + "x"},
  };
  for (const auto& d : damaged) {
    SCOPED_TRACE(d.name);
    // Filled with a folder of its own before each parse, so that a failed parse can be seen to
    // leave the caller's copy as it was.
    RecoveryCopy untouched = SampleCopy("/kept");
    EXPECT_FALSE(ParseRecoveryText(d.text, untouched, error));
    EXPECT_NE(error, "");
    EXPECT_EQ(untouched.folder, "/kept");
  }
}

TEST_F(RecoveryTest, WritesAtomicallyPrivatelyAndReadsBack) {
  ASSERT_EQ(mkdir((dir_ + "/state").c_str(), 0700), 0);
  const std::string path = dir_ + "/state/copy.recovery";
  std::string error;
  RecoveryCopy read;
  // Starts as false, so the true after the first read must come from the call. The later read of
  // an existing file has to set it back to false, as it still holds true by then.
  bool missing = false;
  EXPECT_FALSE(ReadRecoveryCopy(path, read, error, &missing));
  EXPECT_TRUE(missing);

  ASSERT_TRUE(WriteRecoveryCopy(path, SampleCopy(project_), error)) << error;
  struct stat st;
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_TRUE(ReadRecoveryCopy(path, read, error, &missing)) << error;
  EXPECT_FALSE(missing);
  EXPECT_TRUE(SameCopy(read, SampleCopy(project_)));
  // Nothing but the copy is left in the folder.
  EXPECT_EQ(ReadFileText(path), RecoveryText(SampleCopy(project_)));
  // ls -A also lists names that begin with a dot, and the writer's temporaries have such names, so
  // a temporary left behind would make the count 2.
  ASSERT_EQ(system(("test $(ls -A " + dir_ + "/state | wc -l) = 1").c_str()), 0);

  // An unwritable folder fails with the reason.
  EXPECT_FALSE(WriteRecoveryCopy("/proc/copy.recovery", SampleCopy(project_), error));
  // /proc takes no new files, not even from root, so this failure does not depend on the user who
  // runs the tests.
  EXPECT_NE(error.find("cannot create a file in /proc"), std::string::npos) << error;
}

TEST_F(RecoveryTest, HostileFilesAtTheCopysPathAreNeitherFollowedNorWaitedFor) {
  ASSERT_EQ(mkdir((dir_ + "/state").c_str(), 0700), 0);
  const std::string path = dir_ + "/state/copy.recovery";
  const std::string victim = dir_ + "/victim";
  // The link's target is a whole, valid copy. If the read followed the link it would succeed, so
  // the refusal can come from the link alone and not from the content.
  WriteFileText(victim, RecoveryText(SampleCopy(project_)));
  std::string error;
  RecoveryCopy read;

  // A link: not read, and a write replaces the link, not its target.
  ASSERT_EQ(symlink(victim.c_str(), path.c_str()), 0);
  EXPECT_FALSE(ReadRecoveryCopy(path, read, error));
  EXPECT_EQ(error, "it is a symbolic link");
  RecoveryCopy other = SampleCopy(project_);
  // The text differs from the victim's, so a write that went through the link would show in the
  // victim below.
  other.faders = "Other\nend\n";
  ASSERT_TRUE(WriteRecoveryCopy(path, other, error)) << error;
  EXPECT_EQ(ReadFileText(victim), RecoveryText(SampleCopy(project_)));
  struct stat st;
  // lstat looks at the path itself. stat would follow a link and report a regular file even if the
  // link were still there.
  ASSERT_EQ(lstat(path.c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  unlink(path.c_str());

  // A named pipe: refused at once, not waited for.
  ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
  // Opening a pipe for reading waits for a writer, and there is none. The read runs in a thread of
  // its own so that the test can limit the wait to five seconds; e and r belong to that thread and
  // are not shared with the test.
  auto reading = std::async(std::launch::async, [&] {
    std::string e;
    RecoveryCopy r;
    return ReadRecoveryCopy(path, r, e) ? std::string("read") : e;
  });
  ASSERT_EQ(reading.wait_for(std::chrono::seconds(5)), std::future_status::ready);
  EXPECT_EQ(reading.get(), "it is not a regular file");
  unlink(path.c_str());

  // A huge file (sparse): refused without reading it.
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT, 0600);
  ASSERT_GE(fd, 0);
  // One byte past the limit, so the test sits right at the border. ftruncate sets the size without
  // writing data, which keeps the file from taking that much disk.
  ASSERT_EQ(ftruncate(fd, kLargestRecoveryCopy + 1), 0);
  close(fd);
  EXPECT_FALSE(ReadRecoveryCopy(path, read, error));
  EXPECT_EQ(error, "it is larger than any copy the editor writes");
}

TEST_F(RecoveryTest, TheStateFolderFollowsXdgStateHomeAndNeverMakesAHome) {
  const std::string home = dir_ + "/home";
  ASSERT_EQ(mkdir(home.c_str(), 0700), 0);
  ScopedEnv home_env("HOME", home.c_str());
  {
    // This folder need not exist: the variable's value is taken as it stands and "/faderwerk" is
    // added. The demand for an existing folder applies to HOME, as the end of the test shows.
    ScopedEnv xdg("XDG_STATE_HOME", "/elsewhere/state");
    EXPECT_EQ(RecoveryFolder(), "/elsewhere/state/faderwerk");
  }
  {
    ScopedEnv xdg("XDG_STATE_HOME", "relative/state");  // to be ignored
    EXPECT_EQ(RecoveryFolder(), home + "/.local/state/faderwerk");
  }
  // With the variable unset the path is built from HOME. Just the home itself was made, so
  // ".local/state" may still be absent when the path is given.
  ScopedEnv xdg("XDG_STATE_HOME", nullptr);
  EXPECT_EQ(RecoveryFolder(), home + "/.local/state/faderwerk");
  // Laid over home_env, which set the same variable. Objects in a scope are destroyed in reverse
  // order, so this one ends before the one beneath it.
  ScopedEnv gone("HOME", (dir_ + "/no-such-home").c_str());
  EXPECT_EQ(RecoveryFolder(), "");
  EXPECT_EQ(ExistingHomeFolder(), "");
  EXPECT_EQ(UserBaseFolder("XDG_CACHE_HOME", ".cache"), "");
}

TEST_F(RecoveryTest, TwoEditorsOnOneFolderKeepTwoCopies) {
  // Both keepers live in one process, so the lock has to tell keepers apart and not just
  // processes. A classic fcntl record lock belongs to the process and would let the second keeper
  // into the first one's slot.
  RecoveryKeeper first, second;
  RecoveryCopy offer;
  // Starts as true so that the false expected below has to be set by Take.
  bool offered = true;
  std::string notes, error;
  ASSERT_TRUE(first.Take(state_, project_, &offer, &offered, notes, error)) << error;
  EXPECT_FALSE(offered);
  struct stat st;
  ASSERT_EQ(stat(state_.c_str(), &st), 0);
  // Take made this folder, parent included, as the test did not. Nobody but the owner may enter
  // it, since the copies hold the user's project.
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  // One lock file, for the slot taken; no copy before one is written.
  EXPECT_EQ(system(("test \"$(ls -A " + state_ + ")\" = " + RecoveryFileName(project_, 0) + ".lock")
                       .c_str()),
            0);
  ASSERT_TRUE(first.Write(SampleCopy(project_), error)) << error;

  // The first editor runs: its copy is neither offered nor taken.
  ASSERT_TRUE(second.Take(state_, project_, &offer, &offered, notes, error)) << error;
  EXPECT_FALSE(offered);
  EXPECT_NE(second.Path(), first.Path());
  RecoveryCopy mine = SampleCopy(project_);
  mine.faders = "Second\nend\n";
  ASSERT_TRUE(second.Write(mine, error));
  // Remove comes before Release: while the slot is held, no other keeper can have put its copy
  // there. The read that follows shows that the first editor's copy was not the one deleted.
  second.Remove();
  second.Release();
  RecoveryCopy read;
  ASSERT_TRUE(ReadRecoveryCopy(first.Path(), read, error));
  EXPECT_TRUE(SameCopy(read, SampleCopy(project_)));

  // Once the first has ended (however), the next start is offered its copy.
  const std::string path = first.Path();
  // The lock goes but the copy stays, which is the state an editor leaves when it ends without
  // removing its copy. The path was noted beforehand, to compare with the slot the next keeper
  // gets.
  first.Release();
  RecoveryKeeper next;
  ASSERT_TRUE(next.Take(state_, project_, &offer, &offered, notes, error)) << error;
  EXPECT_TRUE(offered);
  EXPECT_EQ(next.Path(), path);
  EXPECT_TRUE(SameCopy(offer, SampleCopy(project_)));
  // Kept for later: the copy stays, and the editor goes on in an empty slot.
  ASSERT_TRUE(next.TakeEmpty(error)) << error;
  // TakeEmpty moves on to another slot, so later writes of this keeper go to a new path and cannot
  // replace the copy that was offered.
  EXPECT_NE(next.Path(), path);
  EXPECT_TRUE(FileExists(path));
}

TEST_F(RecoveryTest, CopiesThatAreNotThisFoldersArePassedOverAndKept) {
  // The copies are put in place before any Take runs, so the folder has to be made by hand.
  ASSERT_EQ(system(("mkdir -p " + state_).c_str()), 0);
  const std::string slot0 = state_ + "/" + RecoveryFileName(project_, 0);
  const std::string slot1 = state_ + "/" + RecoveryFileName(project_, 1);
  std::string notes, error;
  // Slot 0: a copy of another folder by the same name (a hash collision);
  // slot 1: a damaged copy.
  ASSERT_TRUE(WriteRecoveryCopy(slot0, SampleCopy("/another/folder"), error));
  // The heading is right, but the folder field announces 3 bytes and the text ends there. It is
  // thus recognised as a recovery copy and found to be damaged.
  WriteFileText(slot1, "Faderwerk recovery copy 1\nfolder 3\n");
  RecoveryKeeper keeper;
  RecoveryCopy offer;
  bool offered = true;
  ASSERT_TRUE(keeper.Take(state_, project_, &offer, &offered, notes, error)) << error;
  EXPECT_FALSE(offered);
  EXPECT_NE(notes.find(slot1 + " cannot be used: it is damaged"), std::string::npos) << notes;
  EXPECT_EQ(notes.find(slot0), std::string::npos) << notes;
  // Both slots are free of locks, yet neither may be used: a write there would destroy a copy that
  // belongs to someone or that may still be of use. So the keeper ends up in slot 2.
  EXPECT_EQ(keeper.Path(), state_ + "/" + RecoveryFileName(project_, 2));
  // Nothing was written in slot 2, so there is no copy to remove. The call must not reach for the
  // files in the slots passed over.
  keeper.Remove();
  RecoveryCopy read;
  ASSERT_TRUE(ReadRecoveryCopy(slot0, read, error));
  EXPECT_EQ(read.folder, "/another/folder");
  EXPECT_EQ(ReadFileText(slot1), "Faderwerk recovery copy 1\nfolder 3\n");
}

// A writer killed mid-write leaves its temporary: the next editor on the
// folder deletes it, and nothing else.
TEST_F(RecoveryTest, TemporariesOfEndedWritersAreDeleted) {
  ASSERT_EQ(system(("mkdir -p " + state_).c_str()), 0);
  // A child that has ended gives a process number that was real and is now free. It leaves with
  // _exit, which skips the exit handlers and buffered output it inherited from the test.
  const pid_t child = fork();
  if (child == 0) _exit(0);
  ASSERT_GT(child, 0);
  // Until it is waited for, an ended child still counts as an existing process, and its temporary
  // would look like that of a running writer.
  ASSERT_EQ(waitpid(child, nullptr, 0), child);
  const std::string dead = std::to_string(child), alive = std::to_string(getpid());
  // These temporaries belong to slot 1, though nothing keeps the keeper from slot 0. The deletion
  // therefore has to cover the folder's other slots and not just the one taken.
  const std::string mine = RecoveryFileName(project_, 1);
  const std::string other = RecoveryFileName("/another/folder", 0);
  // A temporary is named ".", the copy's name, ".", the writer's process number, "." and six
  // characters. The rows that stay each break one part: a running writer, another folder, a number
  // with a letter before it, seven characters at the end.
  const struct {
    std::string name;
    bool stays;
  } files[] = {
      {"." + mine + "." + dead + ".a1B2c3", false},
      {"." + mine + "." + alive + ".a1B2c3", true},  // its writer is still at it
      {"." + other + "." + dead + ".a1B2c3", true},  // another folder's
      {"." + mine + ".x" + dead + ".a1B2c3", true},  // not a name the writer gives
      {"." + mine + "." + dead + ".a1B2c3d", true},
      {"notes.txt", true},
  };
  for (const auto& f : files) WriteFileText(state_ + "/" + f.name, "x");
  RecoveryKeeper keeper;
  std::string notes, error;
  ASSERT_TRUE(keeper.Take(state_, project_, nullptr, nullptr, notes, error)) << error;
  for (const auto& f : files) EXPECT_EQ(FileExists(state_ + "/" + f.name), f.stays) << f.name;
}

TEST_F(RecoveryTest, AStateFolderThatIsNoFolderStopsOnlyTheCopy) {
  const std::string base = dir_ + "/state";
  const struct {
    const char* name;
    std::function<int()> make;
    bool usable;
  } cases[] = {
      {"a regular file", [&] { return (WriteFileText(base, "x"), 0); }, false},
      {"a named pipe", [&] { return mkfifo(base.c_str(), 0600); }, false},
      {"a dangling link", [&] { return symlink((dir_ + "/gone").c_str(), base.c_str()); }, false},
      {"a link to a folder",
       [&] {
         // Either failure makes the result non-zero. The two operands of | may run in either
         // order, which does no harm here: a link can be made before its target exists.
         return mkdir((dir_ + "/real").c_str(), 0700) |
                symlink((dir_ + "/real").c_str(), base.c_str());
       },
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(c.make(), 0);
    RecoveryKeeper keeper;
    std::string notes, error;
    bool offered = false;
    EXPECT_EQ(keeper.Take(state_, project_, nullptr, &offered, notes, error), c.usable) << error;
    EXPECT_EQ(error.empty(), c.usable) << error;
    EXPECT_EQ(keeper.Holding(), c.usable);
    keeper.Release();
    // rm removes a link and not the folder it points to, so the real folder is named as well. The
    // next case needs the path to be free again.
    ASSERT_EQ(system(("rm -rf " + base + " " + dir_ + "/real").c_str()), 0);
  }
}

TEST_F(RecoveryTest, TheProjectGoesIntoACopyAndComesBackFromIt) {
  // prefs.txt is named without a folder here, so it is found through the current directory.
  ASSERT_EQ(chdir(project_.c_str()), 0);
  WriteFileText("prefs.txt", "pre\toff\nmy own line\nend\n");
  CopyToCell(MixName, "Recovered");
  CopyToCell(NameBuffer[2], "vocals");
  Pan[2] = 40;
  OutbitsStore = 24;
  const RecoveryCopy copy = ComposeRecoveryCopy(project_);
  EXPECT_EQ(copy.folder, project_);
  EXPECT_EQ(copy.pid, static_cast<long long>(getpid()));
  EXPECT_EQ(copy.faders, ComposeMixDocument(reserve_fbuff));
  EXPECT_EQ(copy.tracks, ComposeTracksText());
  // The store would carry the file's own line over: so does the copy.
  EXPECT_NE(copy.prefs.find("my own line"), std::string::npos);
  EXPECT_EQ(copy.prefs, ComposePreferencesText(ReadFileText("prefs.txt")));

  // Everything is emptied first, so the values found after ApplyRecoveryCopy can come from the
  // copy alone.
  ClearInternalArrays();
  ResetRenderSettings();
  EXPECT_STREQ(NameBuffer[2], "");
  ApplyRecoveryCopy(copy);
  EXPECT_STREQ(MixName, "Recovered");
  EXPECT_STREQ(NameBuffer[2], "vocals");
  EXPECT_EQ(Pan[2], 40);
  EXPECT_EQ(OutbitsStore, 24);
  // Composing once more and comparing the whole text covers the fields of the mix that are not
  // checked one by one.
  EXPECT_EQ(ComposeRecoveryCopy(project_).faders, copy.faders);
}

// A restored copy's edits were made over the files as they were when it was
// written: a file another program changed since (here while the editor
// was gone) is asked about before the next store replaces it, one that
// nobody changed is not.
TEST_F(RecoveryTest, ARestoreKnowsTheFilesItsEditsWereMadeOver) {
  ASSERT_EQ(chdir(project_.c_str()), 0);
  const std::string faders = "Song\nend\n", prefs = "pre\toff\nend\n";
  WriteFileText("faders.txt", faders);
  WriteFileText("prefs.txt", prefs);
  NoteFileAsSeen("faders.txt", faders);
  NoteFileAsSeen("prefs.txt", prefs);
  CopyToCell(MixName, "Recovered");
  const RecoveryCopy made = ComposeRecoveryCopy(project_);
  RecoveryCopy copy;
  std::string error;
  // The copy passes through its text form, as it would through a file, so the record of seen files
  // must survive that too. Its order is faders.txt, prefs.txt, tracks.txt.
  ASSERT_TRUE(ParseRecoveryText(RecoveryText(made), copy, error)) << error;
  ASSERT_TRUE(copy.has_seen_record);
  EXPECT_TRUE(copy.seen[0] && copy.seen[1]);
  EXPECT_FALSE(copy.seen[2]);  // no tracks.txt when it was made

  // the next start recalls the files as they are then, and restores
  const struct {
    const char* name;
    std::string faders_then;
    bool tracks_then;
    bool faders_asked, tracks_asked;
  } cases[] = {
      {"nothing changed", faders, false, false, false},
      {"faders.txt changed, same size", "Sing\nend\n", false, true, false},
      {"faders.txt changed", "Another\nend\n", false, true, false},
      {"tracks.txt made since", faders, true, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ForgetSeenFiles();
    unlink("tracks.txt");
    WriteFileText("faders.txt", c.faders_then);
    // Notes the file as it is now, as a start's recall does. If this record stayed in force,
    // nothing would look changed and no case would ask.
    NoteFileAsSeen("faders.txt", c.faders_then);
    NoteFileAsSeen("prefs.txt", prefs);
    if (c.tracks_then) {
      WriteFileText("tracks.txt", "1 a.wav +\nend\n");
      NoteFileAsSeen("tracks.txt", "1 a.wav +\nend\n");
    }
    // Puts the copy's own record in place of the one just noted. "Sing" is as long as "Song", so
    // the comparison must look beyond the size; a tracks.txt that was absent when the copy was
    // made counts as changed once it exists.
    ApplyRecoveryCopy(copy);
    EXPECT_EQ(ChangedSinceSeen("faders.txt") != "", c.faders_asked)
        << ChangedSinceSeen("faders.txt");
    EXPECT_EQ(ChangedSinceSeen("prefs.txt"), "");
    EXPECT_EQ(ChangedSinceSeen("tracks.txt") != "", c.tracks_asked);
  }
}

TEST_F(RecoveryTest, ACopyIsNewerOnlyThanFilesChangedBeforeIt) {
  RecoveryCopy copy = SampleCopy(project_);
  // Two thousand million seconds in nanoseconds, 2e18, still fits a signed 64-bit number, whose
  // limit is about 9.2e18. The LL suffixes keep the product in that type.
  copy.made_ns = 2000000000LL * 1000000000LL;
  EXPECT_TRUE(RecoveryCopyIsNewer(copy.made_ns, project_));  // no files at all
  for (const char* name : {"faders.txt", "prefs.txt", "tracks.txt"}) {
    SCOPED_TRACE(name);
    const std::string file = project_ + "/" + name;
    WriteFileText(file, "x\n");
    // The first entry is the access time, the second the time of change, and the second one
    // decides. It lies one second before the copy.
    struct timespec times[2] = {{1999999999, 0}, {1999999999, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
    EXPECT_TRUE(RecoveryCopyIsNewer(copy.made_ns, project_));
    // One nanosecond after the copy is enough to make the file newer, so a comparison in whole
    // seconds would fail here.
    times[1] = {2000000000, 1};
    ASSERT_EQ(utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
    EXPECT_FALSE(RecoveryCopyIsNewer(copy.made_ns, project_));
    // Set back to before the copy, so that in the next round just the next file can be the newer
    // one.
    times[1] = {1999999999, 0};
    ASSERT_EQ(utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
  }
  ScopedEnv tz("TZ", "UTC");
  // Makes the C library take up the new TZ now; not every local time function looks at the
  // variable again by itself.
  tzset();
  EXPECT_EQ(RecoveryTimeText(copy.made_ns), "2033-05-18 03:33:20");
}

}  // namespace
