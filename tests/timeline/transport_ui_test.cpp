// The Timeline's transport row: the Device field and "Play after Mix" store
// the playback settings as every other control stores its setting, undoably,
// and follow the project back.
#include <FL/Fl.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Check_Button.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Input.H>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "app/control_ui.h"
#include "history/history.h"
#include "history/history_ui.h"
#include "model/model.h"
#include "support/test_support.h"
#include "timeline/timeline_ui.h"
#include "widgets/widgets_ui.h"

namespace {

using Transport = ProjectTest;

void TypeDevice(const char* text) {
  TimelineDevice->value(text);
  TimelineDevice->set_changed();
  TimelineDevice->do_callback();
  TimelineDevice->clear_changed();
  HistoryCheckpoint();
}

TEST_F(Transport, DeviceAndPlayAfterMixAreUndoableEdits) {
  UpdateGUI();
  HistoryReset();
  UpdateTransport();
  EXPECT_STREQ(TimelineDevice->value(), "default");
  EXPECT_EQ(TimelinePlayAfterMix->value(), 0);

  TypeDevice("plughw:1,0");
  EXPECT_STREQ(DeviceName, "plughw:1,0");
  TimelinePlayAfterMix->value(1);
  TimelinePlayAfterMix->do_callback();
  HistoryCheckpoint();
  EXPECT_EQ(PlayMode, 1);
  EXPECT_TRUE(HistoryFileUnstored(ProjectFile::Prefs));
  EXPECT_EQ(HistoryUndoCount(), 2u);

  UndoStep();
  UpdateTransport();
  EXPECT_EQ(PlayMode, 0);
  EXPECT_EQ(TimelinePlayAfterMix->value(), 0);
  UndoStep();
  UpdateTransport();
  EXPECT_STREQ(DeviceName, "default");
  EXPECT_STREQ(TimelineDevice->value(), "default");
  EXPECT_FALSE(HistoryFileUnstored(ProjectFile::Prefs));

  // an empty name is the default device; a long one is cut to its cell
  TypeDevice("");
  EXPECT_STREQ(DeviceName, "default");
  TypeDevice(std::string(40, 'd').c_str());
  EXPECT_EQ(std::strlen(DeviceName), static_cast<std::size_t>(DEVICE_CELL - 1));
}

TEST_F(Transport, PlayheadAndButtonFollowThePlayback) {
  SetPlayhead(12.5);
  EXPECT_DOUBLE_EQ(Playhead(), 12.5);
  SetPlayhead(NAN);
  EXPECT_TRUE(std::isnan(Playhead()));
  // nothing plays: the ruler moves nothing and the button offers Play
  EXPECT_FALSE(TransportSeek(3));
  UpdateTransport();
  EXPECT_STREQ(TimelinePlay->label(), "Play");
}

// A click in the time ruler while playing moves the playback to the time
// under the mouse; over the plot it does not.
double g_sought = NAN;
TEST_F(Transport, ARulerClickWhilePlayingMovesThePlayback) {
  TransportHooks hooks;
  hooks.playing = [] { return true; };
  hooks.seek = [](double t) { g_sought = t; };
  SetTransportHooks(hooks);
  Fl_Widget* view = nullptr;
  for (int i = 0; i < TimelineWindow->children(); ++i)
    if (!view || TimelineWindow->child(i)->h() > view->h()) view = TimelineWindow->child(i);
  ASSERT_NE(view, nullptr);
  auto click = [view](int x, int y) {
    Fl::e_x = x;
    Fl::e_y = y;
    Fl::e_keysym = FL_Button + FL_LEFT_MOUSE;
    view->handle(FL_PUSH);
    view->handle(FL_RELEASE);
  };
  // the ruler is the bottom strip of the view; the plot ends above it
  const int mid_x = view->x() + view->w() / 2;
  g_sought = NAN;
  click(mid_x, view->y() + view->h() - 8);
  EXPECT_GT(g_sought, 0.0);
  const double mid = g_sought;
  click(view->x() + view->w() - 20, view->y() + view->h() - 8);
  EXPECT_GT(g_sought, mid) << "further right is later";
  g_sought = NAN;
  click(mid_x, view->y() + view->h() / 2);
  EXPECT_TRUE(std::isnan(g_sought)) << "a click on the plot is no seek";
  SetTransportHooks(TransportHooks());
}

// Stopped, a click in the ruler sets the locate marker instead, which holds
// until another index is selected; while playing a click moves the
// playback and leaves the marker where it was.
TEST_F(Transport, ARulerClickWhileStoppedSetsTheLocateMarker) {
  static bool playing = false;
  TransportHooks hooks;
  hooks.playing = [] { return playing; };
  hooks.seek = [](double t) { g_sought = t; };
  SetTransportHooks(hooks);
  Fl_Widget* view = nullptr;
  for (int i = 0; i < TimelineWindow->children(); ++i)
    if (!view || TimelineWindow->child(i)->h() > view->h()) view = TimelineWindow->child(i);
  ASSERT_NE(view, nullptr);
  auto click_ruler = [view](int x) {
    Fl::e_x = x;
    Fl::e_y = view->y() + view->h() - 8;
    Fl::e_keysym = FL_Button + FL_LEFT_MOUSE;
    view->handle(FL_PUSH);
    view->handle(FL_RELEASE);
  };
  SetLocateMarker(NAN);
  EXPECT_TRUE(std::isnan(LocateMarker()));
  g_sought = NAN;
  click_ruler(view->x() + view->w() / 2);
  const double marker = LocateMarker();
  EXPECT_GT(marker, 0.0);
  EXPECT_TRUE(std::isnan(g_sought)) << "nothing plays: no seek";
  click_ruler(view->x() + view->w() - 20);
  EXPECT_GT(LocateMarker(), marker) << "a later click moves it";

  playing = true;
  const double before = LocateMarker();
  click_ruler(view->x() + view->w() / 2);
  EXPECT_GT(g_sought, 0.0);
  EXPECT_EQ(LocateMarker(), before) << "a seek while playing is no marker";
  playing = false;

  TimelineSelectIndex(4);
  EXPECT_TRUE(std::isnan(LocateMarker())) << "another index selected";
  SetLocateMarker(1e300);
  EXPECT_TRUE(std::isnan(LocateMarker())) << "no marker out of all reason";
  SetLocateMarker(-3);
  EXPECT_EQ(LocateMarker(), 0.0);
  SetLocateMarker(NAN);
  SetTransportHooks(TransportHooks());
}

}  // namespace
