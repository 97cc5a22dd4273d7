// Automation editor: the Faders window, its refreshes, strip edits and the
// index list commands.
#pragma once

class Fl_Double_Window;
class Fl_Spinner;

extern Fl_Spinner* TimeIndex;  // shown time index 1..512
extern Fl_Spinner* Bank;       // channel bank 1..12

// Builds the Faders window, hidden.
Fl_Double_Window* make_window2();

// Loads every window from the project and shows tbuffer on the status line.
void UpdateGUI();
// Loads the Faders window for the selected time index and bank.
void StageVolWerkUpdate();

// Single load operations of the Faders window.
void UpdateVolumes();
void UpdateOffset();
void UpdateRamp();
void UpdateShape();
void UpdateChannelActive();
void UpdatePan();
void UpdateSolos();
void UpdateMutes();
void UpdateTime();
void UpdateIndexActive();
void UpdateCueName();
void UpdateMixName();
void UpdateDisplayNumbers();
// Loads the name fields, the Effects window's name field and both matrices.
void UpdateNames();
// Stores the name fields of the shown bank into NameBuffer.
void StoreNames();
