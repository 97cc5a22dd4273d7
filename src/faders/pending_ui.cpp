// PENDING: placeholders until the Faders window is built (issue 3).
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Spinner.H>

#include "core/core.h"
#include "faders/faders.h"

// Supplies an empty Faders window and refreshes that do nothing. TimeIndex and Bank stay null,
// since make_window2 creates no spinners, so code that reads them has to test for null first.
Fl_Spinner* TimeIndex = nullptr;
Fl_Spinner* Bank = nullptr;

Fl_Double_Window* make_window2() {
  auto* w = new Fl_Double_Window(620, 575, "Faders");
  w->color(static_cast<Fl_Color>(97));
  w->end();
  FadersWindow = w;
  return w;
}
void StageVolWerkUpdate() {}
void UpdateVolumes() {}
void UpdateOffset() {}
void UpdateRamp() {}
void UpdateShape() {}
void UpdateChannelActive() {}
void UpdatePan() {}
void UpdateSolos() {}
void UpdateMutes() {}
void UpdateTime() {}
void UpdateIndexActive() {}
void UpdateCueName() {}
void UpdateMixName() {}
void UpdateDisplayNumbers() {}
void UpdateNames() {}
void StoreNames() {}
