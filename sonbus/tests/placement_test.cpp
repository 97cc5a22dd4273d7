// A mix and its stems placed all or none across a kill: a render killed
// while it places its files is put right by the next one, and renders
// killed at random moments leave whole files of one render and, after one
// more render, no hidden file.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <random>
#include <thread>

#include "document/document.h"
#include "dsp/dsp.h"
#include "output/commit.h"
#include "output/output_file.h"
#include "render_fixture.h"
#include "settings/settings.h"

namespace sonbus {
namespace {

std::vector<std::string> HiddenNames() {
  std::vector<std::string> names;
  for (const std::string& name : Listing("."))
    if (name[0] == '.' && name != "." && name != "..") names.push_back(name);
  return names;
}

bool HasJournal() {
  for (const std::string& name : HiddenNames())
    if (name.rfind(".sonbus-placement.faderwerk-", 0) == 0) return true;
  return false;
}

const char* const kSet[] = {"out.wav", "out - a.wav", "out - b.wav", "out - c.wav", "out - d.wav"};
int g_stop_at = 0;

// A render of five files in folder (ending in "/", or empty), killed before
// the rename of file g_stop_at (or, at 5, when all are placed and the
// earlier files not yet cleared away); the killed process's id.
pid_t KilledPlacement(const std::string& folder) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    SetPlacementHookForTesting([](int index) {
      if (index == g_stop_at) ::_exit(9);
      return true;
    });
    std::string error;
    OutputFile files[5];
    OutputFile* set[5];
    for (int i = 0; i < 5; ++i) {
      if (!files[i].Open(folder + kSet[i], SF_FORMAT_WAV, 1, 8000, 16, error)) ::_exit(1);
      set[i] = &files[i];
    }
    CommitAll(set, 5, error);
    ::_exit(0);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 9) << status;
  return pid;
}

TEST_F(RenderTest, AKilledPlacementIsPutRightByTheNextRender) {
  const struct {
    int stop_at;
    const char* folder;  // the mix folder, moved to "moved" after the kill
    const char* put_back;
  } cases[] = {
      {0, "", ""},
      {2, "", "put back the earlier out.wav, out - a.wav"},
      {4, "", "put back the earlier out.wav, out - a.wav, out - b.wav, out - c.wav"},
      {5, "", ""},  // all placed: the new set stays
      {2, "mixes", "put back the earlier moved/out.wav, moved/out - a.wav"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("killed at " + std::to_string(c.stop_at) + " in \"" + c.folder + "\"");
    const std::string at = *c.folder ? std::string(c.folder) + "/" : "";
    if (*c.folder) {
      ASSERT_EQ(::mkdir(c.folder, 0755), 0);
    }
    for (int i = 0; i < 4; ++i) WriteFileText(at + kSet[i], std::string("earlier ") + kSet[i]);
    g_stop_at = c.stop_at;
    const pid_t pid = KilledPlacement(at);
    const std::string folder = *c.folder ? "moved" : ".";
    if (*c.folder) {
      ASSERT_EQ(::rename(c.folder, "moved"), 0);
    }
    ASSERT_EQ(::chdir(folder.c_str()), 0);
    ASSERT_TRUE(HasJournal());
    ASSERT_EQ(::chdir(dir_.c_str()), 0);
    std::vector<std::string> reports;
    FinishInterruptedPlacements(folder, reports);
    ASSERT_EQ(::chdir(folder.c_str()), 0);
    EXPECT_EQ(HiddenNames(), std::vector<std::string>());
    if (c.stop_at == 5) {
      for (const char* name : kSet) EXPECT_EQ(ReadWav(name).info.samplerate, 8000) << name;
    } else {
      for (int i = 0; i < 4; ++i)
        EXPECT_EQ(FileBytes(kSet[i]), std::string("earlier ") + kSet[i]) << kSet[i];
      EXPECT_FALSE(FileExists(kSet[4]));
    }
    const std::string said = "an earlier render (process " + std::to_string(pid) +
                             ") was ended while it placed its files: " + c.put_back;
    EXPECT_EQ(reports, *c.put_back ? std::vector<std::string>{said} : std::vector<std::string>());
    for (const char* name : kSet) ::unlink(name);
    ASSERT_EQ(::chdir(dir_.c_str()), 0);
    if (*c.folder) {
      ASSERT_EQ(::rmdir("moved"), 0);
    }
  }
}

TEST_F(RenderTest, AJournalOfARunningRenderOrNotOursIsLeftAlone) {
  const pid_t dead = ::fork();
  if (dead == 0) ::_exit(0);
  ::waitpid(dead, nullptr, 0);
  // this process's own, and a dead one's that is no journal of ours
  const std::string own =
      ".sonbus-placement.faderwerk-" + std::to_string(::getpid()) + "-0.journal";
  const std::string foreign = ".sonbus-placement.faderwerk-" + std::to_string(dead) + "-1.journal";
  WriteFileText(own, "sonbus placement 1\n2:/x 2:/y 0 0 5\n");
  WriteFileText(foreign, "something else\n");
  WriteFileText("x", "kept");
  std::vector<std::string> reports;
  FinishInterruptedPlacements(".", reports);
  EXPECT_TRUE(reports.empty());
  EXPECT_EQ(HiddenNames(), (std::vector<std::string>{own, foreign}));
}

// A project whose two versions give every file of a mix with stems other
// bytes (another head), rendered by the program itself.
class StemsKillTest : public RenderTest {
 protected:
  void SetUp() override {
    RenderTest::SetUp();
    Random r(5);
    std::vector<float> noise(kRate * 2);
    for (float& v : noise) v = static_cast<float>(r.Next() - 0.5) * 0.3f;
    WriteWav("a.wav", 1, noise);
    WriteWav("b.wav", 2, noise);
    WriteWav("c.wav", 1, Constant(0.1f, kRate));
    Track(1, "a.wav");
    Track(2, "b.wav");
    Track(3, "c.wav");
    CopyToCell(NameBuffer[SubmixSlot(1)], "Drums");
    CopyToCell(NameBuffer[SubmixSlot(2)], "Keys");
    SubAsn[0][0] = 1;
    SubAsn[1][1] = 1;
    SubOn[0] = SubOn[1] = 1;
    Prev[1][0] = 1;
    Prev[1][1] = -6;
    Ptrev[3][0] = 1;
    Ptrev[3][1] = -3;
    StemsOn = 1;
  }
  void WriteVersion(int v) {
    HeadTailArray[0] = v == 0 ? 0.1f : 0.2f;
    WriteFileText("faders.txt", ComposeMixDocument(""));
    WriteFileText("prefs.txt", ComposePreferencesText(""));
    WriteFileText("tracks.txt", ComposeTracksText());
  }
  std::vector<std::string> Bytes() {
    std::vector<std::string> bytes;
    for (const char* name : kOutputs) bytes.push_back(FileBytes(name));
    return bytes;
  }
  const std::vector<const char*> kOutputs = {
      "out.wav",          "out - Drums.wav",      "out - Keys.wav",
      "out - Reverb.wav", "out - Tap Reverb.wav", "out - direct.wav"};
};

TEST_F(StemsKillTest, RendersKilledAtRandomLeaveOneRendersWholeSetAndNoLeftovers) {
  std::vector<std::string> set[2];
  std::string out;
  for (int v : {1, 0}) {
    WriteVersion(v);
    ASSERT_EQ(RunEngine("-q", out), 0) << out;
    set[v] = Bytes();
  }
  for (std::size_t i = 0; i < kOutputs.size(); ++i) {
    ASSERT_FALSE(set[0][i].empty()) << kOutputs[i] << ": " << out;
    ASSERT_NE(set[0][i], set[1][i]) << kOutputs[i];
  }
  const auto t0 = std::chrono::steady_clock::now();
  ASSERT_EQ(RunEngine("-q", out), 0) << out;
  const auto once =
      std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - t0)
          .count();
  std::mt19937 random(8);
  int on_disk = 0, kills = 0, in_placement = 0;
  while (kills < 400 && (kills < 60 || in_placement < 3)) {
    const int next = 1 - on_disk;
    WriteVersion(next);
    const pid_t pid = ::fork();
    if (pid == 0) {
      const int null = ::open("/dev/null", O_WRONLY);
      ::dup2(null, STDOUT_FILENO);
      ::dup2(null, STDERR_FILENO);
      ::execl(SONBUS_BINARY, SONBUS_BINARY, "-q", static_cast<char*>(nullptr));
      ::_exit(127);
    }
    std::this_thread::sleep_for(std::chrono::microseconds(random() % (once + once / 4 + 1)));
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    ++kills;
    const std::vector<std::string> now = Bytes();
    for (std::size_t i = 0; i < now.size(); ++i)
      ASSERT_TRUE(now[i] == set[0][i] || now[i] == set[1][i]) << kOutputs[i] << " torn";
    if (HasJournal()) {
      // the next render puts the earlier set back and says so, then
      // places its own; or the set is put back without a render
      ++in_placement;
      if (in_placement % 2 == 1) {
        ASSERT_EQ(RunEngine("-q", out), 0) << out;
        const bool mixture = now != set[0] && now != set[1];
        EXPECT_TRUE(!mixture ||
                    out.find("sonbus: warning: an earlier render (process ") != std::string::npos)
            << out;
        EXPECT_EQ(Bytes(), set[next]);
      } else {
        std::vector<std::string> reports;
        FinishInterruptedPlacements(".", reports);
        EXPECT_TRUE(Bytes() == set[on_disk] || Bytes() == set[next]);
      }
      ASSERT_FALSE(HasJournal()) << "after kill " << kills;
    } else {
      ASSERT_TRUE(now == set[0] || now == set[1]) << "a mixture after kill " << kills;
    }
    on_disk = Bytes() == set[0] ? 0 : 1;
    ASSERT_EQ(Bytes(), set[on_disk]) << "a mixture after kill " << kills;
  }
  RecordProperty("kills", kills);
  RecordProperty("kills_while_placing", in_placement);
  // one more render takes every leftover with it
  WriteVersion(1 - on_disk);
  ASSERT_EQ(RunEngine("-q", out), 0) << out;
  EXPECT_EQ(Bytes(), set[1 - on_disk]);
  EXPECT_EQ(HiddenNames(), std::vector<std::string>());
}

TEST_F(StemsKillTest, TheNextRunSaysWhatItPutBackEvenWhenItFails) {
  WriteVersion(0);
  std::string out;
  ASSERT_EQ(RunEngine("-q", out), 0) << out;
  const std::vector<std::string> earlier = Bytes();
  // version 1 rendered here, killed after it placed the mix and a stem
  WriteVersion(1);
  const pid_t pid = ::fork();
  if (pid == 0) {
    SetPlacementHookForTesting([](int index) {
      if (index == 2) ::_exit(9);
      return true;
    });
    Render();
    ::_exit(0);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 9) << status;
  ASSERT_NE(Bytes()[0], earlier[0]);
  ASSERT_TRUE(HasJournal());
  // the next run cannot write its mix (files are held below 1 kB; a write
  // past that fails rather than ending it), and still puts the earlier set
  // back and says so before its error
  const std::string cmd =
      "trap '' XFSZ; ulimit -f 2; exec " + std::string(SONBUS_BINARY) + " -q >run.out 2>&1";
  EXPECT_NE(std::system(cmd.c_str()), 0);
  out = FileBytes("run.out");
  EXPECT_EQ(Bytes(), earlier);
  const std::string said = "sonbus: warning: an earlier render (process " + std::to_string(pid) +
                           ") was ended while it placed its files: put back the earlier out.wav, "
                           "out - Drums.wav\n";
  EXPECT_EQ(out.substr(0, said.size()), said) << out;
  EXPECT_NE(out.find("sonbus: cannot write"), std::string::npos) << out;
  EXPECT_EQ(HiddenNames(), std::vector<std::string>());
}

}  // namespace
}  // namespace sonbus
