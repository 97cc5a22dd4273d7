// Effects and routing editors: the Effects window, the Reverb window and the
// Submix and VCA matrices.
#pragma once

class Fl_Double_Window;
class Fl_Button;
class Fl_Round_Button;
class Fl_Spinner;
class Fl_Output;
class Fl_Value_Slider;
class Fl_Value_Output;
class Fl_Input;

// ---------------------------------------------------------------------------
// Windows
// ---------------------------------------------------------------------------

// Builders, each leaving its window hidden.
Fl_Double_Window *make_window1();  // "Effects"
Fl_Double_Window *make_window5();  // "Submix Matrix"
Fl_Double_Window *make_window6();  // "VCA Matrix"
Fl_Double_Window *make_window7();  // "Reverb"

// Loads the Effects window (and the reverb sends and returns) from row CNL.
void UpdateEffects();
// Whole-refresh step: every effect toggle and slider from row CNL.
void LoadEffectControls();
// Whole-refresh step: every Reverb window control, sends from row CNL.
void LoadReverbControls();
// The Effects window's name field shows NameBuffer row CNL.
void ShowCurrentSlotName();
// The Effects window's name field follows its lit channel selector.
void RefreshEffectsNameFromSelector();

// Load the matrices from the routing tables and channel names.
void UpdateSubmix();
void UpdateVCA();

// ---------------------------------------------------------------------------
// Operations behind the controls (toolkit callbacks)
// ---------------------------------------------------------------------------

// Effect stores: write the toggle and every slider of one effect into row
// CNL of its block and clear the status line.
void ComptoArray();
void RmstoArray();
void NlctoArray();
void LimtoArray();
void LshelftoArray();
void Band1toArray();
void Band2toArray();
void HshelftoArray();
void HpassToArray();
void FXGtoArray();
// Reverb send of row CNL plus every global of the first reverb; clears status.
void ReverbToArray();
// Tap-reverb send of row CNL plus the tap-reverb globals; clears status.
void TreverbToArray();
// The send sliders of the Effects window, at the Faders window's time
// index: a send with points takes the typed level into its point there, or
// into a new point; one without, into its static level (with the reverb's
// globals, as above). The status line says which.
void ReverbSendToArray();
void TapReverbSendToArray();
// The send point toggles: lit, a point of the send of row CNL at the time
// index holding the level in effect there; dark, none.
void ReverbPointToArray();
void TapReverbPointToArray();
// The time index whose send levels the Effects window shows and edits (the
// Faders window's), and a reload of the sends for it.
void ShowSendsAtIndex(int index);

// Channel selector clicks and spinner changes: pick CNL, reload the window.
void ChangetoRegular();
void ChangetoGroup();
void ChangetoMaster();
void ChangeChannel();

// Matrix stores: the shown page into the table, in-use flags, reload, clear.
void SubmixToArray();
void VcaToArray();

// ---------------------------------------------------------------------------
// Widgets other code and the tests reach by name
// ---------------------------------------------------------------------------

// Effects window: channel selector, name field.
extern Fl_Round_Button *SelectRegularChannel;  // "Channel"
extern Fl_Round_Button *SelectGroupChannel;    // "Submix"
extern Fl_Round_Button *SelectMasterChannel;   // "Master"
extern Fl_Spinner *RegularNum;                 // channel 1..127
extern Fl_Spinner *GroupNum;                   // submix 1..8
extern Fl_Output *NameInEffects;               // name of slot CNL

// Effects window: on/off toggles of the twelve blocks.
extern Fl_Button *comp0, *rms0, *nlc0, *lim0, *lshelf0, *band1_0, *band2_0, *hshelf0, *hpass0,
    *fxg0, *rev_state, *trev_state;
// Effects window: parameter sliders, element 1..n of each block.
extern Fl_Value_Slider *comp1, *comp2, *comp3, *comp4;
extern Fl_Value_Slider *rms1, *rms2, *rms3, *rms4;
extern Fl_Value_Slider *nlc1, *nlc2, *nlc3;
extern Fl_Value_Slider *lim1, *hpass1, *fxg1, *rev_send, *trev_send;
// Lit where row CNL has a point of the send at the shown time index.
extern Fl_Button *rev_point, *trev_point;
extern Fl_Value_Slider *lshelf1, *lshelf2, *lshelf3;
extern Fl_Value_Slider *band1_1, *band1_2, *band1_3;
extern Fl_Value_Slider *band2_1, *band2_2, *band2_3;
extern Fl_Value_Slider *hshelf1, *hshelf2, *hshelf3;

// Reverb window: filter switches and sliders.
extern Fl_Button *Rev_HP0, *Rev_LP0;
extern Fl_Value_Slider *Rev_HP1, *Rev_LP1, *rev_width, *rev_positionX, *rev_positionY,
    *rev_positionZ, *rev_rtn, *rev_size, *trev_rtn, *trev_size, *trev_taps;

// Matrices: bank spinners, and per row A..E the channel number, the name and
// the eight assignment buttons (row letter, then column 1..8).
extern Fl_Spinner *SubBank, *VcaBank;
extern Fl_Value_Output *sub_ch_A, *sub_ch_B, *sub_ch_C, *sub_ch_D, *sub_ch_E;
extern Fl_Value_Output *vca_ch_A, *vca_ch_B, *vca_ch_C, *vca_ch_D, *vca_ch_E;
extern Fl_Input *sub_text_A, *sub_text_B, *sub_text_C, *sub_text_D, *sub_text_E;
extern Fl_Input *vca_text_A, *vca_text_B, *vca_text_C, *vca_text_D, *vca_text_E;
extern Fl_Round_Button *sub_button_A1, *sub_button_A2, *sub_button_A3, *sub_button_A4,
    *sub_button_A5, *sub_button_A6, *sub_button_A7, *sub_button_A8;
extern Fl_Round_Button *sub_button_B1, *sub_button_B2, *sub_button_B3, *sub_button_B4,
    *sub_button_B5, *sub_button_B6, *sub_button_B7, *sub_button_B8;
extern Fl_Round_Button *sub_button_C1, *sub_button_C2, *sub_button_C3, *sub_button_C4,
    *sub_button_C5, *sub_button_C6, *sub_button_C7, *sub_button_C8;
extern Fl_Round_Button *sub_button_D1, *sub_button_D2, *sub_button_D3, *sub_button_D4,
    *sub_button_D5, *sub_button_D6, *sub_button_D7, *sub_button_D8;
extern Fl_Round_Button *sub_button_E1, *sub_button_E2, *sub_button_E3, *sub_button_E4,
    *sub_button_E5, *sub_button_E6, *sub_button_E7, *sub_button_E8;
extern Fl_Round_Button *vca_button_A1, *vca_button_A2, *vca_button_A3, *vca_button_A4,
    *vca_button_A5, *vca_button_A6, *vca_button_A7, *vca_button_A8;
extern Fl_Round_Button *vca_button_B1, *vca_button_B2, *vca_button_B3, *vca_button_B4,
    *vca_button_B5, *vca_button_B6, *vca_button_B7, *vca_button_B8;
extern Fl_Round_Button *vca_button_C1, *vca_button_C2, *vca_button_C3, *vca_button_C4,
    *vca_button_C5, *vca_button_C6, *vca_button_C7, *vca_button_C8;
extern Fl_Round_Button *vca_button_D1, *vca_button_D2, *vca_button_D3, *vca_button_D4,
    *vca_button_D5, *vca_button_D6, *vca_button_D7, *vca_button_D8;
extern Fl_Round_Button *vca_button_E1, *vca_button_E2, *vca_button_E3, *vca_button_E4,
    *vca_button_E5, *vca_button_E6, *vca_button_E7, *vca_button_E8;
// The same buttons by row (0..4 = A..E) and column (0..7 = "1".."8").
extern Fl_Round_Button **const SubButtons[5][8];
extern Fl_Round_Button **const VcaButtons[5][8];
