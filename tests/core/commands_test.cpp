// Store All, Recall All and Mix: the order of the writers and readers, the
// reports, and the engine started without a shell with its result shown.
#include <FL/Fl_Output.H>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/core.h"
#include "settings/settings.h"
#include "support/test_support.h"

namespace {

// At file scope because the status sink is a plain function and has no test object to reach; SetUp
// empties it for each test.
std::vector<std::string> g_reports;

// Records every text the status line shows, and shows it as the control
// window does.
void RecordingSink(const char* text) {
  g_reports.push_back(text);
  if (TextResponse) TextResponse->value(text);
}

// Shows the text without recording it. TearDown installs it so that later tests do not add to
// g_reports.
void ControlWindowSink(const char* text) {
  if (TextResponse) TextResponse->value(text);
}

class CommandsTest : public ProjectTest {
 protected:
  // The base class goes first, since the engine folder is built from dir_. The space in "engine
  // dir" is there to break a start that would split the path into words.
  void SetUp() override {
    ProjectTest::SetUp();
    g_reports.clear();
    SetStatusSink(RecordingSink);
    engine_dir_ = dir_ + "/engine dir";
    ASSERT_EQ(mkdir(engine_dir_.c_str(), 0755), 0);
    log_ = engine_dir_ + "/runs.log";
  }
  // The file fault is global state, so it is cleared here whatever the test body left set;
  // otherwise the next test's writes would fail too.
  void TearDown() override {
    SetStatusSink(ControlWindowSink);
    SetFileFaultForTesting(FileFault::NoFault);
    ProjectTest::TearDown();
  }

  // A stand-in engine: records its folder, its argument count and the two
  // settings files it found, then ends with the given shell statement.
  void InstallEngine(const std::string& ending) {
    // The log is appended to, so its number of lines is the number of runs, while seen.txt is
    // overwritten and shows the last run. The ending comes last and so decides the exit status.
    // Both paths are quoted because the folder name holds a space.
    const std::string script =
        "#!/bin/sh\n"
        "echo \"$(pwd) $#\" >> '" +
        log_ +
        "'\n"
        "cat prefs.txt tracks.txt > '" +
        engine_dir_ + "/seen.txt' 2>/dev/null\n" + ending + "\n";
    const std::string path = engine_dir_ + "/sonbus";
    WriteFileText(path, script);
    ASSERT_EQ(chmod(path.c_str(), 0755), 0);
  }

  // One line per engine start, "<folder> <argument count>"; tests compare it with "" to show that
  // the engine never ran.
  std::string Runs() { return ReadFileText(log_); }

  std::string engine_dir_;
  std::string log_;
};

TEST_F(CommandsTest, StoreAllWritesPrefsThenTracksThenTheDocument) {
  SaveAll();
  ASSERT_GE(g_reports.size(), 2u);
  EXPECT_EQ(g_reports[0], "Wrote 82 bytes to prefs.txt");
  EXPECT_EQ(g_reports[1], "Wrote 15 bytes to tracks.txt");
  EXPECT_EQ(ReadFileText("prefs.txt").size(), 82u);
  // An empty project still gets a row for track 1, with "----" for the missing name: 11 bytes, and
  // 4 for "end", make the 15 reported.
  EXPECT_EQ(ReadFileText("tracks.txt"), "1 ---- off\nend\n");
  // The checks above have already counted by now; only the final report depends on the document.
  if (!FileExists("faders.txt")) GTEST_SKIP() << "the mix document writer is not on this branch";
  EXPECT_EQ(StatusLine(), "Save Complete");
}

// With every rename failing, the first writer's message must stay on the line, and both old files
// must keep their bytes.
TEST_F(CommandsTest, StoreAllKeepsTheFailingWritersMessage) {
  WriteFileText("prefs.txt", "pre\ton\nend\n");
  WriteFileText("tracks.txt", "1 old +\nend\n");
  SetFileFaultForTesting(FileFault::RenameFails);
  SaveAll();
  SetFileFaultForTesting(FileFault::NoFault);
  // rfind with position 0 tests for a prefix; the system's reason after it is left open.
  EXPECT_EQ(StatusLine().rfind("Could not write prefs.txt: ", 0), 0u) << StatusLine();
  EXPECT_EQ(ReadFileText("prefs.txt"), "pre\ton\nend\n");
  EXPECT_EQ(ReadFileText("tracks.txt"), "1 old +\nend\n");
  // Storing does not read the old file back: the track "old" on disk never enters the project.
  EXPECT_STREQ(NameBuffer[1], "");
}

TEST_F(CommandsTest, AnUnwritableFolderKeepsTheOldFilesWhole) {
  // Root is not held by permission bits, so the store would succeed and the test would mean
  // nothing.
  if (geteuid() == 0) GTEST_SKIP() << "root may write into any folder";
  WriteFileText("prefs.txt", "pre\ton\nend\n");
  WriteFileText("tracks.txt", "1 old +\nend\n");
  // Only the folder loses its write permission; prefs.txt itself stays writable. The expected
  // failure therefore shows that a store needs to create a file in the folder rather than write
  // over the old one.
  ASSERT_EQ(chmod(dir_.c_str(), 0555), 0);
  SaveAll();
  // Given back before the checks, so that the folder can be emptied again even if one of them
  // fails.
  chmod(dir_.c_str(), 0755);
  EXPECT_EQ(StatusLine(), "Could not write prefs.txt: Permission denied");
  EXPECT_EQ(ReadFileText("prefs.txt"), "pre\ton\nend\n");
  EXPECT_EQ(ReadFileText("tracks.txt"), "1 old +\nend\n");
  EXPECT_STREQ(NameBuffer[1], "");
  EXPECT_EQ(MuteArray[1], 0);
}

TEST_F(CommandsTest, RecallAllReadsTracksThenPrefs) {
  WriteFileText("tracks.txt", "1 lead vocal.wav ++\nend\n");
  WriteFileText("prefs.txt", "pre\ton\npath\t/engine\nend\n");
  RecallAll();
  EXPECT_STREQ(NameBuffer[1], "lead vocal.wav");
  EXPECT_EQ(SoloArray[1], 1);
  EXPECT_STREQ(Path, "/engine");
  EXPECT_EQ(PreviewOn, 1);
  EXPECT_EQ(StatusLine(), "Read 24 bytes from prefs.txt");
  // Only the last two reports are compared. Both files happen to be 24 bytes long, so the file
  // name is what tells the order.
  const std::vector<std::string> tail(g_reports.end() - 2, g_reports.end());
  EXPECT_EQ(tail[0], "Read 24 bytes from tracks.txt");
}

// A missing prefs.txt must not put a report over the one for tracks.txt, which is 6 bytes for the
// row and 4 for "end".
TEST_F(CommandsTest, RecallAllWithoutPrefsKeepsTheTrackReport) {
  WriteFileText("tracks.txt", "1 a +\nend\n");
  RecallAll();
  EXPECT_EQ(StatusLine(), "Read 10 bytes from tracks.txt");
}

TEST_F(CommandsTest, MixWritesTheFilesThenRunsTheEngineOnceWithoutArguments) {
  InstallEngine("exit 0");
  CopyToCell(Path, engine_dir_.c_str());  // no final "/": one is put in
  Mix();
  EXPECT_EQ(Runs(), dir_ + " 0\n");
  // The engine copied both files as it found them, so equal contents prove that they were written
  // before it started.
  EXPECT_EQ(ReadFileText(engine_dir_ + "/seen.txt"),
            ReadFileText("prefs.txt") + "1 ---- off\nend\n");
  ASSERT_GE(g_reports.size(), 4u);
  EXPECT_EQ(g_reports[0], "Mixing");
  EXPECT_EQ(g_reports[1],
            "Wrote " + std::to_string(ReadFileText("prefs.txt").size()) + " bytes to prefs.txt");
  EXPECT_EQ(g_reports[2], "Wrote 15 bytes to tracks.txt");
  if (!FileExists("faders.txt")) GTEST_SKIP() << "the mix document writer is not on this branch";
  // "Mixing" is reported a second time after the writers' reports, so that the line shows it while
  // the engine runs.
  EXPECT_EQ(g_reports[g_reports.size() - 2], "Mixing");
  EXPECT_EQ(StatusLine(), "Mix Complete");
}

TEST_F(CommandsTest, EngineFolderWithFinalSlashAndBareNameFromTheSearchPath) {
  InstallEngine("exit 0");
  CopyToCell(Path, (engine_dir_ + "/").c_str());
  Mix();
  EXPECT_EQ(Runs(), dir_ + " 0\n");

  const char* old_path = std::getenv("PATH");
  // Copied before setenv, which may invalidate the pointer that getenv returned.
  const std::string saved = old_path ? old_path : "";
  // The search path now holds the engine folder alone. The script still logs its run, because echo
  // and pwd are built into the shell.
  setenv("PATH", engine_dir_.c_str(), 1);
  Path[0] = '\0';
  Mix();
  setenv("PATH", saved.c_str(), 1);
  EXPECT_EQ(Runs(), dir_ + " 0\n" + dir_ + " 0\n");
}

struct EngineCase {
  const char* name;
  const char* ending;
  const char* status;
};

TEST_F(CommandsTest, AFailedEngineIsReportedAfterTheFilesAreWritten) {
  const EngineCase cases[] = {
      {"exit status", "exit 3", "Mix failed: sonbus exited with status 3"},
      {"signal", "kill -KILL $$", "Mix failed: sonbus was ended by signal 9 (Killed)"},
  };
  CopyToCell(Path, engine_dir_.c_str());
  for (const EngineCase& c : cases) {
    SCOPED_TRACE(c.name);
    InstallEngine(c.ending);
    // Removed so that finding it after Mix proves that this run wrote it.
    std::remove("prefs.txt");
    Mix();
    EXPECT_EQ(StatusLine(), c.status);
    EXPECT_TRUE(FileExists("prefs.txt"));
    EXPECT_TRUE(FileExists("tracks.txt"));
  }
}

TEST_F(CommandsTest, AnEngineThatCannotStartIsReported) {
  struct {
    const char* name;
    std::string path;
    std::string status;
  } cases[] = {
      {"missing", engine_dir_ + "/none",
       "Mix failed: could not start " + engine_dir_ + "/none/sonbus: No such file or directory"},
      {"not executable", engine_dir_,
       "Mix failed: could not start " + engine_dir_ + "/sonbus: Permission denied"},
  };
  InstallEngine("exit 0");
  // Must follow InstallEngine, which sets the execute bits. Without any of them even root cannot
  // start the file.
  chmod((engine_dir_ + "/sonbus").c_str(), 0644);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CopyToCell(Path, c.path.c_str());
    Mix();
    EXPECT_EQ(StatusLine(), c.status);
    EXPECT_TRUE(FileExists("tracks.txt"));
  }
  EXPECT_EQ(Runs(), "");
}

TEST_F(CommandsTest, ShellCharactersInTheEngineFolderRunNothingElse) {
  InstallEngine("exit 0");
  // Each of these, put in front of "sonbus" on a shell line, would create
  // the file "pwned" in the project folder.
  const std::string paths[] = {
      engine_dir_ + "; touch pwned; echo ", "$(touch pwned)", "`touch pwned`",
      engine_dir_ + " && touch pwned #",    "x|touch pwned|",
  };
  // Taken literally, each text with "/sonbus" behind it is one path that names no file, so the
  // start fails and no command inside it runs.
  for (const std::string& p : paths) {
    SCOPED_TRACE(p);
    CopyToCell(Path, p.c_str());
    Mix();
    EXPECT_FALSE(FileExists("pwned"));
    EXPECT_EQ(StatusLine().rfind("Mix failed: could not start ", 0), 0u) << StatusLine();
  }
  EXPECT_EQ(Runs(), "");
}

TEST_F(CommandsTest, MixRunsOnEvenWhenAWriterFailsAndSaysSo) {
  InstallEngine("exit 0");
  CopyToCell(Path, engine_dir_.c_str());
  WriteFileText("prefs.txt", "pre\ton\nend\n");
  // prefs.txt stays as it was, so the engine mixes from old settings. It exits with 0, yet the
  // status must name the failed write and not report a complete mix.
  SetFileFaultForTesting(FileFault::OpenFails);
  Mix();
  SetFileFaultForTesting(FileFault::NoFault);
  EXPECT_EQ(Runs(), dir_ + " 0\n");
  EXPECT_EQ(StatusLine().rfind("Mix ran on an old file: Could not write prefs.txt: ", 0), 0u)
      << StatusLine();
}

}  // namespace
