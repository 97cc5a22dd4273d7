// The control window "Faderwerk" with its status line and menus, the whole
// refresh of every window, building and showing the windows, and the end of
// the program.
#pragma once

class Fl_Double_Window;
class Fl_Output;
struct Fl_Menu_Item;

extern Fl_Output* TextResponse;
extern Fl_Menu_Item menu_Recall[];
extern Fl_Menu_Item menu_Store[];

// Loads every window from the project and shows tbuffer on the status line.
void UpdateGUI();
// What a reader, a store or an undo step asks for through RefreshWindows():
// the Faders refresh (StageVolWerkUpdate), then the loads of UpdateGUI; the
// status line keeps what the caller reports.
void RefreshAllWindows();

// Builds the control window "Faderwerk" and shows it.
Fl_Double_Window* make_window4();
// Builds all eight windows in start-up order (only the control window shows
// itself when show_control is true).
void BuildAllWindows(bool show_control);

void ShowFaders();
void HideFaders();
void ShowEffects();
void HideEffects();
void ShowReverb();
void HideReverb();
void ShowSubs();
void HideSubs();
void ShowVCAs();
void HideVCAs();
void ShowPrefs();  // reloads the Preferences window first
void HidePrefs();
// Ends the process with status 0; with unstored changes, asks first.
void ProgramExit();
