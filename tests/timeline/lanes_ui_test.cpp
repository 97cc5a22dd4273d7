// The Timeline's two views as widgets, built and never shown: the "Lanes"
// button and L switch them, and the switch is kept while the program runs.
#include <FL/Fl_Choice.H>
#include <FL/Fl_Toggle_Button.H>
#include <gtest/gtest.h>

#include "support/test_support.h"
#include "timeline/timeline_ui.h"

namespace {

using Lanes = ProjectTest;

TEST_F(Lanes, TheToggleAndLSwitchTheViews) {
  EnsureWindowsBuilt();
  ASSERT_NE(TimelineLanes, nullptr);
  TimelineLanes->value(0);
  TimelineLanes->do_callback();
  EXPECT_FALSE(TimelineLaneHeight->active()) << "the height choice is for lanes only";
  TimelineLanes->value(1);
  TimelineLanes->do_callback();
  EXPECT_TRUE(TimelineLaneHeight->active());
  ToggleTimelineLanes();
  EXPECT_EQ(TimelineLanes->value(), 0);
  ToggleTimelineLanes();
  EXPECT_EQ(TimelineLanes->value(), 1);
  HideTimeline();
  EXPECT_EQ(TimelineLanes->value(), 1) << "hiding the window forgot the view";
  ToggleTimelineLanes();
}

}  // namespace
