// The folder chooser's dialog, built unshown and driven as its widgets
// drive it: the list follows the typed path, Tab completes it, a click
// names a folder and a double click goes into it, and Choose takes only
// what the path rules take. Its list measures its rows in the toolkit's
// font: ctest runs these with the window tests, on their display.
#include <FL/Fl_Browser.H>
#include <FL/Fl_Input.H>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "chooser/chooser_ui.h"
#include "support/test_support.h"

namespace {

using FolderChooserTest = ProjectTest;

std::string Rows(Fl_Browser* list) {
  std::string rows;
  for (int i = 1; i <= list->size(); ++i) rows += std::string(i > 1 ? " " : "") + list->text(i);
  return rows;
}

TEST_F(FolderChooserTest, ListFollowsThePathAndChooseTakesAFolder) {
  for (const char* d : {"mixes", "mixes/old", "music", "@odd"}) ASSERT_EQ(::mkdir(d, 0755), 0);
  WriteFileText("notes.txt", "x");
  FolderChooser chooser("Open Project Folder", dir_, false);
  EXPECT_EQ(chooser.listed(), dir_);
  EXPECT_EQ(Rows(chooser.folder_list()), ".. @odd/ mixes/ music/") << "names shown as they are";

  // Typed: the list shows the folder the path points into.
  chooser.path_field()->value("mixes/o");
  chooser.PathChanged();
  EXPECT_EQ(chooser.listed(), dir_ + "/mixes");
  EXPECT_EQ(Rows(chooser.folder_list()), ".. old/");
  chooser.Complete();
  EXPECT_STREQ(chooser.path_field()->value(), "mixes/old/");
  EXPECT_EQ(chooser.listed(), dir_ + "/mixes/old");

  // ".." twice goes up, as the absolute path; a click names a folder, a
  // double click goes into it.
  chooser.PickRow(1, true);
  EXPECT_EQ(std::string(chooser.path_field()->value()), dir_ + "/mixes/");
  chooser.PickRow(1, true);
  EXPECT_EQ(std::string(chooser.path_field()->value()), dir_ + "/");
  chooser.PickRow(4, false);
  EXPECT_EQ(std::string(chooser.path_field()->value()), dir_ + "/music");
  EXPECT_EQ(chooser.listed(), dir_);
  chooser.PickRow(3, true);
  EXPECT_EQ(std::string(chooser.path_field()->value()), dir_ + "/mixes/");

  // A file or a missing folder is refused and said so; a folder is taken.
  chooser.path_field()->value("notes.txt");  // from the start folder
  chooser.PathChanged();
  EXPECT_FALSE(chooser.Choose());
  EXPECT_EQ(chooser.message(), dir_ + "/notes.txt is not a folder");
  chooser.path_field()->value("none");
  EXPECT_FALSE(chooser.Choose());
  EXPECT_EQ(chooser.chosen(), "");
  chooser.path_field()->value("music/");
  EXPECT_TRUE(chooser.Choose());
  EXPECT_EQ(chooser.chosen(), dir_ + "/music");
}

TEST_F(FolderChooserTest, ANewFolderIsTakenWhereItMayBeMade) {
  FolderChooser chooser("New Project in Folder", dir_, true);
  chooser.path_field()->value("new song");
  chooser.PathChanged();
  EXPECT_EQ(chooser.message(), "Choose takes " + dir_ + "/new song");
  chooser.path_field()->value("gone/new");
  EXPECT_FALSE(chooser.Choose());
  chooser.path_field()->value("new song");
  EXPECT_TRUE(chooser.Choose());
  EXPECT_EQ(chooser.chosen(), dir_ + "/new song");
  EXPECT_FALSE(FileExists("new song")) << "the chooser makes no folder itself";
}

}  // namespace
