// The Timeline's transport row: the Device field and "Play after Mix" store
// the playback settings as every other control stores its setting, undoably,
// and follow the project back.
#include <FL/Fl_Button.H>
#include <FL/Fl_Check_Button.H>
#include <FL/Fl_Input.H>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "core/core.h"
#include "faders/faders.h"
#include "history/history.h"
#include "support/test_support.h"
#include "timeline/timeline.h"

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

}  // namespace
