// The Submix and VCA matrices: page arithmetic, stores into the routing
// tables and the in-use flags.
#include <FL/Fl_Input.H>
#include <FL/Fl_Round_Button.H>
#include <FL/Fl_Spinner.H>
#include <FL/Fl_Value_Output.H>
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "effects/effects.h"
#include "effects/effects_ui.h"
#include "model/model.h"
#include "support/test_support.h"

namespace {

// The twin windows, so that every behaviour is checked on both.
struct Twin {
  const char* name;
  Fl_Spinner** bank;
  Fl_Round_Button** const (*buttons)[8];
  Fl_Value_Output** numbers[5];
  Fl_Input** names[5];
  int (*assign)[8];
  int* in_use;
  int (*other_assign)[8];
  void (*update)();
};

const Twin kTwins[] = {
    {"Submix",
     &SubBank,
     SubButtons,
     {&sub_ch_A, &sub_ch_B, &sub_ch_C, &sub_ch_D, &sub_ch_E},
     {&sub_text_A, &sub_text_B, &sub_text_C, &sub_text_D, &sub_text_E},
     SubAsn,
     SubOn,
     VcaAsn,
     UpdateSubmix},
    {"VCA",
     &VcaBank,
     VcaButtons,
     {&vca_ch_A, &vca_ch_B, &vca_ch_C, &vca_ch_D, &vca_ch_E},
     {&vca_text_A, &vca_text_B, &vca_text_C, &vca_text_D, &vca_text_E},
     VcaAsn,
     VcaOn,
     SubAsn,
     UpdateVCA},
};

class MatrixTest : public ProjectTest {
 protected:
  static void ShowBank(const Twin& t, int bank) {
    (*t.bank)->value(bank);
    (*t.bank)->do_callback();
  }
  // A click on button (row, column): the toolkit flips it, then calls back.
  static void Click(const Twin& t, int row, int column) {
    Fl_Round_Button* b = *t.buttons[row][column];
    b->value(!b->value());
    b->do_callback();
  }
};

TEST(MatrixPageTest, PageBaseOfABank) {
  struct {
    double bank;
    int base;
  } const cases[] = {{1, 0},
                     {2, 5},
                     {2.9, 5},
                     {24, 115},
                     {25, 120},
                     {26, 125},  // channels 126, 127 and two rows without one
                     // set from code only: kept on the last page
                     {0, 0},
                     {-3, 0},
                     {27, 125},
                     {1e9, 125}};
  for (const auto& c : cases) EXPECT_EQ(MatrixPageBase(c.bank), c.base) << c.bank;
  EXPECT_TRUE(MatrixRowHasChannel(125, 1));   // channel 127
  EXPECT_FALSE(MatrixRowHasChannel(125, 2));  // 128 is no channel
  EXPECT_TRUE(MatrixRowHasChannel(120, 4));
}

TEST_F(MatrixTest, PageShowsChannelsNamesAndAssignmentsOfItsBank) {
  CopyToCell(NameBuffer[8], "Hats");
  CopyToCell(NameBuffer[120], "Last");
  for (const Twin& t : kTwins) {
    SCOPED_TRACE(t.name);
    t.assign[7][4] = 1;    // channel 8, column "5"
    t.assign[119][0] = 1;  // channel 120, column "1"
    struct {
      int bank, first_channel, lit_row, lit_column;
      const char* lit_name;
    } const pages[] = {{1, 1, -1, -1, ""}, {2, 6, 2, 4, "Hats"}, {24, 116, 4, 0, "Last"}};
    for (const auto& p : pages) {
      SCOPED_TRACE(p.bank);
      ShowBank(t, p.bank);
      for (int r = 0; r < 5; ++r) {
        EXPECT_EQ((*t.numbers[r])->value(), p.first_channel + r);
        EXPECT_STREQ((*t.names[r])->value(), NameBuffer[p.first_channel + r]);
        for (int k = 0; k < 8; ++k)
          EXPECT_EQ((*t.buttons[r][k])->value(), r == p.lit_row && k == p.lit_column) << r << k;
      }
      if (p.lit_row >= 0) {
        EXPECT_STREQ((*t.names[p.lit_row])->value(), p.lit_name);
      }
    }
  }
}

TEST_F(MatrixTest, ClickStoresThePageSetsInUseAndClearsTheStatusLine) {
  // Channel 7 to submix 2 and to VCA 5: row B of bank 2 in each window.
  const int column[] = {1, 4};
  for (int i = 0; i < 2; ++i) {
    const Twin& t = kTwins[i];
    SCOPED_TRACE(t.name);
    ShowBank(t, 2);
    ReportStatus("Read %i bytes from faders.txt", 5);
    Click(t, 1, column[i]);
    EXPECT_EQ(t.assign[6][column[i]], 1);
    EXPECT_EQ(t.in_use[column[i]], 1);
    EXPECT_EQ(StatusLine(), "");
    EXPECT_EQ((*t.buttons[1][column[i]])->value(), 1);
  }
  EXPECT_EQ(SubAsn[6][4], 0);  // the two tables stay independent
  EXPECT_EQ(VcaAsn[6][1], 0);
  EXPECT_EQ(SubOn[4], 0);
  EXPECT_EQ(VcaOn[1], 0);
  EXPECT_EQ(sub_button_B2->value(), 1);
  EXPECT_EQ(vca_button_B5->value(), 1);
}

TEST_F(MatrixTest, InUseFlagClearsWhenTheLastAssignmentGoes) {
  for (const Twin& t : kTwins) {
    SCOPED_TRACE(t.name);
    ShowBank(t, 1);
    Click(t, 0, 2);  // channel 1
    Click(t, 3, 2);  // channel 4
    ASSERT_EQ(t.in_use[2], 1);
    Click(t, 0, 2);
    EXPECT_EQ(t.in_use[2], 1) << "channel 4 still feeds it";
    Click(t, 3, 2);
    EXPECT_EQ(t.in_use[2], 0);
    EXPECT_EQ(t.assign[0][2] + t.assign[3][2], 0);
  }
}

TEST_F(MatrixTest, RoutesOutsideTheWindowStillCountAndDocumentFlagsStandUntilAClick) {
  for (const Twin& t : kTwins) {
    SCOPED_TRACE(t.name);
    // As a document read leaves them: channel 125 routed to column "3", and
    // a flag for column "6" that no row backs.
    t.assign[124][2] = 1;
    t.in_use[2] = 1;
    t.in_use[5] = 1;
    ShowBank(t, 3);
    t.update();
    EXPECT_EQ(t.in_use[5], 1) << "loading never recomputes";
    Click(t, 0, 0);
    EXPECT_EQ(t.in_use[2], 1);
    EXPECT_EQ(t.in_use[5], 0);
    EXPECT_EQ(t.in_use[0], 1);
    EXPECT_EQ(t.assign[124][2], 1);
  }
}

// Bank 26 reaches channels 126 and 127; its three rows past 127 show no
// channel, are greyed, and a click elsewhere on the page writes nothing there.
TEST_F(MatrixTest, LastPageReachesChannel127AndNoRowBeyond) {
  CopyToCell(NameBuffer[127], "Last");
  for (const Twin& t : kTwins) {
    SCOPED_TRACE(t.name);
    t.assign[127][0] = 1;  // row 127 (no channel) as a document could leave it
    ShowBank(t, 26);
    EXPECT_EQ((*t.numbers[0])->value(), 126);
    EXPECT_EQ((*t.numbers[1])->value(), 127);
    EXPECT_STREQ((*t.names[1])->value(), "Last");
    for (int r = 2; r < 5; ++r) {
      EXPECT_FALSE((*t.numbers[r])->visible()) << r;
      EXPECT_STREQ((*t.names[r])->value(), "") << r;
      for (int k = 0; k < 8; ++k) {
        EXPECT_FALSE((*t.buttons[r][k])->active()) << r << k;
        EXPECT_EQ((*t.buttons[r][k])->value(), 0) << r << k;
      }
    }
    Click(t, 1, 6);  // channel 127 to column "7"
    EXPECT_EQ(t.assign[126][6], 1);
    EXPECT_EQ(t.assign[127][0], 1) << "a row without a channel is not written";
    ShowBank(t, 1);
    for (int k = 0; k < 8; ++k) EXPECT_TRUE((*t.buttons[4][k])->active());
    EXPECT_TRUE((*t.numbers[4])->visible());
  }
}

TEST(InUseTest, OnlyAnExactOneCountsOverAll128Rows) {
  int assign[128][8] = {};
  int in_use[8] = {1, 1, 1, 1, 1, 1, 1, 1};
  assign[127][7] = 1;
  assign[0][0] = 2;
  assign[50][3] = -1;
  RecomputeInUse(assign, in_use);
  const int expected[8] = {0, 0, 0, 0, 0, 0, 0, 1};
  for (int k = 0; k < 8; ++k) EXPECT_EQ(in_use[k], expected[k]) << k;
}

TEST_F(MatrixTest, BankChangeAndNameTypingChangeNothingStored) {
  for (const Twin& t : kTwins) {
    SCOPED_TRACE(t.name);
    t.assign[11][1] = 1;
    t.in_use[1] = 1;
    int assign_before[128][8];
    std::memcpy(assign_before, t.assign, sizeof assign_before);
    char names_before[NUM_SLOTS][NAME_CELL];
    std::memcpy(names_before, NameBuffer, sizeof names_before);
    for (int bank : {3, 24, 1, 2}) ShowBank(t, bank);
    (*t.names[0])->value("typed here");
    (*t.names[0])->do_callback();
    EXPECT_EQ(std::memcmp(assign_before, t.assign, sizeof assign_before), 0);
    EXPECT_EQ(std::memcmp(names_before, NameBuffer, sizeof names_before), 0);
    EXPECT_EQ(t.in_use[1], 1);
    t.update();
    EXPECT_STREQ((*t.names[0])->value(), NameBuffer[6]);
  }
}

}  // namespace
