// Playback from the editor with a stand-in engine: the private folder of
// the snapshot it plays.
#include "app/playback_ui.h"

#include <FL/Fl.H>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "model/model.h"
#include "support/test_support.h"

namespace {

class PlaybackFolder : public ProjectTest {
 protected:
  void TearDown() override {
    PlaybackStop();
    ProjectTest::TearDown();
  }

  // Waits (running the event loop) until the stand-in engine has been
  // started n times; gives the folder the last one was told to play in.
  std::string WaitForRun(int n) {
    for (int i = 0; i < 200; ++i) {
      const std::string log = ReadFileText(engine_ + "/runs.log");
      int runs = 0;
      for (char c : log) runs += c == '\n';
      if (runs >= n) {
        const std::size_t c = log.rfind("-C ");
        return c == std::string::npos ? std::string() : log.substr(c + 3, log.size() - c - 4);
      }
      Fl::wait(0.02);
    }
    return std::string();
  }

  std::string engine_;
};

// Something that clears old files from the temporary folder may take the
// snapshot's folder away between two playbacks: the next one makes a new.
TEST_F(PlaybackFolder, PlaysAgainWhenItsFolderWasRemoved) {
  engine_ = dir_ + "/engine";
  ASSERT_EQ(mkdir(engine_.c_str(), 0755), 0);
  WriteFileText(engine_ + "/sonbus",
                "#!/bin/sh\necho \"$@\" >> '" + engine_ +
                    "/runs.log'\ntrap 'exit 0' TERM\necho 'position: 0.000'\n"
                    "i=0; while [ $i -lt 100 ]; do sleep 0.05; i=$((i + 1)); done\n");
  ASSERT_EQ(chmod((engine_ + "/sonbus").c_str(), 0755), 0);
  CopyToCell(Path, engine_.c_str());

  PlaybackStartAt(0);
  ASSERT_TRUE(PlaybackRunning()) << StatusLine();
  const std::string folder = WaitForRun(1);
  ASSERT_FALSE(folder.empty());
  PlaybackStop();
  for (const char* name : {"faders.txt", "tracks.txt", "prefs.txt", "tracks"})
    unlink((folder + "/" + name).c_str());
  ASSERT_EQ(rmdir(folder.c_str()), 0);

  PlaybackStartAt(0);
  EXPECT_TRUE(PlaybackRunning()) << StatusLine();
  const std::string again = WaitForRun(2);
  ASSERT_FALSE(again.empty()) << StatusLine();
  EXPECT_EQ(ReadFileText(again + "/faders.txt").empty(), false);
  PlaybackStop();
}

}  // namespace
