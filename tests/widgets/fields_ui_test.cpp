// Number and text fields of every window: values shown as stored, spinner
// steps that stop at the ends, commits on Enter or leaving the field only,
// and which Ctrl keys a field keeps for itself.
#include <FL/Fl.H>
#include <FL/Fl_Input.H>
#include <FL/Fl_Spinner.H>
#include <FL/Fl_Value_Input.H>
#include <FL/Fl_Value_Slider.H>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "app/control_ui.h"
#include "effects/effects_ui.h"
#include "faders/faders_test_support.h"
#include "faders/faders_ui.h"
#include "model/model.h"
#include "settings/settings_ui.h"
#include "support/test_support.h"

namespace {

TEST(ShownNumbers, ShowTheStoredFloatWithinTheFileFormat) {
  struct Case {
    float value;
    int least, most;
    const char* shown;
  };
  const Case cases[] = {
      {150.4f, 0, 1, "150.4"},  // hp slider, step 1
      {100.5f, 0, 1, "100.5"},  // release, step 1
      {2.5f, 0, 1, "2.5"},      // tap count
      {150.0f, 0, 1, "150"},
      {-3.25f, 1, 2, "-3.25"},  // level, step 0.1
      {-3.0f, 1, 2, "-3.0"},
      {0.0f, 1, 2, "0.0"},
      {-2.8f, 1, 2, "-2.8"},
      {1.0f / 3, 0, 3, "0.333"},  // more decimals than the file writes: cut
      {40.0f, 0, 0, "40"},
      {40.4f, 0, 0, "40"},  // pan: written as a whole number
      {12345678.0f, 0, 3, "12345678"},
  };
  for (const Case& c : cases) EXPECT_EQ(ShownNumber(c.value, c.least, c.most), c.shown) << c.shown;
  EXPECT_EQ(StepDecimals(0.1), 1);
  EXPECT_EQ(StepDecimals(0.01), 2);
  EXPECT_EQ(StepDecimals(0.001), 3);
  EXPECT_EQ(StepDecimals(1), 0);
  EXPECT_EQ(StepDecimals(10), 0);
  EXPECT_EQ(StepDecimals(0), 0);
}

TEST(SpinnerSteps, StopAtTheEndsAndLandOnTheGrid) {
  struct Case {
    double value;
    int direction;
    double expected;
  };
  // The level spinner: -144..12, step 0.1.
  const Case cases[] = {
      {12, 1, 12},
      {-144, -1, -144},
      {11.9, 1, 12},
      {-143.9, -1, -144},
      {20, 1, 20},   // loaded above the range: stays on an up click
      {20, -1, 12},  // and steps into the range on a down click
      {-200, -1, -200},
      {-200, 1, -144},
      {0.05, 1, 0.1},
      {0.05, -1, 0},
      {-0.1, 1, 0},
      {0.1, -1, 0},
      {-2.7, -1, -2.8},
      {NAN, 1, -144},
      // 0.3 / 0.1 is a hair under 3: still on the grid point 3
      {0.3, 1, 0.4},
      {-0.3, -1, -0.4},
  };
  for (const Case& c : cases) {
    const double got = StepOnGrid(c.value, 0.1, c.direction, -144, 12);
    EXPECT_EQ(got, c.expected) << c.value << " " << c.direction;
    EXPECT_FALSE(got == 0 && std::signbit(got)) << c.value;
  }
  // Three steps down and three up from 0 come back to exactly 0.
  double v = 0;
  for (int i = 0; i < 3; ++i) v = StepOnGrid(v, 0.1, -1, -144, 12);
  for (int i = 0; i < 3; ++i) v = StepOnGrid(v, 0.1, 1, -144, 12);
  EXPECT_EQ(v, 0.0);
  EXPECT_FALSE(std::signbit(v));
  // Whole-number spinners.
  EXPECT_EQ(StepOnGrid(512, 1, 1, 1, 512), 512);
  EXPECT_EQ(StepOnGrid(1, 1, -1, 1, 512), 1);
  EXPECT_EQ(StepOnGrid(5, 1, 1, 1, 512), 6);
}

TEST(FieldKeys, OnlyEditingKeysStayInTheField) {
  struct Case {
    int key;
    bool ctrl, shift, read_only, uncommitted;
    FieldKey route;
  };
  const FieldKey F = FieldKey::Field, P = FieldKey::Program;
  const Case cases[] = {
      {'m', true, false, false, false, P},  // Mix (the toolkit would insert ^M)
      {'i', true, false, false, false, P},     {'j', true, false, false, true, P},
      {'l', true, false, false, true, P},      {'s', true, false, false, true, P},
      {'q', true, false, false, true, P},      {'f', true, true, false, true, P},
      {'t', true, false, false, true, P},      {'t', true, true, false, true, P},
      {'a', true, false, false, false, F},     {'c', true, false, true, false, F},
      {'x', true, false, false, false, F},     {'v', true, false, false, false, F},
      {'v', true, false, true, false, P},   // an output field does not paste: Show VCAs
      {'v', true, true, false, false, P},   // Hide VCAs
      {'z', true, false, false, true, F},   // undoes the field's own typing
      {'z', true, false, false, false, P},  // nothing typed: the program's undo
      {'z', true, true, false, true, F},       {'z', true, true, false, false, P},
      {'y', true, false, false, true, F},      {'y', true, false, false, false, P},
      {'5', false, false, false, false, F},    {'m', false, false, false, false, F},
      {FL_Left, true, false, false, false, F}, {FL_Enter, false, false, false, true, F},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ClassifyFieldKey(c.key, c.ctrl, c.shift, c.read_only, c.uncommitted), c.route)
        << c.key << (c.ctrl ? " ctrl" : "") << (c.shift ? " shift" : "");
}

TEST(TextFields, ControlCharactersBecomeBlanks) {
  char text[] = "kick\t.wav\r\n\x7f!";
  BlankControlCharacters(text, sizeof text - 1);
  EXPECT_STREQ(text, "kick .wav   !");
}

// Key events delivered to a field the way the toolkit delivers typing.
void SendKey(Fl_Widget* field, int key, const char* text) {
  Fl::e_keysym = key;
  Fl::e_state = 0;
  Fl::e_text = const_cast<char*>(text);
  Fl::e_length = static_cast<int>(std::string(text).size());
  field->handle(FL_KEYBOARD);
}

// Types text key by key into the text part of a number field, over its
// whole old text.
void TypeKeys(Fl_Input* input, const std::string& keys) {
  input->position(input->size(), 0);
  for (char ch : keys) {
    const char text[2] = {ch, '\0'};
    SendKey(input, static_cast<unsigned char>(ch), text);
  }
}

Fl_Input* TextOf(Fl_Value_Input* field) { return &field->input; }
Fl_Input* TextOf(Fl_Spinner* spinner) { return static_cast<Fl_Input*>(spinner->child(0)); }

using TypedFields = ProjectTest;

TEST_F(TypedFields, NothingIsStoredUntilTheValueIsCommitted) {
  Pan[5] = 40;
  Ramp[TimelineCell(5, 0)] = 2;
  Volume[TimelineCell(5, 0)] = -6;
  SelectIndexAndBank(1, 1);
  EXPECT_STREQ(TextOf(PanField(5))->value(), "40");

  // "150" into the pan: no partial value is stored on the way; Enter
  // refuses the whole value and the field shows the kept one at once.
  TypeKeys(TextOf(PanField(5)), "150");
  EXPECT_EQ(Pan[5], 40);
  SendKey(TextOf(PanField(5)), FL_Enter, "\r");
  EXPECT_EQ(Pan[5], 40);
  EXPECT_STREQ(TextOf(PanField(5))->value(), "40");
  EXPECT_EQ(StatusLine(), "Pan must be between -100 and 100: kept 40");

  // "-3" into the ramp: the "-" alone is not a ramp of 0; leaving the
  // field commits, and -3 is refused.
  TypeKeys(TextOf(RampField(5)), "-3");
  EXPECT_EQ(Ramp[TimelineCell(5, 0)], 2);
  TextOf(RampField(5))->handle(FL_UNFOCUS);
  EXPECT_EQ(Ramp[TimelineCell(5, 0)], 2);
  EXPECT_STREQ(TextOf(RampField(5))->value(), "2");
  EXPECT_EQ(StatusLine(), "Ramp must be 0 or more: kept 2");

  // A valid pan typed whole is stored on Enter, and the report says where.
  TypeKeys(TextOf(PanField(5)), "-35");
  EXPECT_EQ(Pan[5], 40);
  SendKey(TextOf(PanField(5)), FL_Enter, "\r");
  EXPECT_EQ(Pan[5], -35);
  EXPECT_EQ(StatusLine(), "Pan of channel 5 for the whole mix: -35 (no pan points)");

  // The level spinner's text is stored on Enter, not per key.
  TypeKeys(TextOf(Vol(5)), "-12.25");
  EXPECT_EQ(Volume[TimelineCell(5, 0)], -6);
  SendKey(TextOf(Vol(5)), FL_Enter, "\r");
  EXPECT_EQ(Volume[TimelineCell(5, 0)], -12.25f);

  // Preferences and time fields commit the same way.
  TypeKeys(TextOf(head), "2.5");
  EXPECT_EQ(HeadTailArray[0], 0);
  SendKey(TextOf(head), FL_Enter, "\r");
  EXPECT_EQ(HeadTailArray[0], 2.5f);
  TypeKeys(TextOf(GuiSec), "-1");
  EXPECT_EQ(IndexSec[0], 0);
  TextOf(GuiSec)->handle(FL_UNFOCUS);
  EXPECT_EQ(IndexSec[0], -1);
}

TEST(TypedNumbers, DecimalOnlyWithinTheRule) {
  const double kAny = INFINITY;
  const TypedRule level = {"Level", -144, 12, false, " dB"};
  const TypedRule minutes = {"Minutes", -kAny, kAny, true, ""};
  const TypedRule ramp = {"Ramp", 0, kAny, false, ""};
  struct Case {
    const char* text;
    const TypedRule* rule;
    const char* refusal;  // "" when accepted
    double value;
  };
  const Case cases[] = {
      {"010", nullptr, "", 10},  // decimal, not octal
      {" -2.5 ", nullptr, "", -2.5},
      {"+.5", nullptr, "", 0.5},
      {"1e2", nullptr, "", 100},
      {"-0", nullptr, "", 0},
      {"0x20", nullptr, "The value must be a decimal number", 0},
      {"1,5", nullptr, "", 1.5},  // a decimal comma is the point
      {"-2,5", &level, "", -2.5},
      {",5", nullptr, "", 0.5},
      {"2,5,1", &level, "Level must be a decimal number", 0},
      {"2.5,1", nullptr, "The value must be a decimal number", 0},
      {"1,000.5", nullptr, "The value must be a decimal number", 0},
      {",", &level, "Level must be a decimal number", 0},
      {"inf", nullptr, "The value must be a decimal number", 0},
      {"nan", nullptr, "The value must be a decimal number", 0},
      {"1e999", nullptr, "The value must be a decimal number", 0},
      {"1e", nullptr, "The value must be a decimal number", 0},
      {"2.5E+", nullptr, "The value must be a decimal number", 0},
      {"", &level, "Level must be a decimal number", 0},
      {"-", &level, "Level must be a decimal number", 0},
      {"12abc", &level, "Level must be a decimal number", 0},
      {"20", &level, "Level must be between -144 and 12 dB", 0},
      {"-144.5", &level, "Level must be between -144 and 12 dB", 0},
      {"12", &level, "", 12},
      {"0.5", &minutes, "Minutes must be a whole number", 0},
      {"-3", &minutes, "", -3},
      {"-0.001", &ramp, "Ramp must be 0 or more", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    double v = -99;
    EXPECT_EQ(TypedRefusal(c.text, c.rule, v), c.refusal);
    if (c.refusal[0] == '\0') {
      EXPECT_EQ(v, c.value);
      EXPECT_EQ(std::signbit(v), std::signbit(c.value)) << "\"-0\" is 0";
    } else {
      EXPECT_EQ(v, -99) << "a refused text sets no value";
    }
  }
}

// Every field with a rule, typed key by key and committed with Enter: a
// refused value is not stored, the field shows the kept value again and the
// status line gives the reason.
TEST_F(TypedFields, RefusedValuesKeepTheProjectAndSayWhy) {
  struct Case {
    const char* name;
    Fl_Input* (*field)();
    const char* keys;
    const char* status;
    std::function<bool()> kept;
  };
  const Case cases[] = {
      {"level above 12", [] { return TextOf(Vol(1)); }, "20",
       "Level must be between -144 and 12 dB: kept 0.0",
       [] { return Volume[TimelineCell(1, 0)] == 0; }},
      {"octal-looking pan", [] { return TextOf(PanField(1)); }, "010",
       "Pan of channel 1 for the whole mix: 10 (no pan points)", [] { return Pan[1] == 10; }},
      {"hexadecimal pan", [] { return TextOf(PanField(1)); }, "0x20",
       "Pan must be a decimal number: kept 0", [] { return Pan[1] == 0; }},
      {"fraction of a pan", [] { return TextOf(PanField(1)); }, "12.6",
       "Pan must be a whole number: kept 0", [] { return Pan[1] == 0; }},
      {"fraction of a minute", [] { return TextOf(GuiMin); }, "0.5",
       "Minutes must be a whole number: kept 0", [] { return IndexMin[0] == 0; }},
      {"fraction of a millisecond", [] { return TextOf(GuiMsec); }, "2.5",
       "Milliseconds must be a whole number: kept 0", [] { return IndexMsec[0] == 0; }},
      {"pan law 7", [] { return TextOf(panlaw); }, "7",
       "Pan law must be between 0 and 6 dB: kept 3.0", [] { return PanlawStore == 3; }},
      {"negative head", [] { return TextOf(head); }, "-1",
       "Head must be between 0 and 9999 s: kept 0.000", [] { return HeadTailArray[0] == 0; }},
      {"negative tail", [] { return TextOf(tail); }, "-0.5",
       "Tail must be between 0 and 9999 s: kept 0.000", [] { return HeadTailArray[1] == 0; }},
      {"negative preview length", [] { return TextOf(Preview_Length); }, "-1",
       "Length must be between 0 and 9999 s: kept 0.0", [] { return PreviewArray[3] == 0; }},
      {"fraction of a start millisecond", [] { return TextOf(Preview_Msec); }, "2.5",
       "Start milliseconds must be a whole number: kept 0", [] { return PreviewArray[2] == 0; }},
      {"dither 9", [] { return TextOf(dither); }, "9",
       "Dither must be between 0 and 8 bits: kept 1", [] { return DitherBits == 1; }},
      {"bank 14", [] { return TextOf(Bank); }, "14", "Bank must be between 1 and 13: kept 1",
       [] { return Bank->value() == 1; }},
      {"time index 0", [] { return TextOf(TimeIndex); }, "0",
       "Time index must be between 1 and 512: kept 1", [] { return TimeIndex->value() == 1; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ClearInternalArrays();
    SelectIndexAndBank(1, 1);
    UpdateGUI();
    ReportStatus("before");
    Fl_Input* in = c.field();
    in->value("");
    TypeKeys(in, c.keys);
    SendKey(in, FL_Enter, "\r");
    EXPECT_EQ(StatusLine(), c.status);
    EXPECT_TRUE(c.kept());
    if (c.status[0] != '\0') {
      EXPECT_STRNE(in->value(), c.keys) << "the field shows the kept value again";
    }
  }
}

TEST_F(TypedFields, LevelSpinnerStopsAtItsEnds) {
  Fl_Widget* up = Vol(3)->child(1);
  Fl_Widget* down = Vol(3)->child(2);
  Volume[TimelineCell(3, 0)] = 12;
  SelectIndexAndBank(1, 1);
  up->do_callback();
  EXPECT_EQ(Vol(3)->value(), 12);
  EXPECT_EQ(Volume[TimelineCell(3, 0)], 12);
  down->do_callback();
  EXPECT_EQ(Volume[TimelineCell(3, 0)], 11.9f);

  Volume[TimelineCell(3, 0)] = -144;
  StageVolWerkUpdate();
  down->do_callback();
  EXPECT_EQ(Volume[TimelineCell(3, 0)], -144);

  // A level loaded above the range stays on an up click and steps into the
  // range on a down click.
  Volume[TimelineCell(3, 0)] = 20;
  StageVolWerkUpdate();
  up->do_callback();
  EXPECT_EQ(Volume[TimelineCell(3, 0)], 20);
  down->do_callback();
  EXPECT_EQ(Volume[TimelineCell(3, 0)], 12);

  // Three clicks down and three up from 0 dB leave a plain 0.
  Volume[TimelineCell(3, 0)] = 0;
  StageVolWerkUpdate();
  for (int i = 0; i < 3; ++i) down->do_callback();
  for (int i = 0; i < 3; ++i) up->do_callback();
  EXPECT_EQ(Volume[TimelineCell(3, 0)], 0);
  EXPECT_FALSE(std::signbit(Volume[TimelineCell(3, 0)]));
  EXPECT_STREQ(TextOf(Vol(3))->value(), "0.0");

  // Integer spinners stop too: the time index at 512, the bank at 1.
  TimeIndex->value(512);
  TimeIndex->child(1)->do_callback();
  EXPECT_EQ(TimeIndex->value(), 512);
  Bank->value(1);
  Bank->child(2)->do_callback();
  EXPECT_EQ(Bank->value(), 1);
}

TEST_F(TypedFields, ValuesAreShownAsStored) {
  Volume[TimelineCell(2, 0)] = -3.25f;
  Volume[TimelineCell(3, 0)] = -3;
  Offset[TimelineCell(2, 0)] = 0.125f;
  SelectIndexAndBank(1, 1);
  EXPECT_STREQ(TextOf(Vol(2))->value(), "-3.25");
  EXPECT_STREQ(TextOf(Vol(3))->value(), "-3.0");
  EXPECT_STREQ(TextOf(Ofs(2))->value(), "0.125");

  char shown[128];
  Php[CNL][1] = 150.4f;
  Pcomp[CNL][3] = 100.5f;
  Ptrtn[2] = 2.5f;
  UpdateGUI();
  hpass1->format(shown);
  EXPECT_STREQ(shown, "150.4");
  comp3->format(shown);
  EXPECT_STREQ(shown, "100.5");
  trev_taps->format(shown);
  EXPECT_STREQ(shown, "2.5");
  rev_rtn->format(shown);
  EXPECT_STREQ(shown, "0.0");

  // Every number field of the Preferences window, each with a value of its
  // own: at least its step's decimals, at most those its file line writes.
  const struct {
    Fl_Value_Input* const* field;
    float* cell;
    float value;
    const char* shown;
  } prefs[] = {
      {&Preview_Min, &PreviewArray[0], 1.125f, "1.125"},  // step 0.1, three decimals
      {&Preview_Sec, &PreviewArray[1], 2.5f, "2.50"},     // step 0.01
      {&Preview_Msec, &PreviewArray[2], 3.25f, "3"},      // written as a whole number
      {&Preview_Length, &PreviewArray[3], 4.375f, "4.375"},
      {&Xin_Min, &XinArray[0], 1.25f, "1.25"},
      {&Xin_Sec, &XinArray[1], 5.375f, "5.375"},
      {&Xin_Msec, &XinArray[2], 6.5f, "6.5"},
      {&Xout_Min, &XoutArray[0], 7.75f, "7.75"},
      {&Xout_Sec, &XoutArray[1], 8.125f, "8.125"},
      {&Xout_Msec, &XoutArray[2], 9.25f, "9.25"},
      {&head, &HeadTailArray[0], 1.25f, "1.250"},  // step 0.001
      {&tail, &HeadTailArray[1], 2.5f, "2.500"},
      {&panlaw, &PanlawStore, 4.5f, "4.5"},  // written with one decimal
  };
  for (const auto& p : prefs) *p.cell = p.value;
  UpdatePreferences();
  for (const auto& p : prefs) {
    EXPECT_STREQ(TextOf(*p.field)->value(), p.shown) << p.value;
    EXPECT_EQ((*p.field)->value(), p.value) << p.shown;
  }
}

TEST_F(TypedFields, ARefusedValueKeepsTheStoredFraction) {
  Pan[5] = 40.4f;
  SelectIndexAndBank(1, 1);
  EXPECT_STREQ(TextOf(PanField(5))->value(), "40");
  TypeKeys(TextOf(PanField(5)), "150");
  SendKey(TextOf(PanField(5)), FL_Enter, "\r");
  EXPECT_EQ(Pan[5], 40.4f);
  EXPECT_EQ(static_cast<float>(PanField(5)->value()), 40.4f);
  EXPECT_STREQ(TextOf(PanField(5))->value(), "40");
  EXPECT_EQ(StatusLine(), "Pan must be between -100 and 100: kept 40");
}

TEST_F(TypedFields, PastedControlCharactersBecomeBlanks) {
  char pasted[] = "/opt/eng\r\n\tx";
  Fl::e_text = pasted;
  Fl::e_length = static_cast<int>(sizeof pasted - 1);
  PathDisplay->value("");
  PathDisplay->handle(FL_PASTE);
  // The toolkit drops trailing blanks of a one-line paste.
  EXPECT_STREQ(PathDisplay->value(), "/opt/eng   x");
}

}  // namespace
