// The Preferences window: its controls with their stores, the Delivery
// group, the directory choosers and the colour of all eight windows.
#pragma once

#include <string>

class Fl_Double_Window;
class Fl_Button;
class Fl_Round_Button;
class Fl_Value_Input;
class Fl_Input;
class Fl_Spinner;
class Fl_Choice;
class Fl_Widget;

// Preferences window controls, each copying its setting the moment it changes.
extern Fl_Round_Button* PreOn;            // "Preview Mode On"
extern Fl_Round_Button* PreOff;           // "Preview Mode Off"
extern Fl_Value_Input* Preview_Min;       // preview start, minutes
extern Fl_Value_Input* Preview_Sec;       // preview start, seconds
extern Fl_Value_Input* Preview_Msec;      // preview start, milliseconds
extern Fl_Value_Input* Preview_Length;    // preview length
extern Fl_Value_Input* Xin_Min;           // Xin minutes
extern Fl_Value_Input* Xin_Sec;           // Xin seconds
extern Fl_Value_Input* Xin_Msec;          // Xin milliseconds
extern Fl_Value_Input* Xout_Min;          // Xout minutes
extern Fl_Value_Input* Xout_Sec;          // Xout seconds
extern Fl_Value_Input* Xout_Msec;         // Xout milliseconds
extern Fl_Value_Input* head;              // head, seconds of silence before
extern Fl_Value_Input* tail;              // tail, seconds rendered past the end
extern Fl_Input* PathDisplay;             // "Path to Sonbus" (engine directory)
extern Fl_Input* LaunchDisplay;           // "Launch Command"
extern Fl_Input* WavDirDisplay;           // "Wavefile Directory"
extern Fl_Input* MixDirDisplay;           // "Mix Directory"
extern Fl_Button* browseD1;               // "*" beside the engine directory
extern Fl_Button* browseD2;               // "*" beside the wavefile directory
extern Fl_Button* browseD3;               // "*" beside the mix directory
extern Fl_Round_Button* outbits16button;  // "16 bit output"
extern Fl_Round_Button* outbits24button;  // "24 bit output"
extern Fl_Round_Button* monobutton;       // "mono output"
extern Fl_Spinner* dither;                // dither bits 0..8
extern Fl_Round_Button* shapedbutton;     // "shaped": noise-shaped dither (16-bit output)
extern Fl_Value_Input* panlaw;            // pan law 0..6 dB
extern Fl_Spinner* bgcolor;               // window colour index 0..255
extern Fl_Button* MixButton;              // "Mix", Ctrl+M
// The Delivery group at the bottom of the window.
extern Fl_Choice* LoudnessPresetChoice;  // "Preset": off, the targets, a free value
extern Fl_Value_Input* LoudnessField;    // "Target LUFS"
extern Fl_Value_Input* CeilingField;     // "Ceiling dBTP"
extern Fl_Round_Button* stemsbutton;     // "stems"
extern Fl_Choice* OutputFormatChoice;    // "Format": WAV, FLAC, float, MP3, Opus
extern Fl_Choice* MixRateChoice;         // "Rate": as the tracks, 44100 .. 96000 Hz
extern Fl_Round_Button* cuesheetbutton;  // "CUE sheet"
extern Fl_Round_Button* dualmonobutton;  // "dual-mono loudness"
extern Fl_Round_Button* gainonlybutton;  // "gain only (never limit)"
extern Fl_Choice* StemSourceChoice;      // beside "stems": the buses', or per channel

// Builds the Preferences window, hidden.
Fl_Double_Window* make_window3();
// Loads every setting into the Preferences window, then applies the colour.
void UpdatePreferences();
// Applies the colour spinner to all eight windows, with every caption on
// the background in a colour that reads on it (CaptionColorOn).
void SetColor();
// Contrast ratio of two colour-map indices, 1 (the same) .. 21 (black and
// white), as the web's accessibility guidelines define it.
double ContrastRatio(unsigned int a, unsigned int b);
// Least contrast a caption keeps against its background.
constexpr double kLeastCaptionContrast = 3.0;
// The caption colour own where it reaches that contrast on background,
// else black or white, whichever stands out more.
unsigned int CaptionColorOn(unsigned int background, unsigned int own);

// The Preferences window's labels (its Delivery group's too): size and
// colour; PREFS_TEXT_SIZE is the size of the text in its fields.
constexpr int PREFS_TEXT_SIZE = 12;
void StylePreferencesLabel(Fl_Widget* w);
// A round toggle of the window with its label on the right, running op when
// it is clicked.
Fl_Round_Button* MakePreferencesToggle(int x, int y, const char* label,
                                       void (*op)(Fl_Widget*, void*));

// Stores of the Preferences window's controls (their callbacks).
void PreviewToArray();         // preview start and length
void XinToArray();             // Xin
void XoutToArray();            // Xout
void HeadTailToArray();        // head and tail
void PreviewOnSwitch();        // flips the preview pair from "Preview Mode On"
void PreviewOffSwitch();       // flips the preview pair from "Preview Mode Off"
void Outbits16ToArray();       // flips the word-length pair from "16 bit output"
void Outbits24ToArray();       // flips the word-length pair from "24 bit output"
void MonoToArray();            // mono output
void PanlawToArray();          // pan law
void DitherToArray();          // dither bits
void StorePath();              // engine directory
void StoreLaunch();            // launch command
void StoreWaveDir();           // wavefile directory
void StoreMixDir();            // mix directory
void LoudnessPresetToArray();  // the preset picked: target and ceiling
void LoudnessToArray();        // the target and ceiling typed: the free value
void StemsToArray();           // stems on or off
void OutputFormatToArray();    // the output format picked
void MixRateToArray();         // the mix's rate picked
void CueSheetToArray();        // the CUE sheet on or off
void DualMonoToArray();        // a mono mix metered as dual mono or as one channel
void GainOnlyToArray();        // the target reached by gain alone, never limited
void DitherShapeToArray();     // noise-shaped or flat dither
void StemSourceToArray();      // stems of the buses, or per channel post- or pre-fader
// Builds the Delivery group with its top at y (inside make_window3).
void MakeDeliveryGroup(int y);
// Loads the delivery settings into the Delivery group.
void UpdateDelivery();

// Runs the folder chooser for field target (1 engine, 2 wavefile, 3 mix
// directory) and puts the folder chosen there.
void ChooseDirectory(int target);
// Puts a chosen folder into field target (other targets: nothing).
void SetChosenDirectory(int target, const std::string& folder);
