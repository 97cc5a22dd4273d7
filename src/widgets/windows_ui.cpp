// The pointers of the eight windows and of the file chooser opened last,
// the class and icon every window carries, and the Mix command behind
// every window's "Mix" button.
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_File_Chooser.H>
#include <FL/Fl_RGB_Image.H>

#include <vector>

#include "widgets/icon_pixels.h"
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
}  // namespace

void SetWindowIdentity() {
  // The toolkit writes the class as the instance name and, capitalised, as
  // the class name.
  Fl_Window::default_xclass("faderwerk");
  // The toolkit keeps pointers to the pictures: they live as long as the
  // program, and so does the list that holds them (never destroyed, so that
  // the pictures stay reachable after the static destructors have run).
  static auto* pictures = new std::vector<Fl_RGB_Image*>;
  if (!pictures->empty()) return;
  for (int i = 0; i < kIconPixelsCount; ++i)
    pictures->push_back(
        new Fl_RGB_Image(kIconPixels[i].rgba, kIconPixels[i].size, kIconPixels[i].size, 4));
  Fl_Window::default_icons(const_cast<const Fl_RGB_Image**>(pictures->data()),
                           static_cast<int>(pictures->size()));
}

void SetMixCommand(void (*mix)()) { g_mix_command = mix; }

void MixCommand() {
  if (g_mix_command) g_mix_command();
}
