// Edits from the Faders window into the project, and the Faders refresh.
#include <FL/Fl_Button.H>
#include <FL/Fl_Input.H>
#include <FL/Fl_Spinner.H>
#include <FL/Fl_Value_Input.H>
#include <gtest/gtest.h>

#include <string>

#include "app/control_ui.h"
#include "faders/faders_test_support.h"
#include "faders/faders_ui.h"
#include "model/model.h"
#include "support/test_support.h"

namespace {

using StripEdits = ProjectTest;

// Single-strip fields store only a valid value and clear the status line; a
// refused value is not stored, the field shows the kept value at once and
// the status line says why.
struct SingleStripCase {
  const char* what;
  Fl_Value_Input* (*field)(int);
  float* table;
  bool timeline;
  double value;
  bool stored;
};

const SingleStripCase kSingleStrip[] = {
    {"ramp 0", RampField, Ramp, true, 0, true},
    {"ramp 2.5", RampField, Ramp, true, 2.5, true},
    {"ramp -3", RampField, Ramp, true, -3, false},
    {"ramp -0.001", RampField, Ramp, true, -0.001, false},
    {"shape 0", ShapeField, Shape, true, 0, false},
    {"shape -1", ShapeField, Shape, true, -1, false},
    {"shape 0.01", ShapeField, Shape, true, 0.01, false},
    {"shape 0.125", ShapeField, Shape, true, 0.125, true},
    {"shape 8", ShapeField, Shape, true, 8, true},
    {"shape 20", ShapeField, Shape, true, 20, false},
    {"pan -100", PanField, Pan, false, -100, true},
    {"pan 100", PanField, Pan, false, 100, true},
    {"pan 100.5", PanField, Pan, false, 100.5, false},
    {"pan -101", PanField, Pan, false, -101, false},
};

// Every case starts from a cell that holds neither the typed value nor the
// default, so that a refused value and a stored one never look alike.
float StartValue(const float* table) {
  if (table == Ramp) return 7;
  if (table == Shape) return 3;
  return 42;
}

// What the status line says when a strip field refuses a value.
std::string RefusalReport(const float* table, float kept) {
  if (table == Pan) return "Pan must be between -100 and 100: kept " + ShownNumber(kept, 0, 0);
  if (table == Ramp) return "Ramp must be 0 or more: kept " + ShownNumber(kept, 0, 3);
  return "Shape must be between 0.125 and 8: kept " + ShownNumber(kept, 0, 3);
}

TEST_F(StripEdits, SingleStripValueTests) {
  for (const SingleStripCase& c : kSingleStrip) {
    SCOPED_TRACE(c.what);
    ClearInternalArrays();
    const int cell = c.timeline ? TimelineCell(5, 3) : 5;
    const float fresh = c.table[cell];
    c.table[cell] = StartValue(c.table);
    SelectIndexAndBank(4, 1);
    const float before = c.table[cell];
    ASSERT_NE(before, fresh);
    ASSERT_NE(before, static_cast<float>(c.value));
    ReportStatus("Wrote 10 bytes to faders.txt");
    Enter(c.field(5), c.value);
    EXPECT_EQ(c.table[cell], c.stored ? static_cast<float>(c.value) : before);
    EXPECT_EQ(c.field(5)->value(), c.stored ? c.value : before);
    // a pan of a channel without pan points is its pan for the whole mix
    const std::string stored =
        c.table == Pan ? "Pan of channel 5 for the whole mix: " + ShownNumber(c.value, 0, 0) +
                             " (no pan points)"
                       : "";
    EXPECT_EQ(StatusLine(), c.stored ? stored : RefusalReport(c.table, before));
    // Only strip 5 is stored.
    EXPECT_EQ(c.table[c.timeline ? TimelineCell(4, 3) : 4], c.timeline && c.table == Shape ? 1 : 0);
    // The next refresh shows the project's value again.
    StageVolWerkUpdate();
    EXPECT_EQ(c.field(5)->value(), static_cast<float>(c.table[cell]));
  }
}

// A level or offset changed where "auto" is off stays in the project but
// is no automation point: the status line says it is not written or mixed.
TEST_F(StripEdits, ValueWithoutAutoIsReported) {
  SelectIndexAndBank(5, 2);
  ReportStatus("before");
  Enter(Vol(3), -6);
  EXPECT_EQ(StatusLine(),
            "Level of channel 13 is not written or mixed: its \"auto\" is off at time index 5");
  EXPECT_EQ(Volume[TimelineCell(13, 4)], -6);
  Enter(Ofs(11), 1);
  EXPECT_EQ(StatusLine(),
            "Offset of submix 2 is not written or mixed: its \"auto\" is off at time index 5");
  // With "auto" on, the edit is a point: nothing to say.
  Toggle(Auto(3), true);
  Enter(Vol(3), -7);
  EXPECT_EQ(StatusLine(), "");
  // An edit that changes no value says nothing either.
  Vol(4)->do_callback();
  EXPECT_EQ(StatusLine(), "");
}

TEST_F(StripEdits, SingleStripFollowsTheStripMapping) {
  SelectIndexAndBank(1, 3);
  Enter(RampField(12), 4);
  EXPECT_EQ(Ramp[TimelineCell(VcaSlot(3), 0)], 4);
  Enter(PanField(13), 100);  // the master's pan holds at every index
  EXPECT_EQ(Pan[0], 100);
  SelectIndexAndBank(7, 3);
  EXPECT_EQ(PanField(13)->value(), 100);

  // Submix strip at bank 10: no slot, nothing stored, the line still cleared.
  SelectIndexAndBank(1, 10);
  ReportStatus("report");
  Enter(ShapeField(11), 3);
  Enter(PanField(11), 50);
  EXPECT_EQ(StatusLine(), "");
  for (int s = SubmixSlot(1); s <= VcaSlot(8); ++s) {
    EXPECT_EQ(Shape[TimelineCell(s, 0)], 1) << s;
    EXPECT_EQ(Pan[s], 0) << s;
  }
}

TEST_F(StripEdits, AllStripStoreAtBank10LeavesTheMissingSubmixStripAlone) {
  for (int s = 0; s < NUM_SLOTS; ++s) {
    Volume[TimelineCell(s, 0)] = -50;
    ChanActive[TimelineCell(s, 0)] = 1;
  }
  SelectIndexAndBank(1, 10);
  for (int k = 1; k <= NUM_STRIPS; ++k) Vol(k)->value(k);
  ReportStatus("report");
  Vol(11)->do_callback();  // fired by the strip without a slot
  EXPECT_EQ(StatusLine(), "");
  for (int k = 1; k <= 10; ++k) EXPECT_EQ(Volume[TimelineCell(90 + k, 0)], k) << k;
  EXPECT_EQ(Volume[TimelineCell(0, 0)], 13);
  for (int s = SubmixSlot(1); s <= VcaSlot(8); ++s) EXPECT_EQ(Volume[TimelineCell(s, 0)], -50) << s;
  for (int s = 1; s <= 90; ++s) EXPECT_EQ(Volume[TimelineCell(s, 0)], -50) << s;
}

TEST_F(StripEdits, AllStripStoresWriteEveryStripFromItsControl) {
  SelectIndexAndBank(2, 1);
  for (int k = 1; k <= NUM_STRIPS; ++k) {
    Ofs(k)->value(k / 10.0);
    Auto(k)->value(k % 2);
  }
  Ofs(13)->do_callback();
  Auto(2)->do_callback();
  for (int k = 1; k <= NUM_STRIPS; ++k) {
    const int s = StripSlot(1, k);
    EXPECT_FLOAT_EQ(Offset[TimelineCell(s, 1)], k / 10.0f) << k;
    EXPECT_EQ(ChanActive[TimelineCell(s, 1)], k % 2) << k;
  }
}

TEST_F(StripEdits, AutoToggleMarksThePointAtTheSelectedIndex) {
  SelectIndexAndBank(4, 1);
  Enter(Vol(2), -6.5);
  EXPECT_EQ(ChanActive[TimelineCell(2, 3)], 0);  // a level alone is no point
  EXPECT_EQ(Volume[TimelineCell(2, 3)], -6.5f);
  Toggle(Auto(2), true);
  EXPECT_EQ(ChanActive[TimelineCell(2, 3)], 1);
  Toggle(Auto(2), false);
  EXPECT_EQ(ChanActive[TimelineCell(2, 3)], 0);
}

TEST_F(StripEdits, SoloAndMuteOfTheVcaStripHoldAcrossIndices) {
  SelectIndexAndBank(1, 3);
  ReportStatus("report");
  Toggle(Mute(12), true);
  EXPECT_EQ(StatusLine(), "");
  EXPECT_EQ(MuteArray[138], 1);
  Toggle(Solo(11), true);
  EXPECT_EQ(SoloArray[130], 1);
  EXPECT_EQ(MuteArray[0], 0);
  EXPECT_EQ(SoloArray[0], 0);
  SelectIndexAndBank(9, 3);
  SelectIndexAndBank(1, 3);
  EXPECT_EQ(Mute(12)->value(), 1);
  EXPECT_EQ(Solo(11)->value(), 1);
}

TEST_F(StripEdits, MuteClickStoresWhatTheTogglesShow) {
  SelectIndexAndBank(1, 1);
  MuteArray[3] = 1;  // changed behind the window's back
  Toggle(Mute(5), true);
  EXPECT_EQ(MuteArray[3], 0);
  EXPECT_EQ(MuteArray[5], 1);
}

TEST_F(StripEdits, IndexFields) {
  SelectIndexAndBank(6, 1);
  GuiMin->value(2);
  GuiSec->value(-3.25);
  GuiMsec->value(999999);
  ReportStatus("report");
  GuiSec->do_callback();
  EXPECT_EQ(StatusLine(), "");
  EXPECT_EQ(IndexMin[5], 2);
  EXPECT_EQ(IndexSec[5], -3.25f);
  EXPECT_EQ(IndexMsec[5], 999999);

  ReportStatus("report");
  Toggle(IndexActive, true);
  EXPECT_EQ(IndexActiveArray[5], 1);
  EXPECT_EQ(StatusLine(), "");
  Toggle(IndexActive, false);
  EXPECT_EQ(IndexActiveArray[5], 0);
  EXPECT_EQ(IndexActiveArray[0], 1);
}

// The cue name and the mix name: one that fits its cell is stored as typed
// and leaves the status line alone; one past it is cut between whole UTF-8
// characters, and the cut is said there.
TEST_F(StripEdits, TextFieldsThatDoNotFitAreCutAndSaid) {
  const std::string e = "\xe2\x82\xac";  // "€", three bytes
  struct Case {
    Fl_Input* field;
    char* cell;
    std::string typed;
    std::string stored;
    const char* status;  // nullptr: left alone
  };
  SelectIndexAndBank(3, 1);
  const Case cases[] = {
      {CueName, CueNameBuffer[2], std::string(60, 'c') + e, std::string(60, 'c') + e, nullptr},
      {CueName, CueNameBuffer[2], std::string(61, 'c') + e, std::string(61, 'c'),
       "The cue name of time index 3 was longer than 63 characters and was cut"},
      {CueName, CueNameBuffer[2], std::string(100, 'c'), std::string(63, 'c'),
       "The cue name of time index 3 was longer than 63 characters and was cut"},
      {MixNameInput, MixName, std::string(124, 'm') + e, std::string(124, 'm') + e, nullptr},
      {MixNameInput, MixName, std::string(125, 'm') + e, std::string(125, 'm'),
       "The mix name was longer than 127 characters and was cut"},
      {MixNameInput, MixName, "50% mix " + std::string(200, 'm'),
       "50% mix " + std::string(119, 'm'),
       "The mix name was longer than 127 characters and was cut"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    ReportStatus("report");
    TypeText(c.field, c.typed.c_str());
    EXPECT_EQ(std::string(c.cell), c.stored);
    EXPECT_EQ(std::string(c.field->value()), c.stored);
    EXPECT_EQ(StatusLine(), c.status ? c.status : "report");
  }
}

using FadersRefresh = ProjectTest;

TEST_F(FadersRefresh, MovingTheIndexReloadsIndexValuesOnly) {
  const int t = 1;
  Volume[TimelineCell(3, t)] = -12;
  Offset[TimelineCell(3, t)] = 1.5f;
  Ramp[TimelineCell(3, t)] = 2;
  Shape[TimelineCell(3, t)] = 0.5f;
  ChanActive[TimelineCell(3, t)] = 1;
  IndexMin[t] = 1;
  IndexSec[t] = 2.5f;
  IndexMsec[t] = 300;
  IndexActiveArray[t] = 1;
  CopyToCell(CueNameBuffer[t], "chorus");
  Pan[3] = -40;
  MuteArray[3] = 1;
  SelectIndexAndBank(2, 1);
  EXPECT_EQ(Vol(3)->value(), -12);
  EXPECT_EQ(Ofs(3)->value(), 1.5);
  EXPECT_EQ(RampField(3)->value(), 2);
  EXPECT_EQ(ShapeField(3)->value(), 0.5);
  EXPECT_EQ(Auto(3)->value(), 1);
  EXPECT_EQ(GuiMin->value(), 1);
  EXPECT_EQ(GuiSec->value(), 2.5);
  EXPECT_EQ(GuiMsec->value(), 300);
  EXPECT_EQ(IndexActive->value(), 1);
  EXPECT_STREQ(CueName->value(), "chorus");
  EXPECT_EQ(PanField(3)->value(), -40);
  EXPECT_EQ(Mute(3)->value(), 1);

  SelectIndexAndBank(1, 1);
  EXPECT_EQ(Vol(3)->value(), 0);
  EXPECT_EQ(ShapeField(3)->value(), 1);
  EXPECT_EQ(Auto(3)->value(), 0);
  EXPECT_EQ(IndexActive->value(), 1);
  EXPECT_STREQ(CueName->value(), "");
  EXPECT_EQ(PanField(3)->value(), -40);
}

TEST_F(FadersRefresh, ValuesAreShownUnclampedAndNeverStored) {
  Volume[TimelineCell(1, 0)] = 20;
  Volume[TimelineCell(2, 0)] = -200;
  Shape[TimelineCell(1, 0)] = 20;
  Pan[1] = 300;
  StageVolWerkUpdate();
  EXPECT_EQ(Vol(1)->value(), 20);
  EXPECT_EQ(Vol(2)->value(), -200);
  EXPECT_EQ(ShapeField(1)->value(), 20);
  EXPECT_EQ(PanField(1)->value(), 300);
  EXPECT_EQ(Pan[1], 300);
}

TEST_F(FadersRefresh, WholeRefreshShowsTheLastReportAndTheMixName) {
  ReportStatus("Read 12 bytes from faders.txt");
  ChanActive[TimelineCell(1, 0)] = 1;
  StageVolWerkUpdate();
  Enter(Vol(1), -1);
  EXPECT_EQ(StatusLine(), "");
  CopyToCell(MixName, "Album");
  UpdateGUI();
  EXPECT_EQ(StatusLine(), "Read 12 bytes from faders.txt");
  EXPECT_STREQ(MixNameInput->value(), "Album");
}

TEST_F(FadersRefresh, SpinnerRefreshLeavesMixNameAndStatusLine) {
  ReportStatus("report");
  ClearStatus();
  MixNameInput->value("typed, not stored");
  SelectIndexAndBank(5, 2);
  EXPECT_STREQ(MixNameInput->value(), "typed, not stored");
  EXPECT_EQ(StatusLine(), "");
}

}  // namespace
