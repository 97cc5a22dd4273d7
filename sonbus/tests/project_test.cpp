// Reading the project folder: a project whose numbers are not all numbers
// is refused with the editor's own message, and nothing is written.
#include "project.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <string>

#include "render_fixture.h"

namespace sonbus {
namespace {

void Write(const std::string& path, const std::string& text) { WriteFileText(path, text); }

// The render tests' temporary folder, with a track list and render settings
// of its own; each test writes its faders.txt.
class ProjectLoad : public RenderTest {
 protected:
  void SetUp() override {
    RenderTest::SetUp();
    Write("tracks.txt", "1 ---- off\nend\n");
    Write("prefs.txt", "pre\toff\npan\t3.0\nend\n");
  }
};

TEST_F(ProjectLoad, ValuesThatAreNotNumbersRefuseTheProject) {
  const struct {
    const char* faders;
    const char* prefs;
    const char* error;
  } cases[] = {
      {"Mix\nhp\t1\tnan\ncomp\t2\t1\tinf\t1\t1\nend\n", nullptr,
       "faders.txt: 2 values were not numbers and read as 0; first: hp 1 nan"},
      {"Mix\nt\t0\t0\t0\nv\t3\t1e39\nend\n", nullptr,
       "faders.txt: 1 value was not a number and read as 0: v 3 1e39"},
      {"Mix\nend\n", "pan\tinf\nend\n",
       "prefs.txt: 1 value was not a number and read as 0: pan inf"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.faders);
    Write("faders.txt", c.faders);
    if (c.prefs) Write("prefs.txt", c.prefs);
    std::string error;
    EXPECT_FALSE(LoadProject(error));
    EXPECT_EQ(error, c.error);
  }
  Write("faders.txt", "Mix\nhp\t1\t80\nend\n");
  Write("prefs.txt", "pan\t3.0\nend\n");
  std::string error;
  EXPECT_TRUE(LoadProject(error)) << error;
}

TEST_F(ProjectLoad, TheEngineExitsWithOneAndWritesNothing) {
  Write("faders.txt", "Mix\nrtn\tnan\t2\nend\n");
  const auto before = Listing(".");
  const int status = std::system((std::string(SONBUS_BINARY) + " >run.out 2>run.err").c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
  EXPECT_EQ(FileBytes("run.err"),
            "sonbus: faders.txt: 1 value was not a number and read as 0: rtn nan\n");
  auto after = Listing(".");
  after.erase("run.out");
  after.erase("run.err");
  EXPECT_EQ(after, before);
}

}  // namespace
}  // namespace sonbus
