// Playing the project: the snapshot the engine is handed (what is on
// screen, the project left as it is), the engine's arguments and position
// lines, and the report of a playback's end, with stand-in engines.
#include "app/playback.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "app/engine_run.h"
#include "history/history.h"
#include "model/model.h"
#include "settings/settings.h"
#include "support/test_support.h"

namespace {

// Follows a playback from the project in memory to a running engine and back to the status text.
// ComposePlaybackSnapshot turns the model into three file texts, WritePlaybackSnapshot puts them
// in an existing folder, and the engine's position lines, parsed as they arrive, supply the time
// in the final report. The model is global, so the snapshot tests clear it before filling it.
// Where an engine is run, its echo, callbacks and arguments are set before Start, and Wait comes
// before the results are checked.
class PlaybackRunTest : public ProjectTest {};

TEST(PlaybackLines, PositionLines) {
  // A carriage return at the end is accepted, other text after the number is not, and the key is
  // case-sensitive. "inf" and "1e999", which is too large for a double, are refused too, so a
  // position is a finite number.
  const struct {
    const char* line;
    double value;  // NaN: not a position line
  } cases[] = {
      {"position: 12.345", 12.345}, {"position: 0", 0},       {"position:\t3.5\r", 3.5},
      {"position: -0.250", -0.25},  {"position: ", NAN},      {"position: x", NAN},
      {"position: 1.5 s", NAN},     {"progress: 50%", NAN},   {"Position: 1", NAN},
      {"position: inf", NAN},       {"position: 1e999", NAN},
  };
  for (const auto& c : cases) {
    const double v = ParsePositionLine(c.line);
    // NaN is not equal even to itself, so it needs its own check.
    if (std::isnan(c.value))
      EXPECT_TRUE(std::isnan(v)) << c.line;
    else
      EXPECT_DOUBLE_EQ(v, c.value) << c.line;
  }
  EXPECT_EQ(
      PlaybackArguments("/tmp/x", 8),
      (std::vector<std::string>{"--play", "--from", "8.000", "--facts", "3", "-C", "/tmp/x"}));
  EXPECT_EQ(MixFilePlaybackArguments(), (std::vector<std::string>{"--play-mix", "--facts", "3"}));
}

// Relative track names are found from the snapshot's folder: the wavefile
// directory is made absolute against the project folder; nothing of the
// project itself changes, and nothing counts as stored.
TEST_F(PlaybackRunTest, SnapshotResolvesTheWavefileDirectoryAndLeavesTheProject) {
  const struct {
    const char* what;
    // The expected text includes the line feed, so "/home/me/song" cannot match the start of
    // "/home/me/song/audio".
    std::string wavdir, expected;
  } cases[] = {
      {"none: the project folder", "", "wavdir\t/home/me/song\n"},
      {"relative", "audio", "wavdir\t/home/me/song/audio\n"},
      {"absolute", "/data/takes", "wavdir\t/data/takes\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ClearInternalArrays();
    CopyToCell(WavDirName, c.wavdir.c_str());
    CopyToCell(NameBuffer[2], "bass.wav");
    // Makes the cells just filled the starting point of the history. If composing the snapshot
    // altered the model, the checkpoint below would record it as a step to undo.
    HistoryReset();
    const PlaybackSnapshot s = ComposePlaybackSnapshot("/home/me/song");
    EXPECT_NE(s.prefs.find(c.expected), std::string::npos) << s.prefs;
    EXPECT_STREQ(WavDirName, c.wavdir.c_str());
    EXPECT_NE(s.tracks.find("2 bass.wav"), std::string::npos) << s.tracks;
    EXPECT_STREQ(NameBuffer[1], "") << "an unnamed track is not marked \"----\" in the project";
    HistoryCheckpoint();
    EXPECT_EQ(HistoryUndoCount(), 0u);
  }

  // A folder whose absolute name does not fit the setting: a link to it.
  ClearInternalArrays();
  ASSERT_EQ(mkdir("snap", 0700), 0);
  // The name itself is short enough for a file system, but "/", 250 letters and "/audio" add 257
  // bytes to dir_. The folder is never created: the link's text can be read without its target
  // existing.
  const std::string project = dir_ + "/" + std::string(250, 'p');
  CopyToCell(WavDirName, "audio");
  const PlaybackSnapshot s = ComposePlaybackSnapshot(project);
  // "tracks" is relative to the snapshot's folder, where WritePlaybackSnapshot makes the link of
  // that name.
  EXPECT_NE(s.prefs.find("wavdir\ttracks\n"), std::string::npos) << s.prefs;
  std::string error;
  ASSERT_TRUE(WritePlaybackSnapshot(s, dir_ + "/snap", project, error)) << error;
  // readlink writes no terminating zero; the zeroed buffer and the byte held back supply it.
  char target[1024] = {};
  ASSERT_GT(readlink("snap/tracks", target, sizeof target - 1), 0);
  EXPECT_EQ(std::string(target), project + "/audio");
  EXPECT_EQ(ReadFileText("snap/prefs.txt"), s.prefs);
  EXPECT_EQ(ReadFileText("snap/faders.txt"), s.faders);
  EXPECT_EQ(ReadFileText("snap/tracks.txt"), s.tracks);
}

// The engine reads the snapshot's prefs.txt as lines of "key<tab>value":
// a project folder whose name holds a line feed, a tab or blanks at its
// ends must still lead it to the project's own tracks.
TEST_F(PlaybackRunTest, AProjectFolderWithAnyNameLeadsTheEngineToItsTracks) {
  const char* const names[] = {"line\nfeed", "tab\tbed", "ends with a blank ",
                               " starts",    "cr\rhere", "caf\xc3\xa9"};
  for (const char* name : names) {
    SCOPED_TRACE(name);
    const std::string project = dir_ + "/" + name;
    const std::string snap = dir_ + "/snap";
    ASSERT_EQ(mkdir(project.c_str(), 0700), 0);
    ASSERT_EQ(mkdir((project + "/audio").c_str(), 0700), 0);
    WriteFileText(project + "/audio/bass.wav", "RIFF");
    ASSERT_EQ(mkdir(snap.c_str(), 0700), 0);
    // The previous round has loaded its snapshot into the model, so the project's own cells are
    // set afresh.
    ClearInternalArrays();
    CopyToCell(WavDirName, "audio");
    CopyToCell(NameBuffer[2], "bass.wav");
    const PlaybackSnapshot s = ComposePlaybackSnapshot(project);
    std::string error;
    ASSERT_TRUE(WritePlaybackSnapshot(s, snap, project, error)) << error;

    // What the engine finds, run in the snapshot's folder.
    ClearInternalArrays();
    // The model was cleared just above, so the track can be found only through what the snapshot's
    // files say.
    ApplyTracksText(ReadFileText(snap + "/tracks.txt"));
    ApplyPreferencesText(ReadFileText(snap + "/prefs.txt"));
    // A relative path counts from the engine's working folder, which is the snapshot's and not
    // this test's.
    std::string track = TrackFilePath(2);
    if (track[0] != '/') track = snap + "/" + track;
    struct stat found, own;
    ASSERT_EQ(stat((project + "/audio/bass.wav").c_str(), &own), 0);
    EXPECT_EQ(stat(track.c_str(), &found), 0) << track;
    // The path may lead through the link and so differ in spelling; the inode shows that it is the
    // same file.
    EXPECT_EQ(found.st_ino, own.st_ino) << track;
    // "tracks" is a link if present, so unlink leaves the audio folder alone. rmdir then succeeds
    // only on an empty folder, and the next round's mkdir needs it gone.
    for (const char* file : {"faders.txt", "tracks.txt", "prefs.txt", "tracks"})
      unlink((snap + "/" + file).c_str());
    ASSERT_EQ(rmdir(snap.c_str()), 0);
  }
}

TEST_F(PlaybackRunTest, TheEndOfAPlaybackIsReportedWithItsReason) {
  const struct {
    const char* what;
    const char* body;
    // The first two engines both exit with status 0; the cancel is what turns "ended" into
    // "stopped".
    bool cancel;
    // 134.5 seconds are 2 minutes and 14.5 seconds, hence 2:14.500. An error line takes the place
    // of "Playback failed", with the engine's name removed and a capital first letter.
    const char* report;
  } cases[] = {
      {"played to the end", "echo 'position: 134.5'", false, "Playback ended at 2:14.500"},
      {"stopped", "trap 'exit 0' TERM\necho 'position: 3'\nwhile :; do sleep 0.01; done", true,
       "Playback stopped at 0:03.000"},
      {"the device", "echo 'sonbus: cannot open audio device \"hw:5\": No such device' >&2\nexit 1",
       false, "Cannot open audio device \"hw:5\": No such device"},
      {"no reason given", "exit 3", false, "Playback failed: sonbus exited with status 3"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = dir_ + "/sonbus";
    WriteFileText(path, std::string("#!/bin/sh\n") + c.body + "\n");
    ASSERT_EQ(chmod(path.c_str(), 0755), 0);
    EngineRun run;
    run.SetEcho(nullptr);
    run.SetErrorEcho(nullptr);
    // Stays NaN when the engine reports no position, as in the two failing cases.
    double last = NAN;
    run.SetOutputLineCallback([&last](const std::string& line) {
      const double t = ParsePositionLine(line);
      if (!std::isnan(t)) last = t;
    });
    std::string error;
    ASSERT_TRUE(run.Start(path, "sonbus", error)) << error;
    if (c.cancel) {
      // Waits for the first position, which the script prints after setting its trap; an earlier
      // SIGTERM could end the shell before the trap exists. Poll ends the loop if the engine exits
      // first.
      while (std::isnan(last) && !run.Poll()) {
        run.ReadOutput();
        usleep(5000);
      }
      run.Cancel();
    }
    // Without a cancel nothing has been read so far: Wait is what delivers the position lines to
    // the callback.
    run.Wait();
    EXPECT_EQ(DescribePlaybackEnd(run, "sonbus", last), c.report);
  }
}

TEST_F(PlaybackRunTest, ArgumentsReachTheEngine) {
  const std::string path = dir_ + "/sonbus";
  // The brackets show where an argument begins and ends: a folder split at its blanks would come
  // out as several lines.
  WriteFileText(path, "#!/bin/sh\nfor a in \"$@\"; do echo \"[$a]\"; done\n");
  ASSERT_EQ(chmod(path.c_str(), 0755), 0);
  EngineRun run;
  std::vector<std::string> lines;
  run.SetEcho(nullptr);
  run.SetOutputLineCallback([&lines](const std::string& line) { lines.push_back(line); });
  run.SetArguments({"--play", "--from", "1.500", "-C", "/a folder/with blanks"});
  std::string error;
  ASSERT_TRUE(run.Start(path, "sonbus", error)) << error;
  run.Wait();
  EXPECT_EQ(lines, (std::vector<std::string>{"[--play]", "[--from]", "[1.500]", "[-C]",
                                             "[/a folder/with blanks]"}));
}

}  // namespace
