// The Submix Matrix and VCA Matrix windows: one builder, load and store
// shape serves both, told apart by a table of their widgets and tables.
#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Input.H>
#include <FL/Fl_Round_Button.H>
#include <FL/Fl_Spinner.H>
#include <FL/Fl_Value_Output.H>

#include "effects/effects.h"
#include "effects/effects_ui.h"
#include "model/model.h"
#include "widgets/widgets_ui.h"

// Builds the two routing windows and copies one page of five channels at a time between a 0/1
// routing table and a grid of round buttons. A Matrix record holds the addresses of one window's
// globals, so the same functions serve both windows. Turning the bank only loads a page, while
// clicking a button stores the page, recounts the in-use flags and loads the page again. The
// widget globals are null until BuildMatrix fills them, so both windows must be built before a
// load or store runs, including the loads made by UpdateNames and StoreNames.
Fl_Spinner *SubBank, *VcaBank;
Fl_Value_Output *sub_ch_A, *sub_ch_B, *sub_ch_C, *sub_ch_D, *sub_ch_E;
Fl_Value_Output *vca_ch_A, *vca_ch_B, *vca_ch_C, *vca_ch_D, *vca_ch_E;
Fl_Input *sub_text_A, *sub_text_B, *sub_text_C, *sub_text_D, *sub_text_E;
Fl_Input *vca_text_A, *vca_text_B, *vca_text_C, *vca_text_D, *vca_text_E;
Fl_Round_Button *sub_button_A1, *sub_button_A2, *sub_button_A3, *sub_button_A4, *sub_button_A5,
    *sub_button_A6, *sub_button_A7, *sub_button_A8;
Fl_Round_Button *sub_button_B1, *sub_button_B2, *sub_button_B3, *sub_button_B4, *sub_button_B5,
    *sub_button_B6, *sub_button_B7, *sub_button_B8;
Fl_Round_Button *sub_button_C1, *sub_button_C2, *sub_button_C3, *sub_button_C4, *sub_button_C5,
    *sub_button_C6, *sub_button_C7, *sub_button_C8;
Fl_Round_Button *sub_button_D1, *sub_button_D2, *sub_button_D3, *sub_button_D4, *sub_button_D5,
    *sub_button_D6, *sub_button_D7, *sub_button_D8;
Fl_Round_Button *sub_button_E1, *sub_button_E2, *sub_button_E3, *sub_button_E4, *sub_button_E5,
    *sub_button_E6, *sub_button_E7, *sub_button_E8;
Fl_Round_Button *vca_button_A1, *vca_button_A2, *vca_button_A3, *vca_button_A4, *vca_button_A5,
    *vca_button_A6, *vca_button_A7, *vca_button_A8;
Fl_Round_Button *vca_button_B1, *vca_button_B2, *vca_button_B3, *vca_button_B4, *vca_button_B5,
    *vca_button_B6, *vca_button_B7, *vca_button_B8;
Fl_Round_Button *vca_button_C1, *vca_button_C2, *vca_button_C3, *vca_button_C4, *vca_button_C5,
    *vca_button_C6, *vca_button_C7, *vca_button_C8;
Fl_Round_Button *vca_button_D1, *vca_button_D2, *vca_button_D3, *vca_button_D4, *vca_button_D5,
    *vca_button_D6, *vca_button_D7, *vca_button_D8;
Fl_Round_Button *vca_button_E1, *vca_button_E2, *vca_button_E3, *vca_button_E4, *vca_button_E5,
    *vca_button_E6, *vca_button_E7, *vca_button_E8;

// Holds the addresses of the globals, not the widgets, so the table is valid before the window
// exists. The first index is the page row and the second the group less one: SubButtons[1][2] is
// &sub_button_B3.
Fl_Round_Button** const SubButtons[5][8] = {
    {&sub_button_A1, &sub_button_A2, &sub_button_A3, &sub_button_A4, &sub_button_A5, &sub_button_A6,
     &sub_button_A7, &sub_button_A8},
    {&sub_button_B1, &sub_button_B2, &sub_button_B3, &sub_button_B4, &sub_button_B5, &sub_button_B6,
     &sub_button_B7, &sub_button_B8},
    {&sub_button_C1, &sub_button_C2, &sub_button_C3, &sub_button_C4, &sub_button_C5, &sub_button_C6,
     &sub_button_C7, &sub_button_C8},
    {&sub_button_D1, &sub_button_D2, &sub_button_D3, &sub_button_D4, &sub_button_D5, &sub_button_D6,
     &sub_button_D7, &sub_button_D8},
    {&sub_button_E1, &sub_button_E2, &sub_button_E3, &sub_button_E4, &sub_button_E5, &sub_button_E6,
     &sub_button_E7, &sub_button_E8},
};
Fl_Round_Button** const VcaButtons[5][8] = {
    {&vca_button_A1, &vca_button_A2, &vca_button_A3, &vca_button_A4, &vca_button_A5, &vca_button_A6,
     &vca_button_A7, &vca_button_A8},
    {&vca_button_B1, &vca_button_B2, &vca_button_B3, &vca_button_B4, &vca_button_B5, &vca_button_B6,
     &vca_button_B7, &vca_button_B8},
    {&vca_button_C1, &vca_button_C2, &vca_button_C3, &vca_button_C4, &vca_button_C5, &vca_button_C6,
     &vca_button_C7, &vca_button_C8},
    {&vca_button_D1, &vca_button_D2, &vca_button_D3, &vca_button_D4, &vca_button_D5, &vca_button_D6,
     &vca_button_D7, &vca_button_D8},
    {&vca_button_E1, &vca_button_E2, &vca_button_E3, &vca_button_E4, &vca_button_E5, &vca_button_E6,
     &vca_button_E7, &vca_button_E8},
};

namespace {

// Must equal the kPageRows in selection.cpp: MatrixPageBase steps by that one, while the loops
// here run over this one.
constexpr int kPageRows = 5;
constexpr Fl_Color kCaptionColor = static_cast<Fl_Color>(175);
const int kButtonX[NUM_GROUPS] = {208, 238, 269, 300, 331, 362, 393, 424};
const char* const kButtonLabels[NUM_GROUPS] = {"1", "2", "3", "4", "5", "6", "7", "8"};

// Everything that tells the two twin windows apart.
struct Matrix {
  const char* title;
  const char* header;
  // The widget fields are pointers to globals because these records are set up before any widget
  // is created.
  Fl_Double_Window** window;
  Fl_Spinner** bank;
  Fl_Value_Output** numbers[kPageRows];
  Fl_Input** names[kPageRows];
  Fl_Round_Button** const (*buttons)[NUM_GROUPS];
  // Row 0 is channel 1, whereas NameBuffer is indexed by the channel number itself, hence the
  // extra + 1 when names are loaded.
  int (*assign)[NUM_GROUPS];
  int* in_use;
  // The addresses of these two fields become widget callback data, so a Matrix must outlive its
  // window.
  void (*update)();
  void (*store)();
};

// The initialisers go by position. Swapping update and store would still compile, but a bank
// change would then write the old page's buttons onto the new page's channels.
const Matrix kSubMatrix = {"Submix Matrix",
                           "Submix Assignments",
                           &SubWindow,
                           &SubBank,
                           {&sub_ch_A, &sub_ch_B, &sub_ch_C, &sub_ch_D, &sub_ch_E},
                           {&sub_text_A, &sub_text_B, &sub_text_C, &sub_text_D, &sub_text_E},
                           SubButtons,
                           SubAsn,
                           SubOn,
                           UpdateSubmix,
                           SubmixToArray};
const Matrix kVcaMatrix = {"VCA Matrix",
                           "VCA Assignments",
                           &VCAWindow,
                           &VcaBank,
                           {&vca_ch_A, &vca_ch_B, &vca_ch_C, &vca_ch_D, &vca_ch_E},
                           {&vca_text_A, &vca_text_B, &vca_text_C, &vca_text_D, &vca_text_E},
                           VcaButtons,
                           VcaAsn,
                           VcaOn,
                           UpdateVCA,
                           VcaToArray};

// The data is the address of a function pointer, since C++ does not guarantee that a function
// pointer itself fits through void*.
void RunOperation(Fl_Widget*, void* op) { (*static_cast<void (*const*)()>(op))(); }
// The const is dropped only to get through void*; RunOperation puts it back and writes nothing.
void* OperationData(void (*const* op)()) { return const_cast<void (**)()>(op); }

Fl_Double_Window* BuildMatrix(const Matrix& m) {
  // A new FLTK window becomes the current group, so the widgets created up to end() become its
  // children.
  auto* w = new Fl_Double_Window(460, 280, m.title);
  *m.window = w;
  w->color(static_cast<Fl_Color>(kDefaultColor));

  auto* bank = NewSpinner(20, 30, 40, 24, "Bank");
  bank->align(FL_ALIGN_TOP_LEFT);
  bank->labelsize(12);
  bank->labelcolor(kCaptionColor);
  bank->textsize(12);
  bank->maximum(MATRIX_BANKS);  // pages of five: channels 1..127
  bank->when(FL_WHEN_CHANGED);
  // Turning the page needs no store first, because each click has already stored its page.
  bank->callback(RunOperation, OperationData(&m.update));
  *m.bank = bank;

  auto* header = new Fl_Box(306, 26, 35, 16, m.header);
  header->box(FL_NO_BOX);
  header->labelcolor(kCaptionColor);

  for (int r = 0; r < kPageRows; ++r) {
    const int y = 74 + 40 * r;
    auto* number = new Fl_Value_Output(20, y, 30, 18);
    number->textsize(12);
    *m.numbers[r] = number;

    // Names are edited in the Faders window; this field only shows them.
    auto* name = NewTextField(65, y, 120, 18);
    name->textsize(12);
    // Typing here triggers no callback, and the next load puts the stored name back.
    name->when(FL_WHEN_NEVER);
    *m.names[r] = name;

    for (int k = 0; k < NUM_GROUPS; ++k) {
      // These stay toggles rather than radio buttons, so one channel can feed several groups and a
      // second click removes a route.
      auto* b = new Fl_Round_Button(kButtonX[k], y + 3, 17, 15, kButtonLabels[k]);
      b->align(FL_ALIGN_TOP);
      b->labelcolor(kCaptionColor);
      b->down_box(FL_DOWN_BOX);
      // The callback does not say which button was clicked; StorePage reads the whole page
      // instead.
      b->callback(RunOperation, OperationData(&m.store));
      *m.buttons[r][k] = b;
    }
  }

  // Without this, widgets created later would land in this window.
  w->end();
  return w;
}

// Row r of the page is regular channel base + r + 1, table row base + r.
// Rows past channel 127 (on the last page) are empty and greyed.
void LoadPage(const Matrix& m) {
  // Bank 3 gives base 10, so channels 11..15; bank 26 gives base 125, so channels 126 and 127 and
  // three empty rows.
  const int base = MatrixPageBase((*m.bank)->value());
  for (int r = 0; r < kPageRows; ++r) {
    const bool has_channel = MatrixRowHasChannel(base, r);
    (*m.names[r])->value(has_channel ? NameBuffer[base + r + 1] : "");
    Fl_Value_Output* number = *m.numbers[r];
    number->value(base + r + 1);
    if (has_channel)
      number->show();
    else
      number->hide();
    for (int k = 0; k < NUM_GROUPS; ++k) {
      Fl_Round_Button* b = *m.buttons[r][k];
      // The channel test comes first, so the table is not read for an empty row.
      b->value(has_channel && m.assign[base + r][k] != 0 ? 1 : 0);
      if (has_channel)
        b->activate();
      else
        b->deactivate();
    }
  }
}

// All 40 entries of the page are written (the buttons show the table, so
// only the clicked one changes); the in-use flags then count every row,
// including channels 121..127 that only a document can route.
void StorePage(const Matrix& m) {
  // The buttons must already show this bank's page. A bank value set from code needs a load before
  // any store, or one page's routes would be written over another's.
  const int base = MatrixPageBase((*m.bank)->value());
  // Entries are written as exactly 0 or 1, since RecomputeInUse counts only 1. Skipping rows
  // without a channel keeps the last page from writing table rows 127..129.
  for (int r = 0; r < kPageRows; ++r)
    if (MatrixRowHasChannel(base, r))
      for (int k = 0; k < NUM_GROUPS; ++k)
        m.assign[base + r][k] = (*m.buttons[r][k])->value() ? 1 : 0;
  // Runs after the writes and scans the whole table: clearing one channel's route to a group must
  // leave the flag set while a channel on another page still uses that group.
  RecomputeInUse(m.assign, m.in_use);
  m.update();
  ClearStatus();
}

}  // namespace

// Only builds the window; its page stays unloaded until UpdateSubmix runs.
Fl_Double_Window* make_window5() { return BuildMatrix(kSubMatrix); }
Fl_Double_Window* make_window6() { return BuildMatrix(kVcaMatrix); }
void UpdateSubmix() { LoadPage(kSubMatrix); }
void UpdateVCA() { LoadPage(kVcaMatrix); }
void SubmixToArray() { StorePage(kSubMatrix); }
void VcaToArray() { StorePage(kVcaMatrix); }
