// Store All, Recall All and Mix: the order of the writers and readers, the
// reports, and the engine started without a shell with its result shown.
#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Output.H>
#include <FL/Fl_Progress.H>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/commands.h"
#include "app/control_ui.h"
#include "app/mix_report.h"
#include "app/mix_report_ui.h"
#include "app/mix_ui.h"
#include "model/model.h"
#include "support/test_support.h"

namespace {

// What Mix asks of the engine: its facts on descriptor 3, and no playback
// of its own (the editor plays the mix after the run), as a stand-in's log
// line records them after its folder.
const char kMixArguments[] = " --facts 3 --no-play\n";

std::vector<std::string> g_reports;

// Records every text the status line shows, and shows it as the control
// window does.
void RecordingSink(const char* text) {
  g_reports.push_back(text);
  if (TextResponse) TextResponse->value(text);
}

// Runs action from the event loop once the progress bar shows at least
// the given percentage, that is while Mix waits for the engine.
struct WhenProgress {
  float percent;
  void (*action)();
  bool done = false;
};

void ActWhenProgress(void* data) {
  auto* when = static_cast<WhenProgress*>(data);
  if (MixRunning() && MixProgressBar && MixProgressBar->value() >= when->percent) {
    when->done = true;
    when->action();
    return;
  }
  Fl::repeat_timeout(0.02, ActWhenProgress, data);
}

void PressCancel() { MixCancelButton->do_callback(); }
void CloseProgressWindow() { MixProgressWindow->do_callback(); }
void MixAgainThenCancel() {
  Mix();
  PressCancel();
}

class CommandsTest : public ProjectTest {
 protected:
  void SetUp() override {
    ProjectTest::SetUp();
    g_reports.clear();
    sink_before_ = CurrentStatusSink();
    SetStatusSink(RecordingSink);
    engine_dir_ = dir_ + "/engine dir";
    ASSERT_EQ(mkdir(engine_dir_.c_str(), 0755), 0);
    log_ = engine_dir_ + "/runs.log";
  }
  void TearDown() override {
    SetStatusSink(sink_before_);  // the control window's own, for the tests after
    SetFileFaultForTesting(FileFault::NoFault);
    ProjectTest::TearDown();
  }

  // A stand-in engine: records its folder, its arguments and the two
  // settings files it found, then ends with the given shell statement.
  void InstallEngine(const std::string& ending) {
    const std::string script =
        "#!/bin/sh\n"
        "echo \"$(pwd) $*\" >> '" +
        log_ +
        "'\n"
        "cat prefs.txt tracks.txt > '" +
        engine_dir_ + "/seen.txt' 2>/dev/null\n" + ending + "\n";
    const std::string path = engine_dir_ + "/sonbus";
    WriteFileText(path, script);
    ASSERT_EQ(chmod(path.c_str(), 0755), 0);
  }

  std::string Runs() { return ReadFileText(log_); }

  // Runs Mix with action done from the event loop at the given progress.
  void MixWith(float percent, void (*action)()) {
    WhenProgress when{percent, action};
    Fl::add_timeout(0.02, ActWhenProgress, &when);
    Mix();
    Fl::remove_timeout(ActWhenProgress, &when);
    EXPECT_TRUE(when.done) << "the engine ended before the action";
  }

  // An engine that shows some progress, then renders until SIGTERM, which
  // it records in got.txt before it stops with status 130. (It gives up
  // after 10 s, so that a test that fails to stop it still ends.)
  void InstallSlowEngine() {
    InstallEngine("trap 'echo TERM >> \"" + engine_dir_ +
                  "/got.txt\"; exit 130' TERM\n"
                  "echo 'progress: 10%'\n"
                  "i=0; while [ $i -lt 200 ]; do sleep 0.05; i=$((i + 1)); done");
  }

  std::string engine_dir_;
  std::string log_;
  StatusSink sink_before_ = nullptr;
};

// The mix document of a fresh project: its name line, the empty parts and
// the one active time index.
const std::string kFreshDocument =
    "mixFilename\n" + std::string(12, '\n') + "t\t0\t0.000\t0\n\nend\n";

TEST_F(CommandsTest, StoreAllWritesPrefsThenTracksThenTheDocument) {
  SaveAll();
  ASSERT_GE(g_reports.size(), 2u);
  EXPECT_EQ(g_reports[0], "Wrote 82 bytes to prefs.txt");
  EXPECT_EQ(g_reports[1], "Wrote 15 bytes to tracks.txt");
  EXPECT_EQ(ReadFileText("prefs.txt").size(), 82u);
  EXPECT_EQ(ReadFileText("tracks.txt"), "1 ---- off\nend\n");
  EXPECT_EQ(ReadFileText("faders.txt"), kFreshDocument) << "the whole document, not its first line";
  EXPECT_EQ(StatusLine(), "Save Complete");
}

TEST_F(CommandsTest, StoreAllKeepsTheFailingWritersMessage) {
  WriteFileText("prefs.txt", "pre\ton\nend\n");
  WriteFileText("tracks.txt", "1 old +\nend\n");
  SetFileFaultForTesting(FileFault::RenameFails);
  SaveAll();
  SetFileFaultForTesting(FileFault::NoFault);
  EXPECT_EQ(StatusLine().rfind("Could not write prefs.txt: ", 0), 0u) << StatusLine();
  EXPECT_EQ(ReadFileText("prefs.txt"), "pre\ton\nend\n");
  EXPECT_EQ(ReadFileText("tracks.txt"), "1 old +\nend\n");
  EXPECT_STREQ(NameBuffer[1], "");
}

TEST_F(CommandsTest, AnUnwritableFolderKeepsTheOldFilesWhole) {
  WriteFileText("prefs.txt", "pre\ton\nend\n");
  WriteFileText("tracks.txt", "1 old +\nend\n");
  GiveFolderToTestUser();
  ASSERT_EQ(chmod(dir_.c_str(), 0555), 0);
  // What the store leaves: the status line, then channel 1's name and mute.
  const std::string result = RunAsTestUser([] {
    SaveAll();
    return StatusLine() + "|" + NameBuffer[1] + "|" + std::to_string(MuteArray[1]);
  });
  chmod(dir_.c_str(), 0755);
  // The message names the folder and why it takes no new file; it is
  // known before any file is written.
  char* folder = realpath(dir_.c_str(), nullptr);
  ASSERT_NE(folder, nullptr);
  EXPECT_EQ(result, std::string("Nothing stored: the folder ") + folder +
                        " does not allow new files (Permission denied)||0");
  free(folder);
  EXPECT_EQ(ReadFileText("prefs.txt"), "pre\ton\nend\n");
  EXPECT_EQ(ReadFileText("tracks.txt"), "1 old +\nend\n");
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
  const std::vector<std::string> tail(g_reports.end() - 2, g_reports.end());
  EXPECT_EQ(tail[0], "Read 24 bytes from tracks.txt");
}

TEST_F(CommandsTest, RecallAllWithoutPrefsKeepsTheTrackReport) {
  WriteFileText("tracks.txt", "1 a +\nend\n");
  RecallAll();
  EXPECT_EQ(StatusLine(), "Read 10 bytes from tracks.txt");
}

TEST_F(CommandsTest, MixWritesTheFilesThenRunsTheEngineOnceAskingForItsFacts) {
  InstallEngine("exit 0");
  CopyToCell(Path, engine_dir_.c_str());  // no final "/": one is put in
  Mix();
  EXPECT_EQ(Runs(), dir_ + kMixArguments);
  EXPECT_EQ(ReadFileText(engine_dir_ + "/seen.txt"),
            ReadFileText("prefs.txt") + "1 ---- off\nend\n");
  ASSERT_GE(g_reports.size(), 4u);
  EXPECT_EQ(g_reports[0], "Mixing");
  EXPECT_EQ(g_reports[1],
            "Wrote " + std::to_string(ReadFileText("prefs.txt").size()) + " bytes to prefs.txt");
  EXPECT_EQ(g_reports[2], "Wrote 15 bytes to tracks.txt");
  EXPECT_EQ(ReadFileText("faders.txt"), kFreshDocument) << "the whole document, not its first line";
  EXPECT_EQ(g_reports[g_reports.size() - 2], "Mixing");
  EXPECT_EQ(StatusLine(), "Mix Complete");
}

TEST_F(CommandsTest, EngineFolderWithFinalSlashAndBareNameFromTheSearchPath) {
  InstallEngine("exit 0");
  CopyToCell(Path, (engine_dir_ + "/").c_str());
  Mix();
  EXPECT_EQ(Runs(), dir_ + kMixArguments);

  const char* old_path = std::getenv("PATH");
  const std::string saved = old_path ? old_path : "";
  setenv("PATH", engine_dir_.c_str(), 1);
  Path[0] = '\0';
  Mix();
  setenv("PATH", saved.c_str(), 1);
  EXPECT_EQ(Runs(), dir_ + kMixArguments + dir_ + kMixArguments);
}

struct EngineCase {
  const char* name;
  const char* ending;
  const char* status;
};

TEST_F(CommandsTest, EngineFolderFromTheHomeFolder) {
  InstallEngine("exit 0");
  const std::size_t slash = engine_dir_.rfind('/');
  const char* old_home = std::getenv("HOME");
  const std::string saved = old_home ? old_home : "";
  setenv("HOME", engine_dir_.substr(0, slash).c_str(), 1);
  // "~/bin" as a shell would take it.
  CopyToCell(Path, ("~/" + engine_dir_.substr(slash + 1)).c_str());
  Mix();
  EXPECT_EQ(StatusLine(), "Mix Complete");
  // Only a leading "~/" is expanded, and the setting itself keeps it.
  CopyToCell(Path, ("~x/" + engine_dir_.substr(slash + 1)).c_str());
  Mix();
  EXPECT_EQ(StatusLine().rfind("Mix failed: could not start ~x/", 0), 0u) << StatusLine();
  if (old_home)
    setenv("HOME", saved.c_str(), 1);
  else
    unsetenv("HOME");
  EXPECT_EQ(Runs(), dir_ + kMixArguments);
}

TEST_F(CommandsTest, RecallAllEndsWithTheWarningOfValuesReadAsZero) {
  WriteFileText("faders.txt", "Odd\np\t3\tnan\nend\n");
  WriteFileText("tracks.txt", "1 a +\nend\n");
  WriteFileText("prefs.txt", "pan\t3.0\nend\n");
  RecallAll();
  EXPECT_EQ(StatusLine(), "faders.txt: 1 value was not a number and read as 0: p 3 nan");
  WriteFileText("faders.txt", "Odd\np\t3\t4\nend\n");
  RecallAll();
  EXPECT_EQ(StatusLine(), "Read 12 bytes from prefs.txt");
}

// A file that is there but cannot be recalled is no success: the readers
// after it must not leave their byte count as the last word.
TEST_F(CommandsTest, RecallAllEndsWithTheFileThatCouldNotBeRead) {
  struct Case {
    const char* file;
    const char* kind;
    const char* status;
  };
  const Case cases[] = {
      {"faders.txt", "folder", "faders.txt is not a regular file"},
      {"faders.txt", "huge", "faders.txt is larger than 64 MiB"},
      {"tracks.txt", "pipe", "tracks.txt is not a regular file"},
      {"tracks.txt", "huge", "tracks.txt is larger than 64 MiB"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.file) + " " + c.kind);
    for (const char* name : {"faders.txt", "tracks.txt", "prefs.txt"}) {
      ::unlink(name);
      ::rmdir(name);
    }
    WriteFileText("faders.txt", "Odd\nend\n");
    WriteFileText("tracks.txt", "1 a +\nend\n");
    WriteFileText("prefs.txt", "pan\t3.0\nend\n");
    ASSERT_EQ(::unlink(c.file), 0);
    const std::string kind = c.kind;
    if (kind == "folder") {
      ASSERT_EQ(::mkdir(c.file, 0755), 0);
    } else if (kind == "pipe") {
      ASSERT_EQ(::mkfifo(c.file, 0644), 0);
    } else {
      WriteFileText(c.file, "");
      ASSERT_EQ(::truncate(c.file, kLargestProjectFile + 1), 0);
    }
    RecallAll();
    EXPECT_EQ(StatusLine(), c.status);
  }
  ::rmdir("faders.txt");
  ::unlink("tracks.txt");
  // A file that failed to read, then a Recall All that reads all three.
  WriteFileText("faders.txt", "Odd\nend\n");
  WriteFileText("tracks.txt", "1 a +\nend\n");
  SetFileFaultForTesting(FileFault::ReadFails);
  RecallAll();
  EXPECT_EQ(StatusLine(),
            "Cannot read faders.txt: Input/output error; "
            "Could not read tracks.txt: Input/output error; "
            "Could not read prefs.txt: Input/output error");
  SetFileFaultForTesting(FileFault::NoFault);
  RecallAll();
  EXPECT_EQ(StatusLine(), "Read 12 bytes from prefs.txt");
}

TEST_F(CommandsTest, AFailedEngineIsReportedAfterTheFilesAreWritten) {
  const EngineCase cases[] = {
      {"exit status", "exit 3", "Mix failed: sonbus exited with status 3"},
      {"signal", "kill -KILL $$", "Mix failed: sonbus was ended by signal 9 (Killed)"},
  };
  CopyToCell(Path, engine_dir_.c_str());
  for (const EngineCase& c : cases) {
    SCOPED_TRACE(c.name);
    InstallEngine(c.ending);
    std::remove("prefs.txt");
    Mix();
    EXPECT_EQ(StatusLine(), c.status);
    EXPECT_TRUE(FileExists("prefs.txt"));
    EXPECT_TRUE(FileExists("tracks.txt"));
  }
}

TEST_F(CommandsTest, TheEnginesReasonReachesTheStatusLineAndTheProgressWindow) {
  InstallEngine(
      "echo 'progress: 10%'\n"
      "echo 'sonbus: cannot read track 3 \"kick.wav\": No such file or directory' >&2\n"
      "exit 1");
  CopyToCell(Path, engine_dir_.c_str());
  Mix();
  const char* const reason =
      "Mix failed: cannot read track 3 \"kick.wav\": No such file or directory";
  EXPECT_EQ(StatusLine(), reason);
  EXPECT_STREQ(MixMessage->label(),
               "sonbus: cannot read track 3 \"kick.wav\": No such file or directory");
  // The next Mix starts with an empty message.
  InstallEngine("exit 0");
  Mix();
  EXPECT_EQ(StatusLine(), "Mix Complete");
  EXPECT_STREQ(MixMessage->label(), "");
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
  SetFileFaultForTesting(FileFault::OpenFails);
  Mix();
  SetFileFaultForTesting(FileFault::NoFault);
  EXPECT_EQ(Runs(), dir_ + kMixArguments);
  EXPECT_EQ(StatusLine().rfind("Mix ran on an old file: Could not write prefs.txt: ", 0), 0u)
      << StatusLine();
}

TEST_F(CommandsTest, MixFeedsTheProgressBarAndPassesTheEngineOutputOn) {
  InstallEngine(
      "echo 'progress: 0%'; echo 'progress: 40%'; echo 'progress: 100%'\n"
      "printf 'summary\\n'");
  CopyToCell(Path, engine_dir_.c_str());
  testing::internal::CaptureStdout();
  Mix();
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out, "progress: 0%\nprogress: 40%\nprogress: 100%\nsummary\n");
  ASSERT_NE(MixProgressBar, nullptr);
  EXPECT_EQ(MixProgressBar->value(), 100.0f);
  EXPECT_STREQ(MixProgressBar->label(), "100%");
  EXPECT_FALSE(MixRunning());
  EXPECT_EQ(StatusLine(), "Mix Complete");
}

TEST_F(CommandsTest, CancelOrClosingTheProgressWindowStopsTheEngine) {
  const struct {
    const char* name;
    void (*action)();
  } cases[] = {
      {"Cancel button", PressCancel},
      {"window closed", CloseProgressWindow},
  };
  CopyToCell(Path, engine_dir_.c_str());
  InstallSlowEngine();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::remove((engine_dir_ + "/got.txt").c_str());
    std::remove("prefs.txt");
    MixWith(10, c.action);
    EXPECT_EQ(ReadFileText(engine_dir_ + "/got.txt"), "TERM\n");
    EXPECT_EQ(StatusLine(), "Mix cancelled");
    EXPECT_FALSE(MixRunning());
    EXPECT_TRUE(FileExists("prefs.txt"));
  }
  // The next Mix starts afresh: its Cancel button works again.
  std::remove((engine_dir_ + "/got.txt").c_str());
  MixWith(10, PressCancel);
  EXPECT_EQ(ReadFileText(engine_dir_ + "/got.txt"), "TERM\n");
}

TEST_F(CommandsTest, ASecondMixWhileOneRunsStartsNoEngine) {
  CopyToCell(Path, engine_dir_.c_str());
  InstallSlowEngine();
  MixWith(10, MixAgainThenCancel);
  EXPECT_EQ(Runs(), dir_ + kMixArguments);
  EXPECT_EQ(StatusLine(), "Mix cancelled");
}

// An engine that finds trouble: the status line sums it up from the facts
// (never from the engine's human lines), the report shows every fact; one
// that finds none says its figures; one without facts is "Mix Complete".
TEST_F(CommandsTest, TheStatusLineSumsUpTheFactsAndTheReportShowsThem) {
  CopyToCell(Path, engine_dir_.c_str());
  InstallEngine(
      "echo 'Mixed out.wav: nonsense the editor must not read'\n"
      "printf 'facts: 1\\nwarning: a value was held\\nfile: out.wav\\nseconds: 1.000\\n"
      "rate: 8000\\nchannels: 2\\nbits: 24\\nsamples: integer\\ncontainer: wav\\n"
      "peak: 0.0\\nloudness: -14.0\\ntrue-peak: -1.1\\nclipped: 1040\\ndamaged: 0\\n"
      "delivery.target: -6.0\\ndelivery.ceiling: -1.0\\ndelivery.missed: 2.6\\n"
      "end: mixed\\n' >&3");
  Mix();
  EXPECT_EQ(
      StatusLine(),
      "Mixed out.wav: \u221214.0 LUFS, \u22121.1 dBTP \u2014 1,040 clipped samples, MISSED the "
      "target by 2.6 LU, 1 warning: see the report");
  std::string shown;
  for (const ReportRow& row : MixReportRows(LastMixReport()))
    shown += row.caption + "\t" + row.text + "\n";
  EXPECT_NE(shown.find("Clipped\t1,040 samples\n"), std::string::npos) << shown;
  EXPECT_NE(shown.find("Target\tMISSED by 2.6 LU"), std::string::npos) << shown;
  EXPECT_NE(shown.find("Warning\ta value was held\n"), std::string::npos) << shown;

  InstallEngine(
      "printf 'facts: 1\\nfile: out.wav\\npeak: -3.0\\nloudness: -20.0\\n"
      "true-peak: -2.9\\nclipped: 0\\nend: mixed\\n' >&3");
  Mix();
  EXPECT_EQ(StatusLine(), "Mixed out.wav: \u221220.0 LUFS, \u22122.9 dBTP");
  InstallEngine("exit 0");
  Mix();
  EXPECT_EQ(StatusLine(), "Mix Complete");
}

}  // namespace
