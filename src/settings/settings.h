// Render settings and track names: the Preferences window, prefs.txt and
// tracks.txt.
#pragma once

class Fl_Double_Window;

// Builds the Preferences window, hidden.
Fl_Double_Window* make_window3();
// Loads every setting into the Preferences window, then applies the colour.
void UpdatePreferences();
// Applies the colour spinner to all seven windows.
void SetColor();

// prefs.txt: scrub-and-rewrite writer and reader, reporting on the status line.
void WritePreferencesFile();
void ReadPreferencesFile();
// tracks.txt: writer and reader, reporting on the status line.
void WriteTracksFile();
void ReadTracksFile();
