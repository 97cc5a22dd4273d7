// PENDING: placeholders until the Preferences window and its files are
// built (issue 5).
#include <FL/Fl_Double_Window.H>

#include "core/core.h"
#include "settings/settings.h"

Fl_Double_Window* make_window3() {
  auto* w = new Fl_Double_Window(430, 375, "Preferences");
  w->color(static_cast<Fl_Color>(97));
  w->end();
  PrefsWindow = w;
  return w;
}
void UpdatePreferences() {}
void SetColor() {}
void WritePreferencesFile() {}
void ReadPreferencesFile() {}
void WriteTracksFile() {}
void ReadTracksFile() {}
