/*
 * Gives logic tests a common starting state: the widgets are built once and kept for the process,
 * while each test gets its own temporary working folder and reset project data. SetUp saves the
 * old folder, enters the new one, resets the arrays and then the selectors, and refreshes the
 * widgets last. TearDown goes back before it deletes.
 */
#include "support/test_support.h"

#include <FL/Fl_Output.H>
#include <FL/Fl_Round_Button.H>
#include <FL/Fl_Spinner.H>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/core.h"
#include "effects/effects.h"
#include "faders/faders.h"

void EnsureWindowsBuilt() {
  static bool built = false;
  if (built) return;
  BuildAllWindows(false);
  built = true;
}

std::string ReadFileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

void WriteFileText(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

bool FileExists(const std::string& path) { return std::filesystem::exists(path); }

std::string StatusLine() {
  const char* v = TextResponse ? TextResponse->value() : nullptr;
  return v ? v : "";
}

void ProjectTest::SetUp() {
  char cwd[4096];
  old_cwd_ = getcwd(cwd, sizeof cwd) ? cwd : "/";
  char tmpl[] = "/tmp/faderwerk-test-XXXXXX";
  // mkdtemp writes the final name over the X characters, so tmpl must be a writable array.
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  dir_ = tmpl;
  ASSERT_EQ(chdir(dir_.c_str()), 0);

  EnsureWindowsBuilt();
  ClearInternalArrays();
  std::strcpy(tbuffer, "Faderwerk 1.065");
  BrowseNumber = 1;
  color = 97;
  if (TimeIndex) TimeIndex->value(1);
  if (Bank) Bank->value(1);
  // The Effects window's selector as built ("Channel" lit) and the matrix
  // pages back on bank 1.
  if (SelectRegularChannel) {
    SelectRegularChannel->value(1);
    SelectGroupChannel->value(0);
    SelectMasterChannel->value(0);
    RegularNum->value(1);
    GroupNum->value(1);
  }
  if (SubBank) SubBank->value(1);
  if (VcaBank) VcaBank->value(1);
  UpdateGUI();
}

void ProjectTest::TearDown() {
  // Leave the folder before deleting it; later tests could not work from a removed directory, so a
  // failure stops the process.
  if (chdir(old_cwd_.c_str()) != 0) std::abort();
  std::error_code ec;
  std::filesystem::remove_all(dir_, ec);
}
