// Recall then store settles: every input the fuzzers once broke the settle
// property with (tests/fixtures/regressions) gives S1 after one recall and
// store, and S1 again after the next, byte for byte.
#include <dirent.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "document/document.h"
#include "model/model.h"
#include "settings/settings.h"
#include "support/test_support.h"

namespace {

// Returns the paths sorted, because readdir gives no fixed order. A directory that cannot be
// opened gives an empty list, which the callers' ASSERT_FALSE turns into a failure instead of a
// test that passes over nothing.
std::vector<std::string> Fixtures(const std::string& target) {
  const std::string dir = std::string(FADERWERK_FIXTURES) + "/regressions/" + target;
  std::vector<std::string> paths;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d))
      if (e->d_name[0] != '.') paths.push_back(dir + "/" + e->d_name);
    closedir(d);
  }
  std::sort(paths.begin(), paths.end());
  return paths;
}

using Settle = ProjectTest;

TEST_F(Settle, MixDocument) {
  const auto paths = Fixtures("store_idempotent");
  ASSERT_FALSE(paths.empty());
  for (const std::string& path : paths) {
    SCOPED_TRACE(path);
    auto recall_and_store = [](const std::string& text) {
      // Clearing first makes each pass depend on its text alone. Without it, a value that the
      // first store left out could still sit in the arrays and hide a difference in the second.
      ClearInternalArrays();
      ApplyMixDocument(text);
      return ComposeMixDocument(text);
    };
    const std::string s1 = recall_and_store(ReadFileText(path));
    EXPECT_EQ(recall_and_store(s1), s1);
  }
}

TEST_F(Settle, Preferences) {
  const auto paths = Fixtures("prefs");
  ASSERT_FALSE(paths.empty());
  for (const std::string& path : paths) {
    SCOPED_TRACE(path);
    const std::string text = ReadFileText(path);
    ClearInternalArrays();
    ApplyPreferencesText(text);
    const std::string s1 = ComposePreferencesText(text);
    // The arrays are not cleared between the passes here, so s1 is applied on top of the state it
    // was composed from.
    ApplyPreferencesText(s1);
    EXPECT_EQ(ComposePreferencesText(s1), s1);
  }
}

TEST_F(Settle, TrackNames) {
  const auto paths = Fixtures("tracks");
  ASSERT_FALSE(paths.empty());
  for (const std::string& path : paths) {
    SCOPED_TRACE(path);
    auto recall_and_store = [](const std::string& text) {
      ClearInternalArrays();
      ApplyTracksText(text);
      // The composer takes no old text, so what it returns comes from the arrays alone.
      return ComposeTracksText();
    };
    const std::string s1 = recall_and_store(ReadFileText(path));
    EXPECT_EQ(recall_and_store(s1), s1);
  }
}

// A carriage return or a NUL byte in a name line is said by the recall and
// settles in one store: the second store writes the first one's bytes. The
// mix-name line "\r " (found by fuzzing) was read as two blanks, which the
// next recall took for no name: every store changed the file.
TEST_F(Settle, CarriageReturnAndNulInNamesSettleInOneStoreAndAreSaid) {
  const struct {
    const char* name;
    std::string text;
    std::string first_line;
    std::string status;
  } cases[] = {
      {"a carriage return and a blank as the mix name", "\r \nend\n", "mixFilename",
       "faders.txt: the mix name (line 1) held a carriage return, read as a blank"},
      {"a carriage return in the mix name", "Take\r2\nend\n", "Take 2",
       "faders.txt: the mix name (line 1) held a carriage return, read as a blank"},
      {"a NUL byte in the mix name", std::string("Go\0od\nend\n", 11), "Go",
       "faders.txt is not text (line 1 holds the byte 0x00); faders.txt: the mix name (line 1) "
       "held a NUL byte and was cut there"},
      {"a carriage return in a submix name", "Mix\nsub\t1\t3\nsubname\t1\t\r x\nend\n", "Mix",
       "faders.txt: the name of submix 1 (line 3) held a carriage return, read as a blank"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ClearInternalArrays();
    WriteFileText("faders.txt", c.text);
    StageReadFromFile();
    EXPECT_EQ(StatusLine(), c.status);
    StageWriteToFile();
    const std::string s1 = ReadFileText("faders.txt");
    EXPECT_EQ(s1.substr(0, s1.find('\n')), c.first_line);
    ClearInternalArrays();
    StageReadFromFile();
    EXPECT_EQ(StatusLine(), "Read " + std::to_string(s1.size()) + " bytes from faders.txt");
    StageWriteToFile();
    EXPECT_EQ(ReadFileText("faders.txt"), s1);
  }
}

}  // namespace
