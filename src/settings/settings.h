// Render settings and track names: the Preferences window, prefs.txt and
// tracks.txt.
#pragma once

#include <string>
#include <vector>

class Fl_Double_Window;
class Fl_Button;
class Fl_Round_Button;
class Fl_Value_Input;
class Fl_Input;
class Fl_Spinner;
class Fl_File_Chooser;
class Fl_Choice;
class Fl_Widget;
struct BadNumbers;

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
extern Fl_Value_Input* panlaw;            // pan law 0..6 dB
extern Fl_Spinner* bgcolor;               // window colour index 0..255
extern Fl_Button* MixButton;              // "Mix", Ctrl+M
// The Delivery group at the bottom of the window.
extern Fl_Choice* LoudnessPresetChoice;  // "Preset": off, the targets, a free value
extern Fl_Value_Input* LoudnessField;    // "Target LUFS"
extern Fl_Value_Input* CeilingField;     // "Ceiling dBTP"
extern Fl_Round_Button* stemsbutton;     // "stems"
extern Fl_Round_Button* flacbutton;      // "FLAC output"

// The loudness presets, in the order of the "Preset" menu.
struct LoudnessPreset {
  const char* label;
  float lufs, ceiling;
};
constexpr int NUM_LOUDNESS_PRESETS = 6;
constexpr int LOUDNESS_OFF = 0;   // no target
constexpr int LOUDNESS_FREE = 5;  // the target and ceiling as typed
extern const LoudnessPreset kLoudnessPresets[NUM_LOUDNESS_PRESETS];
// The preset that the delivery settings match (LOUDNESS_FREE for none).
int CurrentLoudnessPreset();
// Sets the target and ceiling of a preset (the free value keeps them) and
// turns the target on, or off for LOUDNESS_OFF.
void ApplyLoudnessPreset(int preset);

// Builds the Preferences window, hidden.
Fl_Double_Window* make_window3();
// Loads every setting into the Preferences window, then applies the colour.
void UpdatePreferences();
// Applies the colour spinner to all seven windows, with every caption on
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
void FlacToArray();            // FLAC or WAV output
// Builds the Delivery group with its top at y (inside make_window3).
void MakeDeliveryGroup(int y);
// Loads the delivery settings into the Delivery group.
void UpdateDelivery();

// Opens a directory chooser whose pick goes to field target (1 engine,
// 2 wavefile, 3 mix directory).
void ChooseDirectory(int target);
// Directory chooser callback: copies the chooser's directory into the field
// that BrowseNumber names.
void Set_Directory(Fl_File_Chooser* chooser, void* data);

// Headless reading and writing (no widgets, no status line), shared by the
// editor's commands and by other tools.
// Reads a prefs.txt text into the render settings, which are set to their
// defaults first (see ResetRenderSettings). A carriage return before a line
// feed belongs to the line end.
// Numbers that are not finite, and whole-number fields that hold no number,
// read as 0 and are counted in bad. Numbers
// outside the range of their control are limited to it (a pan law of 7
// reads as 6, a negative head as 0) and noted in limited ("pan 7 read as 6").
void ApplyPreferencesText(const std::string& text, BadNumbers* bad = nullptr,
                          std::vector<std::string>* limited = nullptr);
// Composes prefs.txt from the render settings onto the old file's text.
std::string ComposePreferencesText(const std::string& old_text);
// Track names of tracks.txt too long for a name cell, cut to fit it on
// reading: how many, and the first one whole with its slot and line.
struct CutNames {
  int count = 0;
  int first_slot = 0;
  int first_line = 0;
  std::string first;
  void Add(int slot, int line, const std::string& name);
};
// "tracks.txt: 1 name was longer than 127 characters and was cut: track 1
// (line 1) /very/long/..."; empty when none was.
std::string DescribeCutNames(const CutNames& cut);
// Reads a tracks.txt text into the regular channels' names, mutes and
// solos, which are cleared first (see ResetTrackTables). Fields are
// separated by blanks or tabs; a carriage return before a line feed belongs
// to the line end. Names longer than a cell are cut to fit and counted in
// cut.
void ApplyTracksText(const std::string& text, CutNames* cut = nullptr);
// Composes tracks.txt from the regular channels, unnamed ones as "----"
// muted; the project itself is left unchanged. A name that was cut on
// reading goes out whole while its cell still holds the cut start of it.
std::string ComposeTracksText();
// Gives the unnamed channels that ComposeTracksText wrote as "----" that
// name and their mute, as a successful store does; returns how many.
int MarkUnnamedTracks();

// prefs.txt: scrub-and-rewrite writer and reader, reporting on the status line.
void WritePreferencesFile();
void ReadPreferencesFile();
// The prefs.txt store; true when the file now holds the new text.
bool StorePreferencesFile();
// tracks.txt: writer and reader, reporting on the status line.
void WriteTracksFile();
void ReadTracksFile();
// The tracks.txt store; true when the file now holds the new text.
bool StoreTracksFile();
