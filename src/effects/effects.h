// Effects and routing editors: the Effects window, the Reverb window and the
// Submix and VCA matrices.
#pragma once

class Fl_Double_Window;

// Builders, each leaving its window hidden.
Fl_Double_Window* make_window1();  // "Effects"
Fl_Double_Window* make_window5();  // "Submix Matrix"
Fl_Double_Window* make_window6();  // "VCA Matrix"
Fl_Double_Window* make_window7();  // "Reverb"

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
