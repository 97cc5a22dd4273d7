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
      return ComposeTracksText();
    };
    const std::string s1 = recall_and_store(ReadFileText(path));
    EXPECT_EQ(recall_and_store(s1), s1);
  }
}

}  // namespace
