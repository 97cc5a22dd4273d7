// Automation editor: the Faders window, its refreshes, strip edits and the
// index list commands with their refresh and report.
#pragma once

#include "model/model.h"

class Fl_Double_Window;
class Fl_Spinner;
class Fl_Button;
class Fl_Input;
class Fl_Output;
class Fl_Value_Input;
class Fl_Value_Output;
class Fl_File_Chooser;
class LevelMeter;
struct Fl_Menu_Item;

// ---------------------------------------------------------------------------
// The Faders window
// ---------------------------------------------------------------------------

extern Fl_Spinner* TimeIndex;     // shown time index 1..512
extern Fl_Spinner* Bank;          // channel bank 1..13
extern Fl_Input* MixNameInput;    // "mix name"
extern Fl_Button* MixButton3;     // "Mix"
extern Fl_Button* IndexActive;    // "Active" toggle of the time index
extern Fl_Input* CueName;         // "cue name"
extern Fl_Value_Input* GuiMin;    // "min/meas"
extern Fl_Value_Input* GuiSec;    // "sec/beat"
extern Fl_Value_Input* GuiMsec;   // "msec/tick"
extern Fl_Menu_Item menu_Edit[];  // "Edit Index" menu

// Strip widgets, numbered by strip.
extern Fl_Button *solo1, *solo2, *solo3, *solo4, *solo5, *solo6, *solo7, *solo8, *solo9, *solo10,
    *solo11, *solo12;
extern Fl_Button *mute1, *mute2, *mute3, *mute4, *mute5, *mute6, *mute7, *mute8, *mute9, *mute10,
    *mute11, *mute12;
extern Fl_Value_Output *DispNum1, *DispNum2, *DispNum3, *DispNum4, *DispNum5, *DispNum6, *DispNum7,
    *DispNum8, *DispNum9, *DispNum10, *DispNum11, *DispNum12;
extern Fl_Input *name1, *name2, *name3, *name4, *name5, *name6, *name7, *name8, *name9, *name10,
    *name11, *name12;
extern Fl_Output* name13;  // the master's name, read-only
extern Fl_Button *browse1, *browse2, *browse3, *browse4, *browse5, *browse6, *browse7, *browse8,
    *browse9, *browse10;
extern Fl_Button *A1, *A2, *A3, *A4, *A5, *A6, *A7, *A8, *A9, *A10, *A11, *A12, *A13;
extern Fl_Spinner *vol1, *vol2, *vol3, *vol4, *vol5, *vol6, *vol7, *vol8, *vol9, *vol10, *vol11,
    *vol12, *vol13;
extern Fl_Value_Input *ofs1, *ofs2, *ofs3, *ofs4, *ofs5, *ofs6, *ofs7, *ofs8, *ofs9, *ofs10, *ofs11,
    *ofs12, *ofs13;
extern Fl_Value_Input *ramp1, *ramp2, *ramp3, *ramp4, *ramp5, *ramp6, *ramp7, *ramp8, *ramp9,
    *ramp10, *ramp11, *ramp12, *ramp13;
extern Fl_Value_Input *shape1, *shape2, *shape3, *shape4, *shape5, *shape6, *shape7, *shape8,
    *shape9, *shape10, *shape11, *shape12, *shape13;
extern Fl_Value_Input *pan1, *pan2, *pan3, *pan4, *pan5, *pan6, *pan7, *pan8, *pan9, *pan10, *pan11,
    *pan12, *pan13;

// The same widgets by strip number: element k - 1 points at the global of strip k.
extern Fl_Button** const soloStrip[12];
extern Fl_Button** const muteStrip[12];
extern Fl_Value_Output** const dispStrip[12];
extern Fl_Input** const nameStrip[12];
extern Fl_Button** const browseStrip[10];
extern Fl_Button** const autoStrip[NUM_STRIPS];
extern Fl_Spinner** const volStrip[NUM_STRIPS];
extern Fl_Value_Input** const ofsStrip[NUM_STRIPS];
extern Fl_Value_Input** const rampStrip[NUM_STRIPS];
extern Fl_Value_Input** const shapeStrip[NUM_STRIPS];
extern Fl_Value_Input** const panStrip[NUM_STRIPS];
// The strips' pan point toggles: lit where the slot has a pan point at the
// selected index (greyed on the VCA and master strips, whose pans stay
// static).
extern Fl_Button* panPointStrip[NUM_STRIPS];
// Each strip's level meter and clip light, of the slot it shows.
extern LevelMeter* meterStrip[NUM_STRIPS];

// Builds the Faders window, hidden.
Fl_Double_Window* make_window2();

// Bank and stored time index selected in the Faders window now.
int SelectedBank();
int SelectedIndex();

// ---------------------------------------------------------------------------
// Refreshes
// ---------------------------------------------------------------------------

// Loads the Faders window for the selected time index and bank.
void StageVolWerkUpdate();

// Single load operations of the Faders window.
void UpdateVolumes();
void UpdateOffset();
void UpdateRamp();
void UpdateShape();
void UpdateChannelActive();
// The pan fields show the pan in effect at the selected index: a point's
// own in the strip's colour, one held from another point greyed.
void UpdatePan();
void UpdateSolos();
void UpdateMutes();
void UpdateTime();
void UpdateIndexActive();
void UpdateCueName();
void UpdateMixName();
// The number displays show the channel, submix and VCA numbers of the bank.
void UpdateDisplayNumbers();
// Loads the name fields, the Effects window's name field and both matrices.
void UpdateNames();
// The meters show the slots of the bank's strips.
void UpdateMeters();

// ---------------------------------------------------------------------------
// Edits from the strips into the project
// ---------------------------------------------------------------------------

// Stores the name fields of the shown bank into NameBuffer.
void StoreNames();
// All-strip stores of levels and offsets at the selected index. A value
// changed on a strip whose "auto" is off there is kept but neither written
// nor mixed, and the status line says so ("Level of channel 3 is not written
// or mixed: its "auto" is off at time index 2"); otherwise they clear it.
void VolumeToArray();
void OffsetToArray();
// The "auto" toggles at the selected index; clears the status line.
void ChannelActiveToArray();
// Solo and mute toggles of strips 1..12; each clears the status line.
void SoloToArray();
void MuteToArray();
// One strip's ramp, shape or pan, stored when its rule accepts the value
// (the status line is cleared); a refused value is not stored: the field
// shows the kept one again and the status line says why ("Pan must be
// between -100 and 100: kept 40").
void RampToArray(int strip);
void ShapeToArray(int strip);
// A channel's or submix's typed pan goes into its pan point at the
// selected index, into a new point there when its pan is automated, or
// into its static pan when it has no pan point; the status line says which
// ("Pan point of channel 3 added at time index 5: 40").
void PanToArray(int strip);
// The strip's pan point toggle: lit, makes a pan point at the selected
// index holding the pan in effect there; dark, removes it.
void PanPointToArray(int strip);
// Time of the selected index from the three time fields; clears the status line.
void StoreTime();
// Active flag of the selected index; clears the status line.
void IndexActiveToArray();
// Cue name of the selected index (63 characters at most).
void CueNameToArray();
// The mix name (127 characters at most).
void StoreMixName();

// Opens a file chooser whose pick names regular strip (1..10) of the bank.
void ChooseFile(int strip);
// File chooser callback: copies the picked path into the channel's name.
void Set_File(Fl_File_Chooser* chooser, void* data);
// What Set_File does with a pick: names channel 10 x (bank - 1) + BrowseNumber
// after the path (cut to 127 characters) and reloads the names.
void NameChannelFromPick(const char* picked);

// ---------------------------------------------------------------------------
// "Edit Index" commands at the selected time index: edit, refresh, report
// ---------------------------------------------------------------------------

void InsertIndex();
void RemoveIndex();
void Propagate();
