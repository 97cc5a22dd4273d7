// Render settings and track names: the loudness presets, prefs.txt and
// tracks.txt (plain logic, no widgets; the engine reads the project through
// them). The Preferences window is in settings_ui.h.
#pragma once

#include <string>
#include <vector>

struct BadNumbers;
struct CellChanges;

// The loudness presets, in the order of the "Preset" menu.
struct LoudnessPreset {
  const char* label;
  float lufs, ceiling;
};
constexpr int NUM_LOUDNESS_PRESETS = 7;
constexpr int LOUDNESS_OFF = 0;   // no target
constexpr int LOUDNESS_FREE = 6;  // the target and ceiling as typed
extern const LoudnessPreset kLoudnessPresets[NUM_LOUDNESS_PRESETS];
// The preset that the delivery settings match (LOUDNESS_FREE for none).
int CurrentLoudnessPreset();
// Sets the target and ceiling of a preset (the free value keeps them) and
// turns the target on, or off for LOUDNESS_OFF.
void ApplyLoudnessPreset(int preset);

// Reading and composing the texts (no status line), shared by the editor's
// commands and by the engine.
// Reads a prefs.txt text into the render settings, which are set to their
// defaults first (see ResetRenderSettings). A carriage return before a line
// feed belongs to the line end.
// Fields that hold no number ("abc", an empty field) and numbers that are
// not finite read as 0 and are counted in bad (a loudness target or ceiling
// keeps its default instead); a format other than wav or flac is noted in
// limited. Numbers
// outside the range of their control are limited to it (a pan law of 7
// reads as 6, a negative head as 0) and noted in limited ("pan 7 read as 6").
// Texts (the mix name, folders, the device, the launch command) that do not
// go into their cells as they stand are noted in cells.
void ApplyPreferencesText(const std::string& text, BadNumbers* bad = nullptr,
                          std::vector<std::string>* limited = nullptr,
                          CellChanges* cells = nullptr);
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
// to the line end; blanks and tabs before a line's number are passed over.
// Names longer than a cell are cut to fit and counted in cut; names that
// held a NUL byte (cut there) or a carriage return (read as a blank) are
// noted in cells. ended, when given, tells whether the reading stopped at
// an end line (or with every channel named), so not at a cut-off end.
void ApplyTracksText(const std::string& text, CutNames* cut = nullptr, CellChanges* cells = nullptr,
                     bool* ended = nullptr);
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
