// PENDING: placeholders until the Effects, Reverb and matrix windows are
// built (issue 6).
#include <FL/Fl_Double_Window.H>

#include "core/core.h"
#include "effects/effects.h"

namespace {
// Builds bare, coloured windows and stores each in its global pointer, while the refresh functions
// do nothing, so callers can run without any controls behind them. end() closes the group that the
// constructor opened; otherwise widgets created later would become children of this window.
Fl_Double_Window* EmptyWindow(int w, int h, const char* title) {
  auto* win = new Fl_Double_Window(w, h, title);
  win->color(static_cast<Fl_Color>(97));
  win->end();
  return win;
}
}  // namespace

Fl_Double_Window* make_window1() { return EffectsWindow = EmptyWindow(520, 620, "Effects"); }
Fl_Double_Window* make_window5() { return SubWindow = EmptyWindow(460, 280, "Submix Matrix"); }
Fl_Double_Window* make_window6() { return VCAWindow = EmptyWindow(460, 280, "VCA Matrix"); }
Fl_Double_Window* make_window7() { return ReverbWindow = EmptyWindow(410, 255, "Reverb"); }
void UpdateEffects() {}
void LoadEffectControls() {}
void LoadReverbControls() {}
void ShowCurrentSlotName() {}
void RefreshEffectsNameFromSelector() {}
void UpdateSubmix() {}
void UpdateVCA() {}
