// The Effects and Reverb windows: effect stores, the channel selector, and
// loading the controls from the project.
#include "effects/effects_ui.h"

#include <FL/Fl_Button.H>
#include <FL/Fl_Output.H>
#include <FL/Fl_Round_Button.H>
#include <FL/Fl_Spinner.H>
#include <FL/Fl_Value_Slider.H>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "app/control_ui.h"
#include "effects/effects.h"
#include "model/effect_params.h"
#include "model/model.h"
#include "project/checks.h"
#include "support/test_support.h"

namespace {

struct EffectCase {
  const char* name;
  float (*block)[EFFECT_ROW];
  Fl_Button** toggle;
  std::vector<Fl_Value_Slider**> sliders;  // elements 1..n
};

const std::vector<EffectCase>& EffectCases() {
  static const std::vector<EffectCase> cases = {
      {"Pcomp", Pcomp, &comp0, {&comp1, &comp2, &comp3, &comp4}},
      {"Prms", Prms, &rms0, {&rms1, &rms2, &rms3, &rms4}},
      {"Pnlc", Pnlc, &nlc0, {&nlc1, &nlc2, &nlc3}},
      {"Plim", Plim, &lim0, {&lim1}},
      {"Plshelf", Plshelf, &lshelf0, {&lshelf1, &lshelf2, &lshelf3}},
      {"Pband1", Pband1, &band1_0, {&band1_1, &band1_2, &band1_3}},
      {"Pband2", Pband2, &band2_0, {&band2_1, &band2_2, &band2_3}},
      {"Phshelf", Phshelf, &hshelf0, {&hshelf1, &hshelf2, &hshelf3}},
      {"Php", Php, &hpass0, {&hpass1}},
      {"Pfxg", Pfxg, &fxg0, {&fxg1}},
      {"Prev", Prev, &rev_state, {&rev_send}},
      {"Ptrev", Ptrev, &trev_state, {&trev_send}},
  };
  return cases;
}

class EffectsWindowTest : public ProjectTest {
 protected:
  // Makes a regular channel current the way the user does: "Channel" lit,
  // then the spinner.
  void PickChannel(int channel) {
    SelectRegularChannel->value(1);
    SelectGroupChannel->value(0);
    SelectMasterChannel->value(0);
    RegularNum->value(channel);
    RegularNum->do_callback();
  }
  // A click on a selector: the toolkit flips it, then runs the callback.
  static void Click(Fl_Round_Button* b) {
    b->value(!b->value());
    b->do_callback();
  }
};

TEST_F(EffectsWindowTest, EachStoreWritesItsWholeGroupIntoRowCnlWhicheverControlFired) {
  PickChannel(5);
  ASSERT_EQ(CNL, 5);
  for (const EffectCase& c : EffectCases()) {
    SCOPED_TRACE(c.name);
    std::vector<Fl_Widget*> controls = {*c.toggle};
    for (auto s : c.sliders) controls.push_back(*s);
    for (std::size_t fired = 0; fired < controls.size(); ++fired) {
      SCOPED_TRACE(fired);
      // Unused elements and the neighbouring rows must survive the store.
      for (int e = 0; e < EFFECT_ROW; ++e) c.block[5][e] = c.block[4][e] = c.block[6][e] = -7;
      (*c.toggle)->value(fired % 2 == 0 ? 1 : 0);
      for (std::size_t i = 0; i < c.sliders.size(); ++i) {
        Fl_Value_Slider* s = *c.sliders[i];
        s->value(s->minimum() + (s->maximum() - s->minimum()) * (i + 1) / 8.0 + fired);
      }
      ReportStatus("Read %i bytes from faders.txt", 10);
      controls[fired]->do_callback();

      EXPECT_EQ(c.block[5][0], fired % 2 == 0 ? 1.0f : 0.0f);
      for (std::size_t i = 0; i < c.sliders.size(); ++i)
        EXPECT_EQ(c.block[5][i + 1], static_cast<float>((*c.sliders[i])->value())) << i + 1;
      for (std::size_t e = c.sliders.size() + 1; e < EFFECT_ROW; ++e)
        EXPECT_EQ(c.block[5][e], -7.0f) << "element " << e << " is not the effect's";
      EXPECT_EQ(c.block[4][0], -7.0f);
      EXPECT_EQ(c.block[6][1], -7.0f);
      // a send's level of a channel without send points is its level for
      // the whole mix, and says so
      const bool send_level = (c.block == Prev || c.block == Ptrev) && fired == 1;
      if (send_level) {
        EXPECT_EQ(StatusLine(), std::string(c.block == Prev ? "Reverb" : "Tap reverb") +
                                    " send of channel 5 for the whole mix: " +
                                    ShownNumber(c.block[5][1], 1, 1) + " dB (no send points)");
      } else {
        EXPECT_EQ(StatusLine(), "");
        EXPECT_STREQ(tbuffer, "Read 10 bytes from faders.txt");
      }
    }
  }
}

// The window's switches and sliders are those of the effect table, which
// the engine checks a project against.
TEST_F(EffectsWindowTest, EachSliderHasTheTablesCaptionRangeAndStep) {
  for (const EffectCase& c : EffectCases()) {
    SCOPED_TRACE(c.name);
    const EffectBlock* b = FindEffectBlock(c.block);
    ASSERT_NE(b, nullptr);
    EXPECT_STREQ((*c.toggle)->label(), b->label);
    ASSERT_EQ(c.sliders.size(), static_cast<std::size_t>(b->params));
    for (int i = 0; i < b->params; ++i) {
      const Fl_Value_Slider* s = *c.sliders[i];
      const EffectParam& p = b->param[i];
      EXPECT_STREQ(s->label(), p.label) << i + 1;
      EXPECT_EQ(s->minimum(), p.lo) << i + 1;
      EXPECT_EQ(s->maximum(), p.hi) << i + 1;
      EXPECT_DOUBLE_EQ(s->step(), p.step) << i + 1;
    }
  }
}

// The Reverb window's sliders and the engine's checks of the reverb settings
// write their ranges down each on its own: every value a slider can reach
// must be mixed as it stands, and a step beyond either end must not.
TEST_F(EffectsWindowTest, EachReverbSliderRangeIsWhatTheEngineMixesAsItStands) {
  struct ReverbCase {
    const char* name;
    Fl_Value_Slider** slider;
    float* cell;
    bool bottom_open;  // a return level below the slider is only quieter
  };
  const ReverbCase cases[] = {
      {"high-pass", &Rev_HP1, &Prhp[1], false},
      {"low-pass", &Rev_LP1, &Prlp[1], false},
      {"width", &rev_width, &Prev_width, false},
      {"front / back", &rev_positionX, &Prev_position[0], false},
      {"left / right", &rev_positionY, &Prev_position[1], false},
      {"floor / ceiling", &rev_positionZ, &Prev_position[2], false},
      {"return", &rev_rtn, &Prtn[0], true},
      {"room length", &rev_size, &Prtn[1], false},
      {"tap return", &trev_rtn, &Ptrtn[0], true},
      {"tap room length", &trev_size, &Ptrtn[1], false},
      {"tap count", &trev_taps, &Ptrtn[2], false},
  };
  for (const ReverbCase& c : cases) {
    const Fl_Value_Slider* s = *c.slider;
    const double step = s->step();
    for (double v : {s->minimum(), s->maximum(), s->minimum() - step, s->maximum() + step}) {
      SCOPED_TRACE(std::string(c.name) + " " + std::to_string(v));
      ClearInternalArrays();
      Prev[3][0] = Ptrev[3][0] = 1;  // both reverbs fed, both filters on
      Prhp[0] = Prlp[0] = 1;
      *c.cell = static_cast<float>(v);
      std::vector<std::string> warnings;
      std::string error;
      const bool mixed = sonbus::CheckProjectValues(warnings, error);
      const bool inside = (v >= s->minimum() || c.bottom_open) && v <= s->maximum();
      EXPECT_EQ(mixed && warnings.empty() && *c.cell == static_cast<float>(v), inside)
          << error << (warnings.empty() ? "" : warnings[0]);
    }
  }
  ClearInternalArrays();
}

TEST_F(EffectsWindowTest, StartupShowsChannelOneWithTheTableDefaults) {
  EXPECT_EQ(CNL, 1);
  EXPECT_TRUE(SelectRegularChannel->value());
  EXPECT_FALSE(SelectGroupChannel->value());
  EXPECT_FALSE(SelectMasterChannel->value());
  EXPECT_EQ(comp0->value(), 0);
  // The defaults replace the sliders' initial values (release 200, Hz 2000).
  EXPECT_EQ(comp3->value(), 100);
  EXPECT_EQ(band2_1->value(), 2500);
  EXPECT_EQ(trev_size->value(), 150);
  EXPECT_EQ(trev_taps->value(), 5);
  EXPECT_EQ(RegularNum->maximum(), 127);  // every channel can be made current
  EXPECT_EQ(GroupNum->maximum(), 8);
}

TEST_F(EffectsWindowTest, LoadingShowsStoredValuesUnclampedAndAStoreWritesThemBack) {
  PickChannel(9);
  Pcomp[9][3] = 5000;  // release slider stops at 1000
  Plim[9][1] = -40;    // threshold slider starts at -18
  Prev[9][1] = 6;      // send level slider stops at 0
  Prtn[1] = 4000;
  UpdateEffects();
  EXPECT_EQ(comp3->value(), 5000);
  EXPECT_EQ(lim1->value(), -40);
  EXPECT_EQ(rev_send->value(), 6);
  EXPECT_EQ(rev_size->value(), 4000);
  ComptoArray();
  EXPECT_EQ(Pcomp[9][3], 5000.0f);

  // The whole refresh loads the same way, including the Reverb-only globals.
  Pband1[9][1] = 20000;
  Prev_width = 250;
  Prlp[1] = 100;
  UpdateGUI();
  EXPECT_EQ(band1_1->value(), 20000);
  EXPECT_EQ(rev_width->value(), 250);
  EXPECT_EQ(Rev_LP1->value(), 100);
}

TEST_F(EffectsWindowTest, ToggleIsLitWhenTheIntegerPartOfItsFlagIsNonZero) {
  struct {
    float flag;
    int lit;
  } const cases[] = {{0.0f, 0}, {1.0f, 1},  {0.5f, 0}, {-0.9f, 0},
                     {2.0f, 1}, {-1.5f, 1}, {1e30f, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.flag);
    Pnlc[1][0] = c.flag;
    Ptrev[1][0] = c.flag;
    Prhp[0] = c.flag;
    UpdateEffects();
    EXPECT_EQ(nlc0->value(), c.lit);
    EXPECT_EQ(trev_state->value(), c.lit);
    UpdateGUI();
    EXPECT_EQ(nlc0->value(), c.lit);
    EXPECT_EQ(Rev_HP0->value(), c.lit);
  }
}

TEST_F(EffectsWindowTest, SlotChangeLoadsTheNewRowsAndNameButLeavesTheStatusLine) {
  Pcomp[7][0] = 1;
  Pcomp[7][1] = -12;
  Pfxg[SubmixSlot(3)][1] = 4.5f;
  Pfxg[SubmixSlot(3)][0] = 1;
  CopyToCell(NameBuffer[7], "Snare");
  ReportStatus("Wrote %li bytes to faders.txt", 99L);

  PickChannel(7);
  EXPECT_EQ(CNL, 7);
  EXPECT_EQ(comp0->value(), 1);
  EXPECT_EQ(comp1->value(), -12);
  EXPECT_STREQ(NameInEffects->value(), "Snare");
  EXPECT_EQ(StatusLine(), "Wrote 99 bytes to faders.txt");

  GroupNum->value(3);
  Click(SelectGroupChannel);
  EXPECT_EQ(CNL, SubmixSlot(3));
  EXPECT_FALSE(SelectRegularChannel->value());
  EXPECT_STREQ(NameInEffects->value(), "Submix 3");
  EXPECT_EQ(comp0->value(), 0);
  EXPECT_EQ(fxg0->value(), 1);
  EXPECT_EQ(fxg1->value(), 4.5);

  Click(SelectMasterChannel);
  EXPECT_EQ(CNL, MASTER_SLOT);
  EXPECT_FALSE(SelectGroupChannel->value());
  EXPECT_STREQ(NameInEffects->value(), "Master");
  EXPECT_EQ(StatusLine(), "Wrote 99 bytes to faders.txt");
}

// The master feeds no reverb: its sends are greyed whichever way it becomes
// the slot shown, and come back for a channel or a submix; the other
// effects of the master stay usable.
TEST_F(EffectsWindowTest, MasterReverbSendsAreDeactivated) {
  Fl_Widget* const sends[] = {rev_state, rev_send, trev_state, trev_send};
  auto expect_sends = [&](bool active, const char* when) {
    for (Fl_Widget* w : sends) EXPECT_EQ(w->active() != 0, active) << when;
  };
  PickChannel(4);
  expect_sends(true, "channel 4");
  Click(SelectMasterChannel);
  ASSERT_EQ(CNL, MASTER_SLOT);
  expect_sends(false, "master");
  EXPECT_TRUE(comp0->active() && comp1->active() && fxg1->active());
  GroupNum->value(2);
  Click(SelectGroupChannel);
  expect_sends(true, "submix 2");
  Click(SelectMasterChannel);
  LoadReverbControls();  // a recall loads the sends again
  expect_sends(false, "master after a recall");
  Click(SelectMasterChannel);  // the lit one clicked again: back to Channel
  expect_sends(true, "channel after the master");
}

TEST_F(EffectsWindowTest, ClickingTheLitSelectorFallsBackToChannel) {
  RegularNum->value(12);
  GroupNum->value(2);
  Fl_Round_Button** const selectors[] = {&SelectRegularChannel, &SelectGroupChannel,
                                         &SelectMasterChannel};
  for (Fl_Round_Button** lit : selectors) {
    SCOPED_TRACE((*lit)->label());
    for (Fl_Round_Button** s : selectors) (*s)->value(s == lit);
    CNL = 99;
    Click(*lit);
    EXPECT_TRUE(SelectRegularChannel->value());
    EXPECT_FALSE(SelectGroupChannel->value());
    EXPECT_FALSE(SelectMasterChannel->value());
    EXPECT_EQ(CNL, 12);
  }
}

TEST_F(EffectsWindowTest, SubmixSpinnerOvershootIsClampedToSubmixEight) {
  GroupNum->value(1);
  Click(SelectGroupChannel);
  ASSERT_EQ(CNL, SubmixSlot(1));

  GroupNum->value(11);  // a value typed past the maximum, set from code
  GroupNum->do_callback();
  EXPECT_EQ(CNL, SubmixSlot(8));
  EXPECT_EQ(GroupNum->value(), 8);

  // A selector click computes the same slot but leaves the spinner alone.
  GroupNum->value(11);
  Click(SelectMasterChannel);
  Click(SelectGroupChannel);
  EXPECT_EQ(CNL, SubmixSlot(8));
  EXPECT_EQ(GroupNum->value(), 11);
}

TEST_F(EffectsWindowTest, SpinnerOfADarkSelectorKeepsTheSlotAndOnlyReloads) {
  PickChannel(4);
  GroupNum->value(6);
  GroupNum->do_callback();
  EXPECT_EQ(CNL, 4);

  Click(SelectMasterChannel);
  Pcomp[0][1] = -3;  // changed behind the window's back
  RegularNum->value(20);
  RegularNum->do_callback();
  EXPECT_EQ(CNL, MASTER_SLOT);
  EXPECT_EQ(comp1->value(), -3);
  EXPECT_STREQ(NameInEffects->value(), "Master");
}

TEST(SelectorSlotTest, RegularAndSubmixSlotArithmetic) {
  struct {
    double spinner;
    int slot;
  } const regular[] = {{1, 1},     {5, 5},      {5.9, 5}, {110, 110}, {127, 127},
                       {128, 127}, {1e12, 127}, {0, 1},   {-4, 1},    {0.5, 1}};
  for (const auto& c : regular) EXPECT_EQ(RegularSelectorSlot(c.spinner), c.slot) << c.spinner;

  struct {
    double spinner;
    int slot;
    bool clamped;
  } const submix[] = {{1, 128, false}, {3, 130, false},  {8, 135, false}, {8.7, 135, false},
                      {9, 135, true},  {500, 135, true}, {0, 128, false}};
  for (const auto& c : submix) {
    bool clamped = !c.clamped;
    EXPECT_EQ(SubmixSelectorSlot(c.spinner, &clamped), c.slot) << c.spinner;
    EXPECT_EQ(clamped, c.clamped) << c.spinner;
  }
}

TEST_F(EffectsWindowTest, NameFieldFollowsTheLitSelector) {
  CopyToCell(NameBuffer[SubmixSlot(8)], "Drum bus");
  CopyToCell(NameBuffer[3], "Bass");
  PickChannel(3);
  GroupNum->value(8);
  RefreshEffectsNameFromSelector();
  EXPECT_STREQ(NameInEffects->value(), "Bass");
  Click(SelectGroupChannel);
  CopyToCell(NameBuffer[SubmixSlot(8)], "Drums");
  RefreshEffectsNameFromSelector();
  EXPECT_STREQ(NameInEffects->value(), "Drums");
  Click(SelectMasterChannel);
  CopyToCell(NameBuffer[0], "Main");
  ShowCurrentSlotName();
  EXPECT_STREQ(NameInEffects->value(), "Main");
}

// Globals of each reverb, read out as one list so that "untouched" is exact.
std::vector<float> ReverbGlobals() {
  return {Prtn[0],    Prtn[1],          Prhp[0],          Prhp[1],          Prlp[0],    Prlp[1],
          Prev_width, Prev_position[0], Prev_position[1], Prev_position[2], Prev[3][0], Prev[3][1]};
}
std::vector<float> TapReverbGlobals() {
  return {Ptrtn[0], Ptrtn[1], Ptrtn[2], Ptrev[3][0], Ptrev[3][1]};
}

void StartReverbGlobalsAwayFromDefaults(int slot) {
  Prtn[0] = Prtn[1] = 11;
  Ptrtn[0] = Ptrtn[1] = Ptrtn[2] = 11;
  Prhp[0] = Prlp[0] = 0.5f;
  Prhp[1] = Prlp[1] = 11;
  Prev_width = 11;
  for (float& p : Prev_position) p = 11;
  Prev[slot][0] = Ptrev[slot][0] = 0.5f;
  Prev[slot][1] = Ptrev[slot][1] = 11;
}

TEST_F(EffectsWindowTest, ReverbPairEachWriteOnlyTheirOwnGlobals) {
  PickChannel(3);
  // Give every reverb control a value the tables do not hold.
  rev_state->value(1);
  rev_send->value(-6);
  rev_rtn->value(-3);
  rev_size->value(300);
  Rev_HP0->value(1);
  Rev_HP1->value(200);
  Rev_LP0->value(1);
  Rev_LP1->value(9000);
  rev_width->value(70);
  rev_positionX->value(10);
  rev_positionY->value(20);
  rev_positionZ->value(30);
  trev_state->value(1);
  trev_send->value(-9);
  trev_rtn->value(-2);
  trev_size->value(250);
  trev_taps->value(7);

  // Every global starts from a value that is neither typed nor the default,
  // so that a refused store could not pass for a stored one.
  StartReverbGlobalsAwayFromDefaults(3);
  const std::vector<float> tapBefore = TapReverbGlobals();
  ReportStatus("Read %i bytes from faders.txt", 1);
  rev_width->do_callback();
  EXPECT_EQ(ReverbGlobals(), (std::vector<float>{-3, 300, 1, 200, 1, 9000, 70, 10, 20, 30, 1, -6}));
  EXPECT_EQ(TapReverbGlobals(), tapBefore);
  EXPECT_EQ(StatusLine(), "");

  ClearInternalArrays();
  CNL = 3;
  StartReverbGlobalsAwayFromDefaults(3);
  const std::vector<float> revBefore = ReverbGlobals();
  ReportStatus("Read %i bytes from faders.txt", 1);
  trev_taps->do_callback();
  EXPECT_EQ(TapReverbGlobals(), (std::vector<float>{-2, 250, 7, 1, -9}));
  EXPECT_EQ(ReverbGlobals(), revBefore);
  EXPECT_EQ(StatusLine(), "");
}

TEST_F(EffectsWindowTest, EveryReverbControlStoresTheWholeSet) {
  PickChannel(2);
  rev_state->value(1);
  rev_send->value(-4);
  Fl_Widget* const controls[] = {Rev_HP0,   Rev_LP0,       Rev_HP1,       Rev_LP1,
                                 rev_width, rev_positionX, rev_positionY, rev_positionZ,
                                 rev_rtn,   rev_size,      rev_state,     rev_send};
  for (Fl_Widget* w : controls) {
    SCOPED_TRACE(w->label());
    Prev[2][0] = 0.5f;
    Prev[2][1] = 11;
    Prtn[1] = 11;
    w->do_callback();
    // The send comes from the Effects window even when a Reverb-window
    // control fired, and the globals from the Reverb window.
    EXPECT_EQ(Prev[2][0], 1.0f);
    EXPECT_EQ(Prev[2][1], -4.0f);
    EXPECT_EQ(Prtn[1], 150.0f);
  }
}

TEST_F(EffectsWindowTest, SwitchingHighPassChangesOnlyItsFlag) {
  Prtn[0] = -5;
  Prev_position[2] = 80;
  Prev[1][0] = 1;
  Prev[1][1] = -2;
  UpdateGUI();
  const std::vector<float> before = ReverbGlobals();
  Rev_HP0->value(1);
  Rev_HP0->do_callback();
  std::vector<float> expected = before;
  expected[2] = 1;  // Prhp[0]
  EXPECT_EQ(ReverbGlobals(), expected);
  EXPECT_EQ(Prev[1][0], 1.0f);
  EXPECT_EQ(Prev[1][1], -2.0f);
}

TEST_F(EffectsWindowTest, SlotChangeReloadsReturnsButNotTheReverbOnlyControls) {
  Prtn[0] = -8;
  Ptrtn[2] = 9;
  Prev_width = 90;
  Prlp[0] = 1;
  PickChannel(2);
  EXPECT_EQ(rev_rtn->value(), -8);
  EXPECT_EQ(trev_taps->value(), 9);
  EXPECT_EQ(rev_width->value(), 50);  // still the start-up value
  EXPECT_EQ(Rev_LP0->value(), 0);
}

}  // namespace
