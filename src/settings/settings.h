// Render settings and track names: the Preferences window, prefs.txt and
// tracks.txt.
#pragma once

#include <string>

class Fl_Double_Window;

// Builds the Preferences window, hidden.
Fl_Double_Window* make_window3();
// Loads every setting into the Preferences window, then applies the colour.
void UpdatePreferences();
// Applies the colour spinner to all seven windows.
void SetColor();

// Headless reading and writing (no widgets, no status line), shared by the
// editor's commands and by other tools.
// Overlays a prefs.txt text on the render settings.
void ApplyPreferencesText(const std::string& text);
// Composes prefs.txt from the render settings onto the old file's text.
std::string ComposePreferencesText(const std::string& old_text);
// Applies a tracks.txt text to the regular channels' names, mutes, solos.
void ApplyTracksText(const std::string& text);

// prefs.txt: scrub-and-rewrite writer and reader, reporting on the status line.
void WritePreferencesFile();
void ReadPreferencesFile();
// tracks.txt: writer and reader, reporting on the status line.
void WriteTracksFile();
void ReadTracksFile();
