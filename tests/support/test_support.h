// Shared fixture for logic tests: every test runs in a fresh temporary
// folder (the program works in its current directory) on a project at its
// defaults, with all seven windows built but never shown.
#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

// Builds the seven windows once per test process.
void EnsureWindowsBuilt();
// Reads a whole file; empty when it cannot be read.
std::string ReadFileText(const std::string& path);
// Writes text to a file, replacing it.
void WriteFileText(const std::string& path, const std::string& text);
bool FileExists(const std::string& path);
// Text shown on the status line now.
std::string StatusLine();

// What ProjectTest::SetUp does for the windows after giving the project its
// defaults: the logic tests catch the status line's text (no windows); the
// widget tests build every window once, put the selectors back where they
// start and load the windows.
void PrepareProjectTestDisplay();

// Permissions do not bind root, so the tests of what a user may not write
// run that part as a user without privileges: as root, the user "nobody"
// (in the given extra groups as well); as anyone else, the caller itself.
// `body` runs in a forked child, which sends back the text it returns.
std::string RunAsTestUser(const std::function<std::string()>& body,
                          const std::vector<gid_t>& extra_groups = {});
// The user and group RunAsTestUser runs as.
uid_t TestUserId();
gid_t TestGroupId();

// Sets an environment variable (nullptr: removes it) for one test and puts
// the old value back.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_, old_;
  bool had_ = false;
};

// The names in the working folder that start with a dot (but . and ..).
std::set<std::string> HiddenNames();

class ProjectTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // Gives the test's folder and all it holds to the user RunAsTestUser runs
  // as (nothing to do unless root).
  void GiveFolderToTestUser();
  std::string dir_;  // the test's own working directory

 private:
  std::string old_cwd_;
};
