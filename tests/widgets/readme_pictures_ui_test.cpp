// The README's pictures show the windows as they are: each picture has the
// size of the window it shows (scripts/screenshots.sh takes them again
// when a window changes). A picture of a window that grew or shrank since
// is out of date.
#include <FL/Fl_Double_Window.H>
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "support/test_support.h"
#include "widgets/widgets_ui.h"

namespace {

// Width and height from a PNG file's header; false when it is none.
bool PngSize(const std::string& path, int& w, int& h) {
  std::ifstream in(path, std::ios::binary);
  unsigned char head[24] = {};
  if (!in.read(reinterpret_cast<char*>(head), sizeof head)) return false;
  if (head[1] != 'P' || head[2] != 'N' || head[3] != 'G') return false;
  auto word = [&](int at) {
    return (head[at] << 24) | (head[at + 1] << 16) | (head[at + 2] << 8) | head[at + 3];
  };
  w = word(16);
  h = word(20);
  return true;
}

Fl_Double_Window* WindowOfPicture(const std::string& name) {
  if (name == "control") return ControlWindow;
  if (name == "faders") return FadersWindow;
  if (name == "effects") return EffectsWindow;
  if (name == "reverb") return ReverbWindow;
  if (name == "submix-matrix") return SubWindow;
  if (name == "vca-matrix") return VCAWindow;
  if (name == "preferences") return PrefsWindow;
  if (name == "timeline" || name == "timeline-lanes") return TimelineWindow;
  return nullptr;
}

TEST(ReadmePictures, EachHasTheSizeOfTheWindowItShows) {
  EnsureWindowsBuilt();
  std::ifstream readme(std::string(FADERWERK_SOURCE_ROOT) + "/README.md");
  ASSERT_TRUE(readme) << "README.md not found";
  std::stringstream text;
  text << readme.rdbuf();
  const std::string page = text.str();
  const std::regex picture(R"(\]\((docs/screenshots/([a-z-]+)\.png)\))");
  std::set<std::string> seen;
  for (std::sregex_iterator m(page.begin(), page.end(), picture), end; m != end; ++m) {
    const std::string file = (*m)[1], name = (*m)[2];
    seen.insert(name);
    SCOPED_TRACE(file + " (scripts/screenshots.sh takes the pictures again)");
    Fl_Double_Window* window = WindowOfPicture(name);
    ASSERT_NE(window, nullptr) << "a picture of no window this test knows";
    int w = 0, h = 0;
    ASSERT_TRUE(PngSize(std::string(FADERWERK_SOURCE_ROOT) + "/" + file, w, h)) << "no PNG";
    EXPECT_EQ(w, window->w()) << "the window is " << window->w() << " wide";
    if (name == "timeline-lanes") {
      // The Lanes view is taken in a window made taller, to show every lane.
      EXPECT_GE(h, window->h());
    } else {
      EXPECT_EQ(h, window->h()) << "the window is " << window->h() << " high";
    }
  }
  // Every window has its picture on the page.
  for (const char* name : {"control", "faders", "effects", "reverb", "submix-matrix", "vca-matrix",
                           "preferences", "timeline", "timeline-lanes"})
    EXPECT_EQ(seen.count(name), 1u) << name << ".png is not on the README's page";
}

}  // namespace
