// The widgets every window uses: the number and text fields with their
// commit rules, the keyboard routing, the callback templates, and the
// pointers of the windows (each built by its own room, all coloured and
// shown by name).
#pragma once

#include "model/model.h"

class Fl_Double_Window;
class Fl_File_Chooser;
class Fl_Widget;
class Fl_Window;
class Fl_Value_Input;
class Fl_Value_Slider;
class Fl_Spinner;
class Fl_Input;

extern Fl_File_Chooser* CH;  // chooser opened last

// Every window made from now on carries the program's class (WM_CLASS
// "faderwerk", "Faderwerk": the desktop entry's StartupWMClass) and its
// icon (_NET_WM_ICON), dialogs too, so that a desktop ties them to the menu
// entry. Called once, before the first window is built.
void SetWindowIdentity();

// The windows, null until built.
extern Fl_Double_Window* EffectsWindow;
extern Fl_Double_Window* FadersWindow;
extern Fl_Double_Window* PrefsWindow;
extern Fl_Double_Window* ControlWindow;
extern Fl_Double_Window* SubWindow;
extern Fl_Double_Window* VCAWindow;
extern Fl_Double_Window* ReverbWindow;
extern Fl_Double_Window* TimelineWindow;  // "Timeline"

// ---------------------------------------------------------------------------
// Callbacks
// ---------------------------------------------------------------------------

// A widget callback that runs a plain operation.
template <void (*Op)()>
void Call(Fl_Widget*, void*) {
  Op();
}
// A numbered widget callback (cb_ramp5 and the like): runs Op(K).
template <void (*Op)(int), int K>
void CallWith(Fl_Widget*, void*) {
  Op(K);
}

// ---------------------------------------------------------------------------
// Number widgets shared by the windows (FLTK)
// ---------------------------------------------------------------------------

// A number field that stores when the user commits: Enter, leaving the
// field, or the end of a drag; never on a partial keystroke. It shows its
// value with ShownNumber (the step's decimals, more when the value has
// them, up to max_decimals).
Fl_Value_Input* NewNumberField(int x, int y, int w, int h, const char* label, int max_decimals);
// A value slider showing its value the same way.
Fl_Value_Slider* NewValueSlider(int x, int y, int w, int h, const char* label, int max_decimals);
// A spinner whose arrows (and Up/Down keys) stop at its ends and land on
// its step grid; typed text is stored on Enter or on leaving the field.
Fl_Spinner* NewSpinner(int x, int y, int w, int h, const char* label, int max_decimals = 0);
// A one-line text field whose pasted or dropped text has its control
// characters turned into blanks.
Fl_Input* NewTextField(int x, int y, int w, int h, const char* label = nullptr);
// Gives a number field or spinner made by the functions above the rule its
// typed values must meet (see TypedRule); a spinner without one refuses
// values outside its range, and fractions when it is an integer spinner.
void SetTypedRule(Fl_Widget* field, const TypedRule& rule);
// Sets a spinner's value and shows it with ShownNumber.
void ShowSpinnerValue(Fl_Spinner* spinner, double value);
// Stores the text or number field that holds the keyboard focus, if it
// holds typing not yet committed (what leaving it would do).
void CommitFocusedField();
// Installs the keyboard routing that model.h describes beside
// ClassifyFieldKey (once; the windows call it when they are built).
void InstallKeyRouting();
// Space (without Ctrl, Alt or Meta) pressed in any window outside a text
// field, with no modal window or menu open: runs action, after committing
// the number field that has the keyboard; the key is used up when action
// returns true. A text field keeps Space as a blank.
void SetSpaceKeyAction(bool (*action)());
// A key pressed in a window with no modal window or menu open, offered to
// action before the widget with the keyboard sees it (after Space): the key
// is used up when action returns true. Actions are asked in the order they
// were added.
void AddWindowKeyAction(bool (*action)(Fl_Window* window));

// The Mix command that every window's "Mix" button (and Ctrl+M) runs; the
// program sets it, and it does nothing until then.
void SetMixCommand(void (*mix)());
void MixCommand();
