// The engine as a child process, with stand-in engines written as small
// shell scripts: its output passed on unchanged, progress lines reported,
// the way it ended described, Cancel, and no descriptor or process left.
#include "app/engine_run.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "model/model.h"
#include "support/test_support.h"

namespace {

class EngineRunTest : public ProjectTest {
 protected:
  void SetUp() override {
    ProjectTest::SetUp();
    echo_ = std::tmpfile();
    ASSERT_NE(echo_, nullptr);
    error_echo_ = std::tmpfile();
    ASSERT_NE(error_echo_, nullptr);
  }
  void TearDown() override {
    std::fclose(echo_);
    std::fclose(error_echo_);
    ProjectTest::TearDown();
  }

  // Writes an executable stand-in engine "sonbus" in the project folder and
  // returns its path.
  std::string Engine(const std::string& body) {
    const std::string path = dir_ + "/sonbus";
    WriteFileText(path, "#!/bin/sh\n" + body + "\n");
    EXPECT_EQ(chmod(path.c_str(), 0755), 0);
    return path;
  }

  // Starts the engine with output to echo_, errors to error_echo_ and
  // progress into percents_.
  void Start(EngineRun& run, const std::string& program) {
    run.SetEcho(echo_);
    run.SetErrorEcho(error_echo_);
    run.SetProgressCallback([this](int p) { percents_.push_back(p); });
    std::string error;
    ASSERT_TRUE(run.Start(program, "sonbus", error)) << error;
  }

  static std::string Contents(std::FILE* f) {
    std::fflush(f);
    std::rewind(f);
    std::string text;
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) text.append(buffer, n);
    return text;
  }
  std::string Echoed() { return Contents(echo_); }
  std::string ErrorsEchoed() { return Contents(error_echo_); }

  std::FILE* echo_ = nullptr;
  std::FILE* error_echo_ = nullptr;
  std::vector<int> percents_;
};

TEST(ParseProgressLine, TakesOnlyWholeProgressLines) {
  const struct {
    const char* line;
    int percent;
  } cases[] = {
      {"progress: 0%", 0},
      {"progress: 42%", 42},
      {"progress: 100%", 100},
      {"progress:7%", 7},
      {"progress: 42%\r", 42},
      {"progress: 250%", 100},
      {"progress: 99999999999%", 100},
      {"progress: %", -1},
      {"progress: -5%", -1},
      {"progress: 42", -1},
      {"progress: 42% done", -1},
      {" progress: 42%", -1},
      {"Progress: 42%", -1},
      {"sonbus: progress: 1%", -1},
      {"", -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(ParseProgressLine(c.line), c.percent);
  }
}

TEST_F(EngineRunTest, PassesEveryLineOnUnchangedAndReportsProgress) {
  // A long line, progress lines among others, stderr apart, and a last line
  // without its line feed.
  EngineRun run;
  Start(run, Engine("echo 'progress: 0%'\n"
                    "echo 'reading tracks'\n"
                    "echo 'to stderr' >&2\n"
                    "printf 'progress: 50%%\\n'\n"
                    "head -c 100000 /dev/zero | tr '\\0' x; echo\n"
                    "echo 'progress: 100%'\n"
                    "printf 'summary -14.0 LUFS'"));
  run.Wait();
  EXPECT_EQ(Echoed(), "progress: 0%\nreading tracks\nprogress: 50%\n" + std::string(100000, 'x') +
                          "\nprogress: 100%\nsummary -14.0 LUFS");
  EXPECT_EQ(percents_, (std::vector<int>{0, 50, 100}));
  EXPECT_EQ(ErrorsEchoed(), "to stderr\n");
  // Error lines of an engine that succeeds change nothing.
  EXPECT_EQ(DescribeEngineEnd(run, "sonbus", ""), "Mix Complete");
  EXPECT_EQ(run.OutputFd(), -1);
  EXPECT_EQ(run.ErrorFd(), -1);
}

TEST_F(EngineRunTest, AFailedEnginesLastErrorLineIsItsReason) {
  const struct {
    const char* name;
    const char* body;
    const char* report;
  } cases[] = {
      {"the engine's own message, its name taken off",
       "echo 'sonbus: reading the project' >&2\n"
       "echo 'sonbus: cannot read track 3 \"kick.wav\": No such file or directory' >&2\n"
       "exit 1",
       "Mix failed: cannot read track 3 \"kick.wav\": No such file or directory"},
      {"blank lines after it and no name",
       "echo 'cannot read track 3' >&2\necho >&2\n"
       "printf '  \\t \\n' >&2\nexit 1",
       "Mix failed: cannot read track 3"},
      {"a last line without its line feed", "printf 'disk full' >&2\nexit 4",
       "Mix failed: disk full"},
      {"colours and a carriage return",
       "printf '50%%\\r\\033[31merror:\\033[0m bad\\ttab\\n' >&2\n"
       "exit 1",
       "Mix failed: error: bad tab"},
      {"nothing on standard error", "echo 'progress: 5%'\nexit 1",
       "Mix failed: sonbus exited with status 1"},
      {"a signal keeps its own description", "echo 'sonbus: working' >&2\nkill -KILL $$",
       "Mix failed: sonbus was ended by signal 9 (Killed)"},
      {"only the name", "echo 'sonbus: ' >&2\nexit 1", "Mix failed: sonbus:"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EngineRun run;
    std::vector<std::string> seen;
    run.SetErrorLineCallback([&seen](const std::string& line) { seen.push_back(line); });
    Start(run, Engine(c.body));
    run.Wait();
    EXPECT_EQ(DescribeEngineEnd(run, "sonbus", ""), c.report);
    if (!run.LastErrorLine().empty()) {
      ASSERT_FALSE(seen.empty());
      EXPECT_EQ(seen.back(), run.LastErrorLine());
    }
  }
}

TEST_F(EngineRunTest, ErrorLinesArePassedOnUnchanged) {
  EngineRun run;
  Start(run, Engine("printf 'one\\r\\033[1mtwo\\n' >&2\necho out\nprintf 'tail' >&2\nexit 1"));
  run.Wait();
  EXPECT_EQ(ErrorsEchoed(), "one\r\033[1mtwo\ntail");
  EXPECT_EQ(Echoed(), "out\n");
  EXPECT_EQ(run.LastErrorLine(), "tail");
}

TEST_F(EngineRunTest, AnEngineThatWritesMuchToStandardErrorDoesNotStall) {
  // Far more than a pipe holds: the run must keep reading its errors.
  EngineRun run;
  run.SetErrorEcho(nullptr);
  Start(run, Engine("yes 'warning: a line of the engine' | head -n 60000 >&2\n"
                    "echo 'sonbus: gave up' >&2\nexit 1"));
  run.Wait();
  EXPECT_EQ(DescribeEngineEnd(run, "sonbus", ""), "Mix failed: gave up");
}

TEST_F(EngineRunTest, ALongReasonIsCutToTheStatusCellBetweenCharacters) {
  // 300 bytes of three-byte characters after "Mix failed: " (12 bytes).
  std::string reason;
  for (int i = 0; i < 100; ++i) reason += "\xE2\x82\xAC";  // "€"
  EngineRun run;
  Start(run, Engine("printf '%s\\n' '" + reason + "' >&2\nexit 1"));
  run.Wait();
  const std::string report = DescribeEngineEnd(run, "sonbus", "");
  EXPECT_LE(report.size(), 255u);
  // 12 + 240 bytes (80 whole characters) + the ellipsis.
  EXPECT_EQ(report, "Mix failed: " + reason.substr(0, 240) + "\xE2\x80\xA6");
}

TEST(ErrorLineText, MakesOneLineOfPlainText) {
  const struct {
    const char* line;
    const char* text;
  } cases[] = {
      {"plain", "plain"},
      {"  padded \t ", "padded"},
      {"10%\r20%\rfailed", "failed"},
      {"failed\r", "failed"},
      {"failed\r\r  \r", "failed"},
      {"\rfailed", "failed"},
      {"\r", ""},
      {"\033[1;31merror\033[0m: x", "error: x"},
      {"\033[", ""},
      {"a\tb\x7f"
       "c\x01",
       "a b c"},
      {"\xC3\xA4nderung", "\xC3\xA4nderung"},
      {"", ""},
      {" \t\r", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(ErrorLineText(c.line), c.text);
  }
}

TEST(CutWithEllipsis, CutsBetweenWholeCharacters) {
  const std::string e = "\xE2\x80\xA6";
  const struct {
    std::string text;
    std::size_t max;
    std::string cut;
  } cases[] = {
      {"abcdef", 6, "abcdef"},
      {"abcdef", 5, "ab" + e},
      {"abcdefg", 3, e},
      {"abcdef", 2, ""},
      {"a\xC3\xA4\xC3\xA4", 5, "a\xC3\xA4\xC3\xA4"},
      {"a\xC3\xA4\xC3\xA4z", 5, "a" + e},           // not half of the 2-byte "ä"
      {"ab\xE2\x82\xAC\xE2\x82\xAC", 7, "ab" + e},  // not part of the 3-byte "€"
      {"\xF0\x9F\x8E\x9A\xF0\x9F\x8E\x9A", 7, "\xF0\x9F\x8E\x9A" + e},
      {"\xF0\x9F\x8E\x9A\xF0\x9F\x8E\x9A", 6, e},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text + " / " + std::to_string(c.max));
    const std::string cut = CutWithEllipsis(c.text, c.max);
    EXPECT_EQ(cut, c.cut);
    EXPECT_LE(cut.size(), c.max);
  }
}

TEST(EngineForEmptyPath, BesideThisProgramThenTheSearchPath) {
  // The test program is an executable beside itself: as an engine name it
  // stands for an engine installed in the same folder.
  const std::string self_dir = OwnExecutableFolder();
  ASSERT_FALSE(self_dir.empty());
  EXPECT_EQ(EngineForEmptyPath("faderwerk_tests"), self_dir + "/faderwerk_tests");
  EXPECT_EQ(EngineForEmptyPath("no-such-engine"), "no-such-engine");
}

TEST_F(EngineRunTest, OnlyARunnableFileCountsAsAnEngineInAFolder) {
  // The build folder has a folder named sonbus beside the editor.
  ASSERT_EQ(mkdir("as folder", 0755), 0);
  ASSERT_EQ(mkdir("as folder/sonbus", 0755), 0);
  ASSERT_EQ(mkdir("not runnable", 0755), 0);
  WriteFileText("not runnable/sonbus", "#!/bin/sh\n");
  ASSERT_EQ(mkdir("runnable", 0755), 0);
  WriteFileText("runnable/sonbus", "#!/bin/sh\n");
  ASSERT_EQ(chmod("runnable/sonbus", 0755), 0);
  ASSERT_EQ(symlink("runnable/sonbus", "link"), 0);
  ASSERT_EQ(mkdir("linked", 0755), 0);
  ASSERT_EQ(symlink("../runnable/sonbus", "linked/sonbus"), 0);
  EXPECT_EQ(ExecutableIn(dir_ + "/as folder", "sonbus"), "");
  EXPECT_EQ(ExecutableIn(dir_ + "/missing", "sonbus"), "");
  EXPECT_EQ(ExecutableIn(dir_ + "/runnable", "sonbus"), dir_ + "/runnable/sonbus");
  EXPECT_EQ(ExecutableIn(dir_ + "/runnable/", "sonbus"), dir_ + "/runnable/sonbus");
  EXPECT_EQ(ExecutableIn(dir_ + "/linked", "sonbus"), dir_ + "/linked/sonbus");
  EXPECT_EQ(ExecutableIn("", "sonbus"), "");
  EXPECT_EQ(ExecutableIn(dir_ + "/not runnable", "sonbus"), "");  // no x bit: not even root
}

TEST_F(EngineRunTest, DescribesHowTheEngineEnded) {
  const struct {
    const char* name;
    const char* body;
    const char* writer_failure;
    const char* report;
  } cases[] = {
      {"success", "exit 0", "", "Mix Complete"},
      {"success on an old file", "exit 0", "Could not write prefs.txt: No space left on device",
       "Mix ran on an old file: Could not write prefs.txt: No space left on device"},
      {"exit status", "exit 3", "", "Mix failed: sonbus exited with status 3"},
      {"exit status beats an old file", "exit 1", "Could not write tracks.txt: x",
       "Mix failed: sonbus exited with status 1"},
      {"signal", "kill -KILL $$", "", "Mix failed: sonbus was ended by signal 9 (Killed)"},
      {"interrupted from outside", "kill -TERM $$", "",
       "Mix failed: sonbus was ended by signal 15 (Terminated)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EngineRun run;
    Start(run, Engine(c.body));
    run.Wait();
    EXPECT_TRUE(run.Ended());
    EXPECT_FALSE(run.CancelRequested());
    EXPECT_EQ(DescribeEngineEnd(run, "sonbus", c.writer_failure), c.report);
  }
}

TEST_F(EngineRunTest, AnEngineThatCannotStartGivesTheReason) {
  EngineRun run;
  std::string error;
  EXPECT_FALSE(run.Start(dir_ + "/none/sonbus", "sonbus", error));
  EXPECT_EQ(error, "No such file or directory");
  EXPECT_EQ(run.OutputFd(), -1);
  EXPECT_TRUE(run.Poll());  // nothing to wait for
}

TEST_F(EngineRunTest, CancelStopsTheEngineWithSigterm) {
  // As the engine does: SIGTERM ends the render with status 130. Also a
  // stand-in that ignores SIGTERM, which is killed after the delay.
  const struct {
    const char* name;
    const char* trap;
    const char* record;
  } cases[] = {
      {"stops on SIGTERM", "trap 'echo TERM >> got; exit 130' TERM", "TERM\n"},
      {"ignores SIGTERM", "trap 'echo TERM >> got' TERM", "TERM\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::remove("got");
    percents_.clear();
    EngineRun run;
    run.SetKillDelay(0.3);
    Start(run,
          Engine(std::string(c.trap) + "\necho 'progress: 10%'\nwhile :; do sleep 0.05; done"));
    while (percents_.empty() && !run.Poll()) {
      run.ReadOutput();
      usleep(10000);
    }
    ASSERT_FALSE(run.Ended());
    run.Cancel();
    EXPECT_TRUE(run.CancelRequested());
    run.Wait();
    EXPECT_EQ(ReadFileText("got"), c.record);
    EXPECT_EQ(DescribeEngineEnd(run, "sonbus", ""), "Mix cancelled");
    run.Cancel();  // after the end: nothing to stop
  }
}

TEST_F(EngineRunTest, ACancelTooLateKeepsTheSuccess) {
  EngineRun run;
  Start(run, Engine("exit 0"));
  while (!run.Poll()) usleep(10000);
  run.Cancel();
  EXPECT_FALSE(run.CancelRequested());
  EXPECT_EQ(DescribeEngineEnd(run, "sonbus", ""), "Mix Complete");
}

TEST_F(EngineRunTest, TheEndIsTheEnginesExitNotTheEndOfItsOutput) {
  // A process the engine leaves behind keeps the pipe open; the run must
  // still end when the engine does, and reap it.
  EngineRun run;
  Start(run, Engine("sleep 30 &\necho $! > helper\necho 'progress: 100%'\nexit 0"));
  run.Wait();
  const pid_t helper = std::atoi(ReadFileText("helper").c_str());
  ASSERT_GT(helper, 0);
  EXPECT_EQ(kill(helper, 0), 0) << "the helper should still be running";
  kill(helper, SIGKILL);
  EXPECT_EQ(percents_, (std::vector<int>{100}));
  EXPECT_EQ(run.OutputFd(), -1);
  EXPECT_EQ(DescribeEngineEnd(run, "sonbus", ""), "Mix Complete");
}

TEST_F(EngineRunTest, TheEngineInheritsOnlyTheWriteEndsOfThePipes) {
  // Both ends of a pipe show as the same "pipe:[inode]"; the engine (here
  // ls in its place, listing its own descriptors into the pipe) must hold
  // each pipe once: the output pipe as its standard output, the error pipe
  // as its standard error.
  EngineRun run;
  Start(run, Engine("exec ls -l /proc/self/fd"));
  std::string links[2];
  const int fds[2] = {run.OutputFd(), run.ErrorFd()};
  for (int i = 0; i < 2; ++i) {
    char link[256] = {};
    const std::string self = "/proc/self/fd/" + std::to_string(fds[i]);
    ASSERT_GT(readlink(self.c_str(), link, sizeof link - 1), 0);
    links[i] = link;
    ASSERT_EQ(links[i].rfind("pipe:[", 0), 0u) << link;
  }
  ASSERT_NE(links[0], links[1]);
  run.Wait();
  const std::string fds_listed = Echoed();
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(links[i]);
    std::size_t count = 0;
    for (std::size_t at = fds_listed.find(links[i]); at != std::string::npos;
         at = fds_listed.find(links[i], at + 1)) {
      ++count;
    }
    EXPECT_EQ(count, 1u) << fds_listed;
    EXPECT_NE(fds_listed.find(" " + std::to_string(i + 1) + " -> " + links[i]), std::string::npos)
        << fds_listed;
  }
}

TEST_F(EngineRunTest, TheEngineGetsTheDefaultSigpipeBackFromAnEditorThatIgnoresIt) {
  // SigIgn in /proc is a hexadecimal mask; SIGPIPE (13) is its bit 12.
  signal(SIGPIPE, SIG_IGN);
  EngineRun run;
  Start(run, Engine("exec grep SigIgn /proc/self/status"));
  run.Wait();
  signal(SIGPIPE, SIG_DFL);
  const std::string line = Echoed();
  ASSERT_EQ(line.rfind("SigIgn:", 0), 0u) << line;
  const unsigned long long ignored = std::stoull(line.substr(7), nullptr, 16);
  EXPECT_EQ(ignored & (1ull << (SIGPIPE - 1)), 0u) << line;
}

TEST_F(EngineRunTest, ARunDestroyedEarlyKillsAndReapsTheEngine) {
  pid_t pid = 0;
  {
    EngineRun run;
    Start(run, Engine("echo $$ > pid\nwhile :; do sleep 0.05; done"));
    while (ReadFileText("pid").empty()) usleep(10000);
    pid = std::atoi(ReadFileText("pid").c_str());
  }
  ASSERT_GT(pid, 0);
  // Reaped, not a zombie: the process is gone altogether.
  EXPECT_EQ(kill(pid, 0), -1);
}

}  // namespace
