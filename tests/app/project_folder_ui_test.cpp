// The control window's Project menu: its place beside the controls that
// were there before, its items and shortcut, the recent folders as labels,
// the title after a recent folder is opened, and what the strips show after
// another folder is entered.
#include "app/project_folder_ui.h"

#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Menu_Button.H>
#include <FL/Fl_Menu_Item.H>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "app/project_folder.h"
#include "faders/faders_test_support.h"
#include "history/history.h"
#include "model/model.h"
#include "support/test_support.h"
#include "widgets/widgets_ui.h"

namespace {

class ProjectMenuTest : public ProjectTest {
 protected:
  void SetUp() override {
    ProjectTest::SetUp();
    const char* old = std::getenv("XDG_CONFIG_HOME");
    had_xdg_ = old != nullptr;
    if (had_xdg_) old_xdg_ = old;
    setenv("XDG_CONFIG_HOME", (dir_ + "/config").c_str(), 1);
    HistoryReset();
  }
  void TearDown() override {
    if (had_xdg_) {
      setenv("XDG_CONFIG_HOME", old_xdg_.c_str(), 1);
    } else {
      unsetenv("XDG_CONFIG_HOME");
    }
    ShowProjectFolder();
    ProjectTest::TearDown();
  }
  bool had_xdg_ = false;
  std::string old_xdg_;
};

// The items of the menu as "label" (top level) and "Open Recent/label".
std::vector<std::string> ItemPaths() {
  std::vector<std::string> paths;
  std::string prefix;
  const Fl_Menu_Item* items = ProjectMenu->menu();
  for (int k = 0; k + 1 < ProjectMenu->size(); ++k) {
    const Fl_Menu_Item& m = items[k];
    if (m.label() == nullptr) {
      prefix.clear();  // the end of the submenu
      continue;
    }
    paths.push_back(prefix + m.label());
    if (m.submenu()) prefix = std::string(m.label()) + "/";
  }
  return paths;
}

const Fl_Menu_Item* ItemLabelled(const std::string& label) {
  const Fl_Menu_Item* items = ProjectMenu->menu();
  for (int k = 0; k < ProjectMenu->size(); ++k) {
    if (items[k].label() != nullptr && label == items[k].label()) return &items[k];
  }
  return nullptr;
}

TEST_F(ProjectMenuTest, SitsBelowQuitWithItsItemsAndCtrlO) {
  ASSERT_NE(ProjectMenu, nullptr);
  EXPECT_EQ(ProjectMenu->parent(), ControlWindow);
  EXPECT_EQ(ProjectMenu->x(), 295);
  EXPECT_EQ(ProjectMenu->y(), 170);
  EXPECT_EQ(ProjectMenu->w(), 82);
  EXPECT_EQ(ProjectMenu->h(), 20);
  EXPECT_STREQ(ProjectMenu->label(), "Project");
  EXPECT_LE(ProjectMenu->y() + ProjectMenu->h(), ControlWindow->h());
  // No other control of the window overlaps it.
  for (int k = 0; k < ControlWindow->children(); ++k) {
    const Fl_Widget* c = ControlWindow->child(k);
    if (c == ProjectMenu) continue;
    const bool apart =
        c->x() + c->w() <= 295 || c->x() >= 377 || c->y() + c->h() <= 170 || c->y() >= 190;
    EXPECT_TRUE(apart) << (c->label() ? c->label() : "(no label)");
  }

  ShowProjectFolder();
  const Fl_Menu_Item* open = ItemLabelled("Open Project Folder\u2026");
  ASSERT_NE(open, nullptr);
  EXPECT_EQ(open->shortcut(), FL_CTRL + 'o');
  EXPECT_NE(ItemLabelled("New Project in Folder\u2026"), nullptr);
}

TEST_F(ProjectMenuTest, ListsTheRecentFoldersAndOpensOne) {
  // "&" would mark a shortcut letter, "@" start a drawn symbol ("@->" an
  // arrow that hides the rest of the name): both are doubled.
  const std::string odd = dir_ + "/a&b @-> c";
  const std::string song = dir_ + "/song";
  mkdir(odd.c_str(), 0755);
  mkdir(song.c_str(), 0755);
  WriteFileText(song + "/tracks.txt", "1 kick.wav +\nend\n");
  std::string error;
  ASSERT_TRUE(WriteRecentFolders(RecentFoldersFile(), {odd, dir_ + "/gone", song}, error));

  ShowProjectFolder();
  const std::vector<std::string> expected = {"Open Project Folder\u2026", "Open Recent",
                                             "Open Recent/" + dir_ + "/a&&b @@-> c",
                                             "Open Recent/" + song, "New Project in Folder\u2026"};
  EXPECT_EQ(ItemPaths(), expected);

  const Fl_Menu_Item* item = ItemLabelled(song);
  ASSERT_NE(item, nullptr);
  item->do_callback(ProjectMenu);
  EXPECT_EQ(WorkingFolder(), song);
  EXPECT_STREQ(NameBuffer[1], "kick.wav");
  EXPECT_STREQ(ControlWindow->label(), "song - Faderwerk");
  // The folder opened now heads the list.
  EXPECT_EQ(ItemPaths()[2], "Open Recent/" + song);

  // With no folder to list, the submenu says so.
  unlink(RecentFoldersFile().c_str());
  ShowProjectFolder();
  EXPECT_EQ(ItemPaths(),
            (std::vector<std::string>{"Open Project Folder\u2026", "Open Recent",
                                      "Open Recent/(none)", "New Project in Folder\u2026"}));
}

// Whatever folder is entered, the strips show the project the model holds
// now: the tracks of a folder with files, the defaults of an empty or a new
// one, never the names and pans of the project left.
TEST_F(ProjectMenuTest, TheStripsShowTheProjectOfTheFolderEntered) {
  const std::string fresh_name1 = Name(1)->value(), fresh_name = Name(2)->value();
  const double fresh_pan = PanField(2)->value();
  auto edit_first_project = [] {
    TypeText(Name(2), "first.wav");
    Enter(PanField(2), 30);
    ASSERT_STREQ(NameBuffer[2], "first.wav");
    ASSERT_EQ(Pan[2], 30);
  };
  const std::string song = dir_ + "/song", empty = dir_ + "/empty";
  mkdir(song.c_str(), 0755);
  mkdir(empty.c_str(), 0755);
  WriteFileText(song + "/tracks.txt", "1 kick.wav +\nend\n");

  const struct {
    const char* name;
    bool (*enter)(const std::string& folder);
    std::string folder;
    const char* name1;  // strip 1's name afterwards; null: the fresh name
  } cases[] = {
      {"open a folder with a project", OpenProjectFolderAt, song, "kick.wav"},
      {"open an empty folder", OpenProjectFolderAt, empty, nullptr},
      {"new project", NewProjectInFolderAt, dir_ + "/made", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    edit_first_project();
    ASSERT_TRUE(c.enter(c.folder));
    EXPECT_EQ(WorkingFolder(), c.folder);
    EXPECT_EQ(Name(1)->value(), c.name1 ? std::string(c.name1) : fresh_name1);
    EXPECT_EQ(Name(2)->value(), fresh_name);
    EXPECT_EQ(PanField(2)->value(), fresh_pan);
    EXPECT_EQ(Pan[2], fresh_pan);
  }
}

}  // namespace
