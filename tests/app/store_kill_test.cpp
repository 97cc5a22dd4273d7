// Store All killed at random moments: every project file is whole (as the
// last store or the one before left it), and the next store leaves no
// temporary file behind.
#include <dirent.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <random>
#include <set>
#include <string>
#include <thread>

#include "app/commands.h"
#include "model/model.h"
#include "support/sample_projects.h"
#include "support/test_support.h"

namespace {

using StoreKill = ProjectTest;

const char* const kFiles[] = {"faders.txt", "prefs.txt", "tracks.txt"};

// The two versions of the project the stores alternate between.
void Version(int v) {
  CopyToCell(MixName, v == 0 ? "Full Mix" : "Other Mix");
  Volume[TimelineCell(1, 0)] = v == 0 ? -3.0f : -4.0f;
}

TEST_F(StoreKill, KilledStoresLeaveWholeFilesAndTheNextStoreNoLeftovers) {
  MakeFullProject();
  std::vector<std::string> stored[2];  // each version's bytes per file
  for (int v : {0, 1}) {
    Version(v);
    SaveAll();
    for (const char* f : kFiles) stored[v].push_back(ReadFileText(f));
  }
  ASSERT_NE(stored[0][0], stored[1][0]);
  ASSERT_GT(stored[0][0].size(), 500000u) << "a project that takes a while to store";
  std::mt19937 random(34);
  int kills = 0, left_over = 0;
  while (kills < 200 && (kills < 40 || left_over < 5)) {
    const pid_t pid = ::fork();
    if (pid == 0) {
      for (int v = 0;; v = 1 - v) {
        Version(v);
        SaveAll();
      }
    }
    std::this_thread::sleep_for(std::chrono::microseconds(random() % 60000));
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    ++kills;
    for (int i = 0; i < 3; ++i) {
      const std::string bytes = ReadFileText(kFiles[i]);
      EXPECT_TRUE(bytes == stored[0][i] || bytes == stored[1][i])
          << kFiles[i] << " torn after kill " << kills << " (" << bytes.size() << " bytes)";
    }
    if (!HiddenNames().empty()) ++left_over;
  }
  EXPECT_GT(left_over, 0) << "no kill came while a file was written";
  // the next store takes the leftovers with it, and leaves none of its own
  ForgetSeenFiles();
  Version(0);
  SaveAll();
  EXPECT_EQ(HiddenNames(), std::set<std::string>());
  for (int i = 0; i < 3; ++i) EXPECT_EQ(ReadFileText(kFiles[i]), stored[0][i]) << kFiles[i];
}

}  // namespace
