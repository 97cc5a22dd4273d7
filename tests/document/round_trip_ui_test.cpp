// The screen, the files and the mix agree. Each row is an edit made through
// the windows' own controls (typed text goes through the fields' own
// reading), then Store All; the three files must hold the row's lines, the
// engine's reader must get the row's values, and a fresh program that
// recalls the files must show them and store the same bytes again.
#include <FL/Fl_Button.H>
#include <FL/Fl_Input.H>
#include <FL/Fl_Round_Button.H>
#include <FL/Fl_Spinner.H>
#include <FL/Fl_Value_Input.H>
#include <FL/Fl_Value_Output.H>
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "app/commands.h"
#include "app/control_ui.h"
#include "effects/effects_ui.h"
#include "faders/faders_test_support.h"
#include "faders/faders_ui.h"
#include "model/model.h"
#include "project/project.h"
#include "settings/settings_ui.h"
#include "support/test_support.h"

namespace {

// Typed into a number field or spinner and committed with Enter.
void TypeInto(Fl_Value_Input* field, const char* text) {
  // Setting the text does not run a callback in FLTK, so the callback is called by hand; it is
  // what makes the field parse, check and commit the text.
  field->input.value(text);
  field->input.do_callback();
}
void TypeInto(Fl_Spinner* spinner, const char* text) {
  // Relies on the text input being the first child of an Fl_Spinner. The cast is not checked, so
  // another child order would break it.
  auto* input = static_cast<Fl_Input*>(spinner->child(0));
  input->value(text);
  input->do_callback();
}

// The strings are searched as plain text. A newline or tab at their ends ties them to whole lines
// or fields, and a string with several lines also fixes their order and that nothing stands
// between them.
struct FileLines {
  const char* file;
  std::vector<std::string> present;  // each must stand in the file
  std::vector<std::string> absent;   // none may
};

struct RoundTripRow {
  // Also becomes the test's name, so two rows must still differ once signs and spaces are turned
  // into underscores.
  const char* name;
  std::function<void()> edit;    // through the windows
  const char* status;            // the status line right after the edit, or nullptr
  std::vector<FileLines> files;  // what Store All writes
  // Runs twice, after the engine's reading and after the recall, so it should only look at the
  // tables; a change made here would reach the second store.
  std::function<void()> values;  // the tables: as the engine reads them and after a recall
  // The windows stand at index 1 and bank 1 when this runs, so a row that edited elsewhere has to
  // go there again before it looks.
  std::function<void()> screen;  // the windows of a fresh program after Recall All
};

float Level(int slot, int index) { return Volume[TimelineCell(slot, index)]; }

const RoundTripRow kRows[] = {
    {"muting the last channel keeps it",
     [] {
       TypeText(Name(1), "a.wav");
       TypeText(Name(2), "b.wav");
       Toggle(Mute(2), true);
     },
     nullptr,
     {{"tracks.txt", {"1 a.wav +\n2 b.wav off\nend\n"}, {}}},
     [] {
       EXPECT_STREQ(NameBuffer[2], "b.wav");
       EXPECT_EQ(MuteArray[2], 1);
     },
     [] {
       EXPECT_STREQ(Name(2)->value(), "b.wav");
       EXPECT_EQ(Mute(2)->value(), 1);
     }},
    {"one-character cue name",
     [] {
       // The screen counts time indices from 1 and the tables from 0, so index 2 here is entry 1
       // in the checks.
       SelectIndexAndBank(2, 1);
       Toggle(IndexActive, true);
       TypeText(CueName, "A");
     },
     nullptr,
     {{"faders.txt", {"\ncue\tA\n"}, {}}},
     [] { EXPECT_STREQ(CueNameBuffer[1], "A"); },
     [] {
       SelectIndexAndBank(2, 1);
       EXPECT_STREQ(CueName->value(), "A");
     }},
    {"mix name of two characters",
     [] { TypeText(MixNameInput, "V1"); },
     nullptr,
     {{"faders.txt", {"V1\n"}, {"mixFilename"}}},
     [] { EXPECT_STREQ(MixName, "V1"); },
     [] { EXPECT_STREQ(MixNameInput->value(), "V1"); }},
    {"pan typed 010 is ten",
     [] { TypeInto(PanField(1), "010"); },
     "Pan of channel 1 for the whole mix: 10 (no pan points)",
     {{"faders.txt", {"\np\t1\t10\n"}, {}}},
     [] { EXPECT_EQ(Pan[1], 10); },
     [] { EXPECT_EQ(PanField(1)->value(), 10); }},
    {"pan typed 0x20 is refused",
     [] { TypeInto(PanField(1), "0x20"); },
     "Pan must be a decimal number: kept 0",
     {{"faders.txt", {}, {"\np\t1\t"}}},
     [] { EXPECT_EQ(Pan[1], 0); },
     [] { EXPECT_EQ(PanField(1)->value(), 0); }},
    {"level typed 20 is refused, 12 is stored",
     [] {
       // A level is written only where the channel has an automation point, so both are switched
       // on before the levels are typed.
       Toggle(Auto(1), true);
       Toggle(Auto(2), true);
       TypeInto(Vol(2), "12");
       // The refused value is typed last, because the status line is compared after the whole edit
       // and shows the latest message.
       TypeInto(Vol(1), "20");
     },
     "Level must be between -144 and 12 dB: kept 0.0",
     {{"faders.txt", {"\nv\t1\t0.00\nv\t2\t12.00\n"}, {"20.00"}}},
     [] {
       EXPECT_EQ(Level(1, 0), 0);
       EXPECT_EQ(Level(2, 0), 12);
     },
     [] {
       EXPECT_EQ(Vol(1)->value(), 0);
       EXPECT_EQ(Vol(2)->value(), 12);
     }},
    {"a fraction of a minute is refused",
     [] {
       SelectIndexAndBank(2, 1);
       Toggle(IndexActive, true);
       TypeInto(GuiMin, "1");
       // A valid 1 goes in first, so that "kept 1" proves the refusal leaves the previous value
       // and does not fall back to 0.
       TypeInto(GuiMin, "0.5");
     },
     "Minutes must be a whole number: kept 1",
     {{"faders.txt", {"\nt\t1\t0.000\t0\n"}, {}}},
     [] { EXPECT_EQ(IndexMin[1], 1); },
     [] {
       SelectIndexAndBank(2, 1);
       EXPECT_EQ(GuiMin->value(), 1);
     }},
    {"pan law 7 is refused",
     [] { TypeInto(panlaw, "7"); },
     "Pan law must be between 0 and 6 dB: kept 3.0",
     {{"prefs.txt", {"\npan\t3.0\n"}, {}}},
     [] { EXPECT_EQ(PanlawStore, 3.0f); },
     [] { EXPECT_EQ(panlaw->value(), 3.0); }},
    {"a negative head is refused, a positive one stored",
     [] {
       // The accepted tail proves that the prefs are stored at all, while the word head must be
       // missing from the file: a head of 0 gets no line.
       TypeInto(tail, "2.5");
       TypeInto(head, "-1");
     },
     "Head must be between 0 and 9999 s: kept 0.000",
     {{"prefs.txt", {"\ntail\t2.500\n"}, {"head"}}},
     [] {
       EXPECT_EQ(HeadTailArray[0], 0);
       EXPECT_EQ(HeadTailArray[1], 2.5f);
     },
     [] {
       EXPECT_EQ(head->value(), 0);
       EXPECT_EQ(tail->value(), 2.5);
     }},
    {"a negative tail or preview length is refused",
     [] {
       TypeInto(Preview_Length, "4");
       TypeInto(Preview_Length, "-1");
       // A zero tail cannot tell a kept value from a default, but the text "-0.5" is also searched
       // for in the stored file.
       TypeInto(tail, "-0.5");
     },
     "Tail must be between 0 and 9999 s: kept 0.000",
     {{"prefs.txt", {"\nlength\t4.000\n"}, {"-0.5", "-1"}}},
     [] {
       EXPECT_EQ(PreviewArray[3], 4);
       EXPECT_EQ(HeadTailArray[1], 0);
     },
     [] {
       EXPECT_EQ(Preview_Length->value(), 4);
       EXPECT_EQ(tail->value(), 0);
     }},
    {"a fraction of a millisecond is refused",
     [] {
       SelectIndexAndBank(2, 1);
       Toggle(IndexActive, true);
       TypeInto(GuiMsec, "7");
       TypeInto(GuiMsec, "2.5");
     },
     "Milliseconds must be a whole number: kept 7",
     {{"faders.txt", {"\nt\t0\t0.000\t7\n"}, {}}},
     [] { EXPECT_EQ(IndexMsec[1], 7); },
     [] {
       SelectIndexAndBank(2, 1);
       EXPECT_EQ(GuiMsec->value(), 7);
     }},
    {"a shape the mix does not take is refused",
     [] {
       Toggle(Auto(1), true);
       // 8 is the upper limit itself and must be taken. The shape line has no channel of its own
       // and is expected right after the level line it belongs to.
       TypeInto(ShapeField(1), "8");
       TypeInto(ShapeField(1), "20");
     },
     "Shape must be between 0.125 and 8: kept 8",
     {{"faders.txt", {"\nv\t1\t0.00\nshape\t8.000\n"}, {"20.000"}}},
     [] { EXPECT_EQ(Shape[TimelineCell(1, 0)], 8); },
     [] { EXPECT_EQ(ShapeField(1)->value(), 8); }},
    {"a name typed after a store on a placeholder is seen muted",
     [] {
       TypeText(Name(1), "a.wav");
       TypeText(Name(3), "c.wav");
       // Storing with channel 2 empty between two named ones changes the program as well as the
       // file, so the name typed next lands on a muted channel and has to be stored as off.
       SaveAll();  // channel 2 becomes "----", muted
       TypeText(Name(2), "b.wav");
     },
     nullptr,
     {{"tracks.txt", {"1 a.wav +\n2 b.wav off\n3 c.wav +\nend\n"}, {}}},
     [] {
       EXPECT_STREQ(NameBuffer[2], "b.wav");
       EXPECT_EQ(MuteArray[2], 1);
     },
     [] {
       EXPECT_STREQ(Name(2)->value(), "b.wav");
       EXPECT_EQ(Mute(2)->value(), 1);
     }},
    {"bank 13 edits channel 127",
     [] {
       // A bank shows ten channels, so strip 7 of bank 13 is channel 12 * 10 + 7 = 127.
       SelectIndexAndBank(1, 13);
       TypeText(Name(7), "last.wav");
       Toggle(Auto(7), true);
       TypeInto(Vol(7), "-6");
       TypeInto(PanField(7), "-40");
     },
     "Pan of channel 127 for the whole mix: -40 (no pan points)",
     {{"faders.txt", {"\np\t127\t-40\n", "\nv\t127\t-6.00\n"}, {}},
      {"tracks.txt", {"\n127 last.wav +\nend\n"}, {}}},
     [] {
       EXPECT_EQ(Level(127, 0), -6);
       EXPECT_EQ(ChanActive[TimelineCell(127, 0)], 1);
       EXPECT_EQ(Pan[127], -40);
       EXPECT_STREQ(NameBuffer[127], "last.wav");
     },
     [] {
       SelectIndexAndBank(1, 13);
       EXPECT_EQ(Vol(7)->value(), -6);
       EXPECT_EQ(PanField(7)->value(), -40);
       EXPECT_STREQ(Name(7)->value(), "last.wav");
       // The strip displays are counted from 0, unlike Name(7) and Vol(7), so entry 6 belongs to
       // the same strip.
       EXPECT_EQ((*dispStrip[6])->value(), 127);
     }},
    {"Effects window edits channel 127",
     [] {
       // The channel has to be chosen before the switch is touched, since the switch acts on the
       // channel the window shows.
       TypeInto(RegularNum, "127");
       Toggle(comp0, true);
     },
     nullptr,
     {{"faders.txt", {"\ncomp\t127\t"}, {}}},
     [] { EXPECT_EQ(Pcomp[127][0], 1.0f); },
     [] {
       TypeInto(RegularNum, "127");
       EXPECT_EQ(comp0->value(), 1);
     }},
    {"matrix page 26 routes channel 127",
     [] {
       // A page shows five channels, so the second one on page 26 is 25 * 5 + 2 = 127. As with the
       // fields, the callback must be run by hand after the value is set.
       SubBank->value(26);
       SubBank->do_callback();
       sub_button_B2->value(1);
       sub_button_B2->do_callback();
     },
     nullptr,
     {{"faders.txt", {"\nsub\t2\t127\n"}, {}}},
     [] {
       // Both subscripts count from 0: channel 127 is row 126 and submix 2 is column 1. Routing a
       // channel must also have switched the submix on.
       EXPECT_EQ(SubAsn[126][1], 1);
       EXPECT_EQ(SubOn[1], 1);
     },
     [] {
       SubBank->value(26);
       SubBank->do_callback();
       EXPECT_EQ(sub_button_B2->value(), 1);
     }},
};

// A program as it starts: the tables at their defaults, every window
// showing them, the spinners at their first values.
void FreshProgram() {
  // The windows and tables are global and outlive a row, which may have left bank 13 or matrix
  // page 26 showing. The tables are cleared first, so that the callbacks and the final update draw
  // the defaults.
  ClearInternalArrays();
  SelectIndexAndBank(1, 1);
  RegularNum->value(1);
  RegularNum->do_callback();
  SubBank->value(1);
  SubBank->do_callback();
  UpdateGUI();
}

std::string FileText(const char* name) { return ReadFileText(name); }

class RoundTrip : public ProjectTest, public ::testing::WithParamInterface<RoundTripRow> {};

TEST_P(RoundTrip, ScreenFilesAndEngineAgree) {
  const RoundTripRow& row = GetParam();
  FreshProgram();
  row.edit();
  if (row.status != nullptr) {
    EXPECT_EQ(StatusLine(), row.status);
  }
  SaveAll();
  // An ASSERT, because without a finished store the file checks below would say nothing about the
  // row.
  ASSERT_EQ(StatusLine(), "Save Complete");

  const char* const files[] = {"faders.txt", "tracks.txt", "prefs.txt"};
  std::string stored[3];
  // Kept until the end of the test, where the store after the recall must give the same bytes.
  for (int i = 0; i < 3; ++i) stored[i] = FileText(files[i]);
  for (const FileLines& f : row.files) {
    const std::string text = FileText(f.file);
    for (const std::string& line : f.present) {
      EXPECT_NE(text.find(line), std::string::npos) << f.file << " lacks " << line << "\n" << text;
    }
    for (const std::string& line : f.absent) {
      EXPECT_EQ(text.find(line), std::string::npos) << f.file << " holds " << line << "\n" << text;
    }
  }

  // What the engine gets from the files.
  std::string error;
  // Fills the same tables the windows edit, so the row's value checks can be used unchanged on
  // what the engine reads.
  ASSERT_TRUE(sonbus::LoadProject(error)) << error;
  {
    SCOPED_TRACE("the engine's reading");
    row.values();
  }

  // A fresh program recalls the files: the same values, on screen too.
  FreshProgram();
  RecallAll();
  {
    SCOPED_TRACE("recalled");
    row.values();
    row.screen();
  }

  // And stores the very same bytes again.
  SaveAll();
  for (int i = 0; i < 3; ++i) EXPECT_EQ(FileText(files[i]), stored[i]) << files[i];
}

INSTANTIATE_TEST_SUITE_P(Rows, RoundTrip, ::testing::ValuesIn(kRows), [](const auto& info) {
  std::string name;
  // GoogleTest allows only letters, digits and underscores here, so "pan law 7 is refused" becomes
  // pan_law_7_is_refused. The cast is needed because isalnum is undefined for negative char
  // values.
  for (const char* p = info.param.name; *p != '\0'; ++p)
    name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
  return name;
});

}  // namespace
