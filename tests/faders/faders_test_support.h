// Helpers for the Faders window tests: drive a strip control as a user
// would (set the value, fire the callback) and move the spinners.
#pragma once

#include <FL/Fl_Button.H>
#include <FL/Fl_Input.H>
#include <FL/Fl_Spinner.H>
#include <FL/Fl_Value_Input.H>

#include "faders/faders_ui.h"

// Moves the time index (1..512) and bank (1..12) spinners and runs their
// callback, as a click on the spinner does.
inline void SelectIndexAndBank(int time_index, int bank) {
  TimeIndex->value(time_index);
  TimeIndex->do_callback();
  Bank->value(bank);
  Bank->do_callback();
}

template <typename W>
void Enter(W* w, double v) {
  w->value(v);
  w->do_callback();
}

inline void Toggle(Fl_Button* b, bool lit) {
  b->value(lit ? 1 : 0);
  b->do_callback();
}

inline void TypeText(Fl_Input* in, const char* text) {
  in->value(text);
  in->do_callback();
}

// Strip k's widgets (1-based).
inline Fl_Spinner* Vol(int k) { return *volStrip[k - 1]; }
inline Fl_Value_Input* Ofs(int k) { return *ofsStrip[k - 1]; }
inline Fl_Value_Input* RampField(int k) { return *rampStrip[k - 1]; }
inline Fl_Value_Input* ShapeField(int k) { return *shapeStrip[k - 1]; }
inline Fl_Value_Input* PanField(int k) { return *panStrip[k - 1]; }
inline Fl_Button* Auto(int k) { return *autoStrip[k - 1]; }
inline Fl_Button* Solo(int k) { return *soloStrip[k - 1]; }
inline Fl_Button* Mute(int k) { return *muteStrip[k - 1]; }
inline Fl_Input* Name(int k) { return *nameStrip[k - 1]; }
