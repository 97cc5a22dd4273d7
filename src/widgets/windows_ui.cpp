// The pointers of the eight windows and of the file chooser opened last,
// and the Mix command behind every window's "Mix" button.
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_File_Chooser.H>

#include "widgets/widgets_ui.h"

Fl_Double_Window* EffectsWindow = nullptr;
Fl_Double_Window* FadersWindow = nullptr;
Fl_Double_Window* PrefsWindow = nullptr;
Fl_Double_Window* ControlWindow = nullptr;
Fl_Double_Window* SubWindow = nullptr;
Fl_Double_Window* VCAWindow = nullptr;
Fl_Double_Window* ReverbWindow = nullptr;
Fl_Double_Window* TimelineWindow = nullptr;
Fl_File_Chooser* CH = nullptr;

namespace {
void (*g_mix_command)() = nullptr;
}

void SetMixCommand(void (*mix)()) { g_mix_command = mix; }

void MixCommand() {
  if (g_mix_command) g_mix_command();
}
