// The effect and routing windows follow changes made elsewhere: names typed
// in the Faders window and a mix document read from disk.
#include <FL/Fl_Button.H>
#include <FL/Fl_Input.H>
#include <FL/Fl_Output.H>
#include <FL/Fl_Round_Button.H>
#include <FL/Fl_Spinner.H>
#include <FL/Fl_Value_Slider.H>
#include <gtest/gtest.h>

#include "document/document.h"
#include "effects/effects_ui.h"
#include "faders/faders_ui.h"
#include "model/model.h"
#include "support/test_support.h"

namespace {

using EffectsRefreshTest = ProjectTest;

TEST_F(EffectsRefreshTest, RenamingTheShownSubmixInTheFadersWindowUpdatesTheEffectsName) {
  GroupNum->value(8);
  SelectGroupChannel->value(1);
  SelectGroupChannel->do_callback();
  ASSERT_EQ(CNL, SubmixSlot(8));
  Bank->value(8);
  Bank->do_callback();
  name11->value("Drum bus");
  name11->do_callback();
  EXPECT_STREQ(NameInEffects->value(), "Drum bus");
}

TEST_F(EffectsRefreshTest, RenamedChannelsShowInBothMatrices) {
  SubBank->value(1);
  VcaBank->value(1);
  name3->value("Kick");
  name3->do_callback();
  EXPECT_STREQ(sub_text_C->value(), "Kick");
  EXPECT_STREQ(vca_text_C->value(), "Kick");
}

TEST_F(EffectsRefreshTest, ReadingADocumentReloadsTheCurrentSlotAndTheMatrices) {
  RegularNum->value(5);
  RegularNum->do_callback();
  SubBank->value(2);
  WriteFileText("faders.txt",
                "Song\n"
                "sub\t2\t7,126\n"
                "comp\t5\t-6.0\t20.0\t300.0\t2.0\n"
                "rtn\t-3.0\t400.0\n"
                "end\n");
  StageReadFromFile();
  EXPECT_EQ(comp0->value(), 1);
  EXPECT_EQ(comp1->value(), -6);
  EXPECT_EQ(comp3->value(), 300);
  EXPECT_EQ(rev_rtn->value(), -3);
  EXPECT_EQ(rev_size->value(), 400);
  EXPECT_EQ(sub_button_B2->value(), 1);
  EXPECT_EQ(SubOn[1], 1);

  // Channel 7 leaves submix 2; channel 126, out of the window's reach,
  // still keeps it in use.
  sub_button_B2->value(0);
  sub_button_B2->do_callback();
  EXPECT_EQ(SubAsn[6][1], 0);
  EXPECT_EQ(SubOn[1], 1);
}

}  // namespace
