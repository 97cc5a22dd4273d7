// Pans and reverb sends at a time index, typed in the Faders window's pan
// fields and the Effects window's send sliders: a point's own value, a
// value held from another point (greyed), a new point on an automated
// slot, the static value of a slot without points, and the strips' point
// toggles that make and remove points; the status line says which.
#include <FL/Fl_Button.H>
#include <FL/Fl_Round_Button.H>
#include <FL/Fl_Spinner.H>
#include <FL/Fl_Value_Input.H>
#include <FL/Fl_Value_Slider.H>
#include <gtest/gtest.h>

#include <string>

#include "effects/effects_ui.h"
#include "faders/faders_test_support.h"
#include "faders/faders_ui.h"
#include "model/levels.h"
#include "model/model.h"
#include "support/test_support.h"

namespace {

using PanPoints = ProjectTest;

Fl_Button* PanPointToggle(int k) { return panPointStrip[k - 1]; }
bool Greyed(Fl_Value_Input* f) { return f->textcolor() != FL_FOREGROUND_COLOR; }

void ActivateAt(int index, double seconds) {
  IndexActiveArray[index] = 1;
  IndexSec[index] = static_cast<float>(seconds);
}

TEST_F(PanPoints, TypedPansGoToTheStaticPanThenToPointsOnceAutomated) {
  ActivateAt(1, 2);
  ActivateAt(2, 4);
  SelectIndexAndBank(2, 1);
  Enter(PanField(3), -30);
  EXPECT_EQ(Pan[3], -30);
  EXPECT_EQ(StatusLine(), "Pan of channel 3 for the whole mix: -30 (no pan points)");

  // the strip's toggle makes the first point, with the pan in effect
  Toggle(PanPointToggle(3), true);
  EXPECT_EQ(PanActive[TimelineCell(3, 1)], 1);
  EXPECT_EQ(PanPoint[TimelineCell(3, 1)], -30);
  EXPECT_EQ(StatusLine(), "Pan point of channel 3 added at time index 2: -30");
  Enter(PanField(3), 40);
  EXPECT_EQ(PanPoint[TimelineCell(3, 1)], 40);
  EXPECT_EQ(Pan[3], -30) << "the static pan is left as it was";
  EXPECT_EQ(StatusLine(), "Pan point of channel 3 at time index 2: 40");
  EXPECT_FALSE(Greyed(PanField(3)));

  // at another index the pan held from the point is shown greyed; typing
  // there adds a point
  SelectIndexAndBank(3, 1);
  EXPECT_EQ(PanField(3)->value(), 40);
  EXPECT_TRUE(Greyed(PanField(3)));
  EXPECT_EQ(PanPointToggle(3)->value(), 0);
  EXPECT_FALSE(Greyed(PanField(4))) << "a strip without points shows its static pan";
  Enter(PanField(3), 80);
  EXPECT_EQ(PanActive[TimelineCell(3, 2)], 1);
  EXPECT_EQ(PanPoint[TimelineCell(3, 2)], 80);
  EXPECT_EQ(StatusLine(), "Pan point of channel 3 added at time index 3: 80");
  EXPECT_FALSE(Greyed(PanField(3)));
  EXPECT_EQ(PanPointToggle(3)->value(), 1);

  // a point at an index not in use is said to be neither written nor mixed
  SelectIndexAndBank(6, 1);
  Enter(PanField(3), 10);
  EXPECT_EQ(StatusLine(),
            "Pan point of channel 3 added at time index 6: 10; time index 6 is not in use: not "
            "written or mixed");

  // removing the points brings the static pan back
  Toggle(PanPointToggle(3), false);
  SelectIndexAndBank(3, 1);
  Toggle(PanPointToggle(3), false);
  EXPECT_EQ(StatusLine(), "Pan point of channel 3 at time index 3 removed");
  SelectIndexAndBank(2, 1);
  Toggle(PanPointToggle(3), false);
  EXPECT_EQ(StatusLine(),
            "Pan point of channel 3 at time index 2 removed; the pan for the whole mix (-30) holds "
            "again");
  EXPECT_EQ(PanField(3)->value(), -30);
  EXPECT_FALSE(Greyed(PanField(3)));
}

TEST_F(PanPoints, APanBeyondTheRangeIsRefusedAndThePanInEffectKept) {
  SelectIndexAndBank(1, 1);
  Toggle(PanPointToggle(2), true);
  Enter(PanField(2), 20);
  Enter(PanField(2), 120);
  EXPECT_EQ(PanPoint[TimelineCell(2, 0)], 20);
  EXPECT_EQ(PanField(2)->value(), 20);
  EXPECT_EQ(StatusLine(), "Pan must be between -100 and 100: kept 20");
}

TEST_F(PanPoints, TheVcaAndMasterStripsKeepAStaticPan) {
  SelectIndexAndBank(1, 1);
  EXPECT_FALSE(PanPointToggle(VCA_STRIP)->active());
  EXPECT_FALSE(PanPointToggle(MASTER_STRIP)->active());
  EXPECT_TRUE(PanPointToggle(SUBMIX_STRIP)->active());
  Toggle(PanPointToggle(MASTER_STRIP), true);
  EXPECT_FALSE(HasPoints(MASTER_SLOT, PointParam::Pan));
  EXPECT_EQ(PanPointToggle(MASTER_STRIP)->value(), 0);
  Enter(PanField(MASTER_STRIP), 30);
  EXPECT_EQ(Pan[MASTER_SLOT], 30);
}

// The Effects window's sends at the Faders window's index: the same rules.
TEST_F(PanPoints, SendSlidersFollowTheSelectedIndex) {
  ActivateAt(1, 2);
  RegularNum->value(4);
  RegularNum->do_callback();
  SelectIndexAndBank(2, 1);
  rev_state->value(1);
  Enter(rev_send, -12.0);
  EXPECT_EQ(Prev[4][0], 1);
  EXPECT_EQ(Prev[4][1], -12);
  EXPECT_EQ(StatusLine(), "Reverb send of channel 4 for the whole mix: -12.0 dB (no send points)");
  Toggle(trev_point, true);
  EXPECT_EQ(Send2Active[TimelineCell(4, 1)], 1);
  EXPECT_EQ(Send2Level[TimelineCell(4, 1)], SILENCE_DB) << "the tap send is off: silence";
  Enter(trev_send, -6.0);
  EXPECT_EQ(Send2Level[TimelineCell(4, 1)], -6);
  EXPECT_EQ(Ptrev[4][1], 0) << "the static tap send is left as it was";
  EXPECT_EQ(StatusLine(), "Tap reverb send point of channel 4 at time index 2: -6.0 dB");
  SelectIndexAndBank(1, 1);
  EXPECT_EQ(trev_send->value(), -6);
  EXPECT_NE(trev_send->textcolor(), FL_FOREGROUND_COLOR);
  EXPECT_EQ(trev_point->value(), 0);
  Enter(trev_send, -20.0);
  EXPECT_EQ(Send2Level[TimelineCell(4, 0)], -20);
  EXPECT_EQ(StatusLine(), "Tap reverb send point of channel 4 added at time index 1: -20.0 dB");
  // the send's switch, clicked while it has points, leaves its static level
  Toggle(trev_state, true);
  EXPECT_EQ(Ptrev[4][0], 1);
  EXPECT_EQ(Ptrev[4][1], 0);
  // the master feeds no reverb: no point toggles there
  SelectMasterChannel->value(1);
  SelectMasterChannel->do_callback();
  EXPECT_FALSE(rev_point->active());
  EXPECT_FALSE(trev_point->active());
}

}  // namespace
