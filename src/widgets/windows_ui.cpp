// The pointers of the eight windows and of the file chooser opened last,
// the class and icon every window carries, and the Mix command behind
// every window's "Mix" button.
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_File_Chooser.H>
#include <FL/Fl_RGB_Image.H>

#include <memory>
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
  // The toolkit copies the pictures it is given, so they can go when it has
  // them; it is given them once.
  static bool given = false;
  if (given) return;
  given = true;
  std::vector<std::unique_ptr<Fl_RGB_Image>> pictures;
  std::vector<const Fl_RGB_Image*> list;
  for (int i = 0; i < kIconPixelsCount; ++i) {
    const int size = kIconPixels[i].size;
    pictures.push_back(std::make_unique<Fl_RGB_Image>(kIconPixels[i].rgba, size, size, 4));
    list.push_back(pictures.back().get());
  }
  Fl_Window::default_icons(list.data(), static_cast<int>(list.size()));
}

void SetMixCommand(void (*mix)()) { g_mix_command = mix; }

void MixCommand() {
  if (g_mix_command) g_mix_command();
}
