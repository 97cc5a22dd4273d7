// Shared fixture for logic tests: every test runs in a fresh temporary
// folder (the program works in its current directory) on a project at its
// defaults, with all seven windows built but never shown.
#pragma once

#include <gtest/gtest.h>

#include <string>

// Builds the seven windows once per test process.
void EnsureWindowsBuilt();
// Reads a whole file; empty when it cannot be read.
std::string ReadFileText(const std::string& path);
// Writes text to a file, replacing it.
void WriteFileText(const std::string& path, const std::string& text);
bool FileExists(const std::string& path);
// Text shown on the status line now.
std::string StatusLine();

class ProjectTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  std::string dir_;  // the test's own working directory

 private:
  std::string old_cwd_;
};
