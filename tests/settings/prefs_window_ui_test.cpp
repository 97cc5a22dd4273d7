// The Preferences window: stores from its controls, the exclusive pairs,
// loading from the settings, the colour of all seven windows and the
// directory chooser's pick.
#include <FL/Fl_Choice.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Input.H>
#include <FL/Fl_Round_Button.H>
#include <FL/Fl_Spinner.H>
#include <FL/Fl_Value_Input.H>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "faders/faders_ui.h"
#include "model/model.h"
#include "settings/settings.h"
#include "settings/settings_ui.h"
#include "support/test_support.h"
#include "widgets/widgets_ui.h"

namespace {

using PrefsWindowTest = ProjectTest;

Fl_Double_Window* const* const kWindows[] = {
    &EffectsWindow, &FadersWindow, &PrefsWindow,  &ControlWindow,
    &SubWindow,     &VCAWindow,    &ReverbWindow,
};

TEST_F(PrefsWindowTest, BuiltWithItsStartValues) {
  EXPECT_STREQ(PrefsWindow->label(), "Preferences");
  EXPECT_EQ(PrefsWindow->w(), 430);
  EXPECT_EQ(PrefsWindow->h(), 547);  // 375 and the Delivery group
  EXPECT_EQ(PreOn->value(), 0);
  EXPECT_EQ(PreOff->value(), 1);
  EXPECT_EQ(outbits16button->value(), 0);
  EXPECT_EQ(outbits24button->value(), 1);
  EXPECT_EQ(dither->value(), 1);
  EXPECT_EQ(panlaw->value(), 3);
  EXPECT_EQ(bgcolor->value(), 97);
  EXPECT_EQ(Preview_Msec->maximum(), 9999);
  EXPECT_EQ(head->step(), 0.001);
  EXPECT_EQ(MixButton->shortcut(), FL_CTRL + 'm');
}

struct PairCase {
  const char* name;
  Fl_Round_Button** clicked;
  Fl_Round_Button** other;
  int* setting;
  int value_when_clicked_set;  // the setting after the clicked button turns on
  int value_when_clicked_clear;
};

TEST_F(PrefsWindowTest, EveryClickFlipsItsPair) {
  const PairCase cases[] = {
      {"Preview Mode On", &PreOn, &PreOff, &PreviewOn, 1, 0},
      {"Preview Mode Off", &PreOff, &PreOn, &PreviewOn, 0, 1},
      {"16 bit output", &outbits16button, &outbits24button, &OutbitsStore, 16, 24},
      {"24 bit output", &outbits24button, &outbits16button, &OutbitsStore, 24, 16},
  };
  for (const PairCase& c : cases) {
    SCOPED_TRACE(c.name);
    for (int state : {1, 0, 1}) {
      ReportStatus("report");
      (*c.clicked)->value(state);
      (*c.clicked)->do_callback();
      EXPECT_EQ((*c.other)->value(), state ? 0 : 1);
      EXPECT_EQ(*c.setting, state ? c.value_when_clicked_set : c.value_when_clicked_clear);
      EXPECT_EQ(StatusLine(), "");
    }
  }
}

TEST_F(PrefsWindowTest, NumberGroupsStoreAllTheirFieldsAndClearTheStatus) {
  // Settings that are neither the typed values nor the defaults, so that a
  // refused store could not pass for a stored one.
  for (float& v : PreviewArray) v = 9;
  XinArray[0] = XoutArray[1] = HeadTailArray[1] = 9;
  PanlawStore = 5.5f;
  Preview_Min->value(1);
  Preview_Msec->value(250);
  Preview_Length->value(12.5);
  Preview_Sec->value(2.25);
  ReportStatus("report");
  Preview_Sec->do_callback();
  EXPECT_EQ(PreviewArray[0], 1.0f);
  EXPECT_EQ(PreviewArray[1], 2.25f);
  EXPECT_EQ(PreviewArray[2], 250.0f);
  EXPECT_EQ(PreviewArray[3], 12.5f);
  EXPECT_EQ(StatusLine(), "");

  Xin_Min->value(1);
  Xin_Msec->do_callback();
  Xout_Sec->value(3);
  Xout_Min->do_callback();
  tail->value(4.5);
  head->do_callback();
  panlaw->value(4.5);
  panlaw->do_callback();
  monobutton->value(1);
  monobutton->do_callback();
  EXPECT_EQ(XinArray[0], 1.0f);
  EXPECT_EQ(XoutArray[1], 3.0f);
  EXPECT_EQ(HeadTailArray[1], 4.5f);
  EXPECT_EQ(PanlawStore, 4.5f);
  EXPECT_EQ(monoOn, 1);
}

TEST_F(PrefsWindowTest, DitherAndTextFieldsLeaveTheStatus) {
  ReportStatus("kept");
  DitherBits = 7;
  dither->value(5);
  dither->do_callback();
  EXPECT_EQ(DitherBits, 5);

  struct {
    Fl_Input* field;
    const char* text;
    char* setting;
  } fields[] = {
      {PathDisplay, "/opt/sonbus dir/", Path},
      {LaunchDisplay, "aplay -q", LaunchCommand},
      {WavDirDisplay, "/audio", WavDirName},
      {MixDirDisplay, "/mixes", MixDirName},
  };
  for (auto& f : fields) {
    std::strcpy(f.setting, "/before");
    f.field->value(f.text);
    f.field->do_callback();
    EXPECT_STREQ(f.setting, f.text);
  }
  EXPECT_EQ(StatusLine(), "kept");

  const std::string long_text(300, 'd');
  PathDisplay->value(long_text.c_str());
  PathDisplay->do_callback();
  EXPECT_EQ(std::string(Path), long_text.substr(0, 255));
}

TEST_F(PrefsWindowTest, UpdatePreferencesLoadsEveryControl) {
  PreviewOn = 1;
  PreviewArray[3] = 20;
  XoutArray[2] = 500;
  HeadTailArray[0] = 1.5f;
  std::strcpy(Path, "/engine");
  std::strcpy(LaunchCommand, "play");
  monoOn = 1;
  PanlawStore = 4.5f;
  DitherBits = 3;
  OutbitsStore = 16;
  UpdatePreferences();
  EXPECT_EQ(PreOn->value(), 1);
  EXPECT_EQ(PreOff->value(), 0);
  EXPECT_EQ(Preview_Length->value(), 20);
  EXPECT_EQ(Xout_Msec->value(), 500);
  EXPECT_EQ(head->value(), 1.5);
  EXPECT_STREQ(PathDisplay->value(), "/engine");
  EXPECT_STREQ(LaunchDisplay->value(), "play");
  EXPECT_EQ(monobutton->value(), 1);
  EXPECT_EQ(panlaw->value(), 4.5);
  EXPECT_EQ(dither->value(), 3);
  EXPECT_EQ(outbits16button->value(), 1);
  EXPECT_EQ(outbits24button->value(), 0);

  // A word length other than 16 or 24 leaves both buttons as they were.
  OutbitsStore = 20;
  UpdatePreferences();
  EXPECT_EQ(outbits16button->value(), 1);
  EXPECT_EQ(outbits24button->value(), 0);
  EXPECT_EQ(OutbitsStore, 20);
}

TEST_F(PrefsWindowTest, ColourGoesToAllSevenWindowsClamped) {
  const struct {
    double spinner;
    int expected;
  } cases[] = {{0, 0}, {255, 255}, {300, 255}, {-4, 0}, {12.7, 12}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.spinner);
    bgcolor->value(c.spinner);
    bgcolor->do_callback();
    EXPECT_EQ(color, c.expected);
    for (Fl_Double_Window* const* w : kWindows)
      EXPECT_EQ((*w)->color(), static_cast<Fl_Color>(c.expected));
  }
}

// Captions on the background keep their colour where it reads, and turn
// black or white where it would vanish; every colour of the map is checked.
TEST_F(PrefsWindowTest, CaptionsReadOnEveryBackground) {
  const Fl_Color own = panlaw->labelcolor();
  for (int c = 0; c <= 255; ++c) {
    bgcolor->value(c);
    bgcolor->do_callback();
    for (Fl_Widget* caption : {static_cast<Fl_Widget*>(panlaw), static_cast<Fl_Widget*>(Bank),
                               static_cast<Fl_Widget*>(monobutton)}) {
      EXPECT_GE(ContrastRatio(caption->labelcolor(), static_cast<Fl_Color>(c)), 3.0)
          << "colour " << c;
    }
  }
  bgcolor->value(97);
  bgcolor->do_callback();
  EXPECT_EQ(panlaw->labelcolor(), own) << "the start colour keeps the own caption colour";
  EXPECT_EQ(CaptionColorOn(FL_WHITE, 175), FL_BLACK);
}

TEST_F(PrefsWindowTest, ChosenDirectoryGoesToTheFieldItsButtonNamed) {
  std::strcpy(Path, "/engine");
  SetChosenDirectory(2, dir_);
  EXPECT_EQ(std::string(WavDirName), dir_);
  EXPECT_STREQ(WavDirDisplay->value(), dir_.c_str());
  EXPECT_STREQ(Path, "/engine");
  EXPECT_STREQ(MixDirName, "");

  SetChosenDirectory(3, dir_);
  EXPECT_EQ(std::string(MixDirName), dir_);
  EXPECT_STREQ(MixDirDisplay->value(), dir_.c_str());

  // Another number names no directory field.
  std::strcpy(MixDirName, "");
  SetChosenDirectory(7, dir_);
  EXPECT_STREQ(MixDirName, "");
  EXPECT_STREQ(Path, "/engine");
}

}  // namespace

namespace {

// The Delivery group: below every control of the render settings, its
// presets setting the target and ceiling, a typed value being a free one.
TEST_F(PrefsWindowTest, DeliveryGroupStandsBelowAndStoresItsSettings) {
  for (int i = 0; i < PrefsWindow->children(); ++i) {
    Fl_Widget* w = PrefsWindow->child(i);
    if (w->as_group() && w->label() && std::strcmp(w->label(), "Delivery") == 0) {
      EXPECT_GE(w->y(), 375);
    } else {
      EXPECT_LE(w->y() + w->h(), 375) << (w->label() ? w->label() : "?");
    }
  }
  EXPECT_EQ(LoudnessPresetChoice->size() - 1, NUM_LOUDNESS_PRESETS);
  const struct {
    int preset;
    int on;
    float lufs, ceiling;
  } picks[] = {{1, 1, -14, -1}, {5, 1, -24, -2}, {4, 1, -23, -1}, {2, 1, -16, -1},
               {3, 1, -19, -1}, {6, 1, -19, -1}, {0, 0, -19, -1}};
  for (const auto& p : picks) {
    SCOPED_TRACE(kLoudnessPresets[p.preset].label);
    ReportStatus("report");
    LoudnessPresetChoice->value(p.preset);
    LoudnessPresetChoice->do_callback();
    EXPECT_EQ(LoudnessOn, p.on);
    EXPECT_EQ(LoudnessTarget, p.lufs);
    EXPECT_EQ(TruePeakCeiling, p.ceiling);
    EXPECT_EQ(LoudnessField->value(), p.lufs);
    EXPECT_EQ(StatusLine(), "");
  }
  // a typed ceiling: the target is on, as a free value; typed back to a
  // preset's figures, the preset shows
  CeilingField->value(-1.5);
  CeilingField->do_callback();
  EXPECT_EQ(LoudnessOn, 1);
  EXPECT_EQ(TruePeakCeiling, -1.5f);
  EXPECT_EQ(LoudnessPresetChoice->value(), LOUDNESS_FREE);
  CeilingField->value(-1);
  CeilingField->do_callback();
  EXPECT_EQ(LoudnessPresetChoice->value(), 3);
  stemsbutton->value(1);
  stemsbutton->do_callback();
  OutputFormatChoice->value(FORMAT_FLAC);
  OutputFormatChoice->do_callback();
  EXPECT_EQ(StemsOn, 1);
  EXPECT_EQ(OutputFormat, FORMAT_FLAC);
  // and loaded back from the settings
  ClearInternalArrays();
  LoudnessOn = 1;
  LoudnessTarget = -24;
  TruePeakCeiling = -2;
  UpdatePreferences();
  EXPECT_EQ(LoudnessPresetChoice->value(), 5);
  EXPECT_EQ(stemsbutton->value(), 0);
  EXPECT_EQ(OutputFormatChoice->value(), FORMAT_WAV);
  EXPECT_EQ(CeilingField->value(), -2);
}

// "dual-mono loudness": its own row inside the group's frame, clear of every
// other control; a click stores the setting and clears the status line, and
// the setting shows when the window is loaded again.
TEST_F(PrefsWindowTest, DualMonoToggleStoresTheMeteringOfAMonoMix) {
  Fl_Group* group = dualmonobutton->parent();
  ASSERT_NE(group, nullptr);
  ASSERT_STREQ(group->label(), "Delivery");
  EXPECT_STREQ(dualmonobutton->label(), "dual-mono loudness");
  EXPECT_LE(dualmonobutton->y() + dualmonobutton->h(), group->y() + group->h());
  EXPECT_LE(group->y() + group->h(), PrefsWindow->h());
  for (int i = 0; i < group->children(); ++i) {
    const Fl_Widget* w = group->child(i);
    if (w == dualmonobutton || w->box() == FL_ENGRAVED_FRAME) continue;
    const bool apart = w->y() + w->h() <= dualmonobutton->y() ||
                       dualmonobutton->y() + dualmonobutton->h() <= w->y() ||
                       w->x() + w->w() <= dualmonobutton->x() ||
                       dualmonobutton->x() + dualmonobutton->w() <= w->x();
    EXPECT_TRUE(apart) << (w->label() ? w->label() : "?");
  }
  for (int on : {1, 0}) {
    ReportStatus("report");
    dualmonobutton->value(on);
    dualmonobutton->do_callback();
    EXPECT_EQ(DualMonoOn, on);
    EXPECT_EQ(StatusLine(), "");
  }
  DualMonoOn = 1;
  UpdatePreferences();
  EXPECT_EQ(dualmonobutton->value(), 1);
  ClearInternalArrays();
  UpdatePreferences();
  EXPECT_EQ(dualmonobutton->value(), 0);
}

// "Format" and "Rate": inside the group's frame and clear of every other
// control; each pick stores its setting and clears the status line; a
// rate that none of the items names (from prefs.txt or the engine's
// --rate) shows as an item of its own, which a pick keeps.
TEST_F(PrefsWindowTest, FormatAndRateMenusStoreTheirSettings) {
  Fl_Group* group = MixRateChoice->parent();
  ASSERT_EQ(group, OutputFormatChoice->parent());
  for (const Fl_Widget* menu :
       {static_cast<Fl_Widget*>(OutputFormatChoice), static_cast<Fl_Widget*>(MixRateChoice),
        static_cast<Fl_Widget*>(cuesheetbutton)}) {
    EXPECT_LE(menu->y() + menu->h(), group->y() + group->h());
    for (int i = 0; i < group->children(); ++i) {
      const Fl_Widget* w = group->child(i);
      if (w == menu || w->box() == FL_ENGRAVED_FRAME) continue;
      const bool apart = w->y() + w->h() <= menu->y() || menu->y() + menu->h() <= w->y() ||
                         w->x() + w->w() <= menu->x() || menu->x() + menu->w() <= w->x();
      EXPECT_TRUE(apart) << menu->label() << " and " << (w->label() ? w->label() : "?");
    }
  }
  // the bit rate mode is MP3's: another format keeps it
  const struct {
    int item, format, vbr;
  } formats[] = {{2, FORMAT_FLOAT, 0}, {4, FORMAT_MP3, 1},  {5, FORMAT_OPUS, 1},
                 {3, FORMAT_MP3, 0},   {1, FORMAT_FLAC, 0}, {0, FORMAT_WAV, 0}};
  for (const auto& f : formats) {
    ReportStatus("report");
    OutputFormatChoice->value(f.item);
    OutputFormatChoice->do_callback();
    EXPECT_EQ(OutputFormat, f.format);
    EXPECT_EQ(Mp3Vbr, f.vbr);
    EXPECT_EQ(StatusLine(), "");
  }
  OutputFormat = FORMAT_MP3;
  Mp3Vbr = 1;
  UpdatePreferences();
  EXPECT_STREQ(OutputFormatChoice->text(), "MP3 VBR");
  Mp3Vbr = 0;
  UpdatePreferences();
  EXPECT_STREQ(OutputFormatChoice->text(), "MP3 320 kbit/s");
  const struct {
    int item, rate;
  } rates[] = {{2, 48000}, {4, 96000}, {1, 44100}, {3, 88200}, {0, 0}};
  for (const auto& r : rates) {
    ReportStatus("report");
    MixRateChoice->value(r.item);
    MixRateChoice->do_callback();
    EXPECT_EQ(MixRate, r.rate);
    EXPECT_EQ(StatusLine(), "");
  }
  for (int rate : {32000, 22050}) {
    MixRate = rate;
    UpdatePreferences();
    EXPECT_EQ(MixRateChoice->size() - 1, 6);  // one item for the other rate, not one each
    EXPECT_EQ(MixRateChoice->text(), std::to_string(rate) + " Hz");
    MixRateChoice->do_callback();
    EXPECT_EQ(MixRate, rate);
  }
  for (int on : {1, 0}) {
    ReportStatus("report");
    cuesheetbutton->value(on);
    cuesheetbutton->do_callback();
    EXPECT_EQ(CueSheetOn, on);
    EXPECT_EQ(StatusLine(), "");
  }
  CueSheetOn = 1;
  UpdatePreferences();
  EXPECT_EQ(cuesheetbutton->value(), 1);
  MixRate = 48000;
  OutputFormat = FORMAT_FLOAT;
  UpdatePreferences();
  EXPECT_STREQ(MixRateChoice->text(), "48000 Hz");
  EXPECT_STREQ(OutputFormatChoice->text(), "32-bit float WAV");
  ClearInternalArrays();
  UpdatePreferences();
  EXPECT_STREQ(MixRateChoice->text(), "as the tracks");
  EXPECT_STREQ(OutputFormatChoice->text(), "WAV");
  EXPECT_EQ(cuesheetbutton->value(), 0);
}

// The delivery switches beyond dual mono, and noise-shaped dither: each in
// its place in its group (or the window),
// clear of every other control, caption included; a click stores the
// setting and clears the status line; loading shows it.
TEST_F(PrefsWindowTest, DeliverySwitchesStoreTheirSettings) {
  const struct {
    Fl_Round_Button* button;
    int* setting;
    const char* label;
  } toggles[] = {
      {gainonlybutton, &GainOnlyOn, "gain only (never limit)"},
      // beside "Dither", in the window itself
      {shapedbutton, &DitherShape, "shaped"},
  };
  for (const auto& t : toggles) {
    SCOPED_TRACE(t.label);
    EXPECT_STREQ(t.button->label(), t.label);
    Fl_Group* group = t.button->parent();
    ASSERT_NE(group, nullptr);
    // the caption reaches past the round button's box: about 6 pixels a
    // character at size 12 (measured without a display)
    const int lw = 6 * static_cast<int>(std::strlen(t.label));
    const int x0 = t.button->x(), x1 = t.button->x() + 20 + lw;
    const int y0 = t.button->y(), y1 = t.button->y() + t.button->h();
    EXPECT_LE(x1, group->x() + group->w());
    EXPECT_LE(y1, group->y() + group->h());
    for (int i = 0; i < group->children(); ++i) {
      const Fl_Widget* w = group->child(i);
      if (w == t.button || w->box() == FL_ENGRAVED_FRAME) continue;
      const bool apart =
          w->y() + w->h() <= y0 || y1 <= w->y() || w->x() + w->w() <= x0 || x1 <= w->x();
      EXPECT_TRUE(apart) << (w->label() ? w->label() : "?");
    }
    for (int on : {1, 0}) {
      ReportStatus("report");
      t.button->value(on);
      t.button->do_callback();
      EXPECT_EQ(*t.setting, on);
      EXPECT_EQ(StatusLine(), "");
    }
    *t.setting = 1;
    UpdatePreferences();
    EXPECT_EQ(t.button->value(), 1);
    ClearInternalArrays();
    UpdatePreferences();
    EXPECT_EQ(t.button->value(), 0);
  }
}

// The stems' menu beside "stems": inside the group, clear of every other
// control; each pick stores what the stems are and clears the status line;
// loading shows it, and a value from nowhere shows as the buses' stems.
TEST_F(PrefsWindowTest, StemSourceMenuStoresWhatTheStemsAre) {
  Fl_Group* group = StemSourceChoice->parent();
  ASSERT_EQ(group, stemsbutton->parent());
  const Fl_Widget* menu = StemSourceChoice;
  EXPECT_LE(menu->x() + menu->w(), group->x() + group->w());
  for (int i = 0; i < group->children(); ++i) {
    const Fl_Widget* w = group->child(i);
    if (w == menu || w->box() == FL_ENGRAVED_FRAME) continue;
    const bool apart = w->y() + w->h() <= menu->y() || menu->y() + menu->h() <= w->y() ||
                       w->x() + w->w() <= menu->x() || menu->x() + menu->w() <= w->x();
    EXPECT_TRUE(apart) << (w->label() ? w->label() : "?");
  }
  EXPECT_GE(menu->x(), stemsbutton->x() + 20 + 6 * 5) << "clear of the caption \"stems\"";
  for (int item : {STEMS_PRE_FADER, STEMS_POST_FADER, STEMS_OF_BUSES}) {
    ReportStatus("report");
    StemSourceChoice->value(item);
    StemSourceChoice->do_callback();
    EXPECT_EQ(StemSource, item);
    EXPECT_EQ(StatusLine(), "");
  }
  StemSource = STEMS_PRE_FADER;
  UpdatePreferences();
  EXPECT_STREQ(StemSourceChoice->text(), "channels, pre-fader");
  StemSource = 7;
  UpdatePreferences();
  EXPECT_STREQ(StemSourceChoice->text(), "of the buses");
}

// The preset shown is the one whose figures prefs.txt would write: a typed
// target of -14.05 is written "-14.1" and mixed so, yet the choice showed
// "Streaming: -14 LUFS" (its tenths were rounded half to even in floats);
// -23.05, a float just above it, is written "-23.0", the EBU figure.
TEST_F(PrefsWindowTest, PresetShownIsTheOneTheFileWrites) {
  const struct {
    double lufs, ceiling;
    int shown;
  } typed[] = {
      {-14.05, -1, LOUDNESS_FREE},
      {-13.95, -1, LOUDNESS_FREE},
      {-14.04, -1, 1},
      {-16, -1.05, 2},
      {-23.05, -1, 4},
      {-24, -2.04, 5},
      {-19.04, -1, 3},
  };
  for (const auto& t : typed) {
    SCOPED_TRACE(t.lufs);
    LoudnessField->value(t.lufs);
    CeilingField->value(t.ceiling);
    LoudnessField->do_callback();
    EXPECT_EQ(LoudnessPresetChoice->value(), t.shown);
  }
}

}  // namespace
