// The engine as a child process, with stand-in engines written as small
// shell scripts: its output passed on unchanged, progress lines reported,
// the way it ended described, Cancel, and no descriptor or process left.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/core.h"
#include "support/test_support.h"

namespace {

class EngineRunTest : public ProjectTest {
 protected:
  void SetUp() override {
    ProjectTest::SetUp();
    echo_ = std::tmpfile();
    ASSERT_NE(echo_, nullptr);
  }
  void TearDown() override {
    std::fclose(echo_);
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

  // Starts the engine with output to echo_ and progress into percents_.
  void Start(EngineRun& run, const std::string& program) {
    run.SetEcho(echo_);
    run.SetProgressCallback([this](int p) { percents_.push_back(p); });
    std::string error;
    ASSERT_TRUE(run.Start(program, "sonbus", error)) << error;
  }

  std::string Echoed() {
    std::fflush(echo_);
    std::rewind(echo_);
    std::string text;
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, echo_)) > 0) text.append(buffer, n);
    return text;
  }

  std::FILE* echo_ = nullptr;
  std::vector<int> percents_;
};

TEST(ParseProgressLine, TakesOnlyWholeProgressLines) {
  const struct {
    const char* line;
    int percent;
  } cases[] = {
      {"progress: 0%", 0},         {"progress: 42%", 42},      {"progress: 100%", 100},
      {"progress:7%", 7},          {"progress: 42%\r", 42},    {"progress: 250%", 100},
      {"progress: 99999999999%", 100},
      {"progress: %", -1},         {"progress: -5%", -1},      {"progress: 42", -1},
      {"progress: 42% done", -1},  {" progress: 42%", -1},     {"Progress: 42%", -1},
      {"sonbus: progress: 1%", -1}, {"", -1},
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
  EXPECT_EQ(DescribeEngineEnd(run, "sonbus", ""), "Mix Complete");
  EXPECT_EQ(run.OutputFd(), -1);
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
    Start(run, Engine(std::string(c.trap) +
                      "\necho 'progress: 10%'\nwhile :; do sleep 0.05; done"));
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

TEST_F(EngineRunTest, TheEngineInheritsOnlyTheWriteEndOfThePipe) {
  // Both ends of a pipe show as the same "pipe:[inode]"; the engine (here
  // ls in its place, listing its own descriptors into the pipe) must hold
  // it once, as its standard output.
  EngineRun run;
  Start(run, Engine("exec ls -l /proc/self/fd"));
  char link[256] = {};
  const std::string self = "/proc/self/fd/" + std::to_string(run.OutputFd());
  ASSERT_GT(readlink(self.c_str(), link, sizeof link - 1), 0);
  ASSERT_EQ(std::string(link).rfind("pipe:[", 0), 0u) << link;
  run.Wait();
  const std::string fds = Echoed();
  std::size_t count = 0;
  for (std::size_t at = fds.find(link); at != std::string::npos; at = fds.find(link, at + 1)) {
    ++count;
  }
  EXPECT_EQ(count, 1u) << fds;
  EXPECT_NE(fds.find(std::string(" 1 -> ") + link), std::string::npos) << fds;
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
