// The control window: status line, Mix, Recall and Store menus, Quit, the
// Project menu, and the Show/Hide buttons of the editor windows.
#include "app/control_ui.h"

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Menu_Button.H>
#include <FL/Fl_Multiline_Output.H>
#include <FL/Fl_Output.H>

#include <cstdlib>

#include "app/commands.h"
#include "app/mix_ui.h"
#include "app/playback_ui.h"
#include "app/project_folder.h"
#include "app/project_folder_ui.h"
#include "app/questions_ui.h"
#include "document/document.h"
#include "effects/effects_ui.h"
#include "faders/faders_ui.h"
#include "history/history_ui.h"
#include "model/model.h"
#include "recovery/recovery_ui.h"
#include "settings/settings.h"
#include "settings/settings_ui.h"
#include "timeline/timeline_ui.h"
#include "widgets/widgets_ui.h"

Fl_Output* TextResponse = nullptr;

namespace {
void LoadWindowsAfterStatus();
}

void UpdateGUI() {
  LoadEffectControls();
  LoadReverbControls();
  ShowStatusBuffer();
  LoadWindowsAfterStatus();
}

namespace {

// UpdateGUI's loads after the status line.
void LoadWindowsAfterStatus() {
  UpdateSolos();
  UpdateMutes();
  UpdateVolumes();
  UpdatePan();
  UpdateOffset();
  UpdateRamp();
  UpdateShape();
  UpdateTime();
  UpdateChannelActive();
  UpdateIndexActive();
  UpdateCueName();
  UpdateMixName();
  UpdatePreferences();
  UpdateSubmix();
  UpdateVCA();
  UpdateNames();
}

}  // namespace

void RefreshAllWindows() {
  // The Faders refresh first, as moving the time index runs it, then every
  // window's loads. The status line keeps what the caller reports.
  StageVolWerkUpdate();
  LoadEffectControls();
  LoadReverbControls();
  LoadWindowsAfterStatus();
}

namespace {

void ShowWindow(Fl_Double_Window* w) {
  if (w) w->show();  // show() on a shown window raises it
}

void HideWindow(Fl_Double_Window* w) {
  if (w) w->hide();
}

void StatusToControlWindow(const char* text) {
  if (!TextResponse) return;
  TextResponse->value(text);
  // The whole text also as the tooltip, for a report longer than the
  // lines the status line shows.
  TextResponse->copy_tooltip(text != nullptr && text[0] != '\0' ? text : nullptr);
}

// The toolkit runs a window's callback for the window manager's close and
// for Escape. Closing the control window quits as Quit does; Escape does
// nothing here, since it would end the program (or leave it running with
// no way back to this window) on a single key.
void OnControlWindow(Fl_Widget*, void*) {
  if (Fl::event() == FL_SHORTCUT && Fl::event_key() == FL_Escape) return;
  ProgramExit();
}

// One Show/Hide pair under its caption.
struct WindowGroup {
  const char* caption;
  int caption_x, caption_y;
  int show_x, hide_x, button_y;
  int key;  // letter of the Ctrl (show) and Ctrl+Shift (hide) shortcuts
  void (*show)();
  void (*hide)();
};

// user_data points at the group's show or hide member.
void RunGroupOperation(Fl_Widget*, void* op) { (*static_cast<void (*const*)()>(op))(); }

const WindowGroup kWindowGroups[] = {
    {"Faders", 30, 47, 8, 50, 71, 'f', ShowFaders, HideFaders},
    {"Effects", 127, 47, 103, 145, 71, 'e', ShowEffects, HideEffects},
    {"Reverb", 222, 47, 198, 240, 71, 'r', ShowReverb, HideReverb},
    {"Subs", 34, 102, 10, 52, 127, 'g', ShowSubs, HideSubs},
    {"VCAs", 127, 102, 103, 145, 127, 'v', ShowVCAs, HideVCAs},
    {"Preferences", 224, 103, 198, 240, 127, 'p', ShowPrefs, HidePrefs},
    {"Timeline", 30, 157, 8, 50, 181, 't', ShowTimeline, HideTimeline},
};

}  // namespace

Fl_Menu_Item menu_Recall[] = {
    {"Recall Faders / Effects", 0, Call<StageReadFromFile>, nullptr, 0, FL_NORMAL_LABEL, 0, 14, 0},
    {"Recall Track Names", 0, Call<ReadTracksFile>, nullptr, 0, FL_NORMAL_LABEL, 0, 14, 0},
    {"Recall Preferences", 0, Call<ReadPreferencesFile>, nullptr, 0, FL_NORMAL_LABEL, 0, 14, 0},
    {"Recall All", 0, Call<RecallAll>, nullptr, 0, FL_NORMAL_LABEL, 0, 14, 0},
    {nullptr, 0, nullptr, nullptr, 0, 0, 0, 0, 0}};

namespace {

// A single store, once the project has a folder to be stored in.
template <void (*Store)()>
void StoreInProjectFolder(Fl_Widget*, void*) {
  if (ProjectFolderReadyForStore()) Store();
}

}  // namespace

Fl_Menu_Item menu_Store[] = {
    {"Store Faders / Effects", 0, StoreInProjectFolder<StageWriteToFile>, nullptr, 0,
     FL_NORMAL_LABEL, 0, 14, 0},
    {"Store Track Names", 0, StoreInProjectFolder<WriteTracksFile>, nullptr, 0, FL_NORMAL_LABEL, 0,
     14, 0},
    {"Store Preferences", 0, StoreInProjectFolder<WritePreferencesFile>, nullptr, 0,
     FL_NORMAL_LABEL, 0, 14, 0},
    {"Store All", FL_CTRL + 's', Call<SaveAll>, nullptr, 0, FL_NORMAL_LABEL, 0, 14, 0},
    {nullptr, 0, nullptr, nullptr, 0, 0, 0, 0, 0}};

void ShowFaders() { ShowWindow(FadersWindow); }
void HideFaders() { HideWindow(FadersWindow); }
void ShowEffects() { ShowWindow(EffectsWindow); }
void HideEffects() { HideWindow(EffectsWindow); }
void ShowReverb() { ShowWindow(ReverbWindow); }
void HideReverb() { HideWindow(ReverbWindow); }
void ShowSubs() { ShowWindow(SubWindow); }
void HideSubs() { HideWindow(SubWindow); }
void ShowVCAs() { ShowWindow(VCAWindow); }
void HideVCAs() { HideWindow(VCAWindow); }
void ShowPrefs() {
  UpdatePreferences();
  ShowWindow(PrefsWindow);
}
void HidePrefs() { HideWindow(PrefsWindow); }

void ProgramExit() {
  if (!MayQuit()) return;
  RecoveryQuitting();
  std::exit(0);
}

Fl_Double_Window* make_window4() {
  auto* w = new Fl_Double_Window(390, 210, "Faderwerk");
  ControlWindow = w;
  w->color(static_cast<Fl_Color>(kDefaultColor));

  // Two lines across the window, long reports wrapped at word ends.
  auto* status = new Fl_Multiline_Output(8, 6, 374, 36);
  status->wrap(1);
  TextResponse = status;
  TextResponse->labelsize(12);
  TextResponse->textsize(12);
  // The status line only shows text. Were it to hold the keyboard focus (it
  // is the window's first widget), it would swallow Ctrl+M as Enter before
  // the Mix button's shortcut could see it.
  TextResponse->clear_visible_focus();

  auto* mix = new Fl_Button(295, 50, 82, 20, "Mix");
  mix->shortcut(FL_CTRL + 'm');
  mix->callback(Call<Mix>);

  auto* recall = new Fl_Menu_Button(295, 80, 82, 20, "Recall");
  recall->menu(menu_Recall);
  auto* store = new Fl_Menu_Button(295, 110, 82, 20, "Store");
  store->menu(menu_Store);

  auto* quit = new Fl_Button(336, 140, 41, 20, "Quit");
  quit->shortcut(FL_CTRL + 'q');
  quit->callback(Call<ProgramExit>);

  // Open Project Folder… (Ctrl+O), Open Recent, New Project in Folder….
  MakeProjectMenu(295, 170, 82, 20);

  for (const WindowGroup& g : kWindowGroups) {
    auto* caption = new Fl_Box(g.caption_x, g.caption_y, 32, 16, g.caption);
    caption->box(FL_NO_BOX);
    caption->color(static_cast<Fl_Color>(48));
    caption->labelcolor(static_cast<Fl_Color>(215));
    caption->labelsize(12);

    auto* show = new Fl_Button(g.show_x, g.button_y, 40, 20, "Show");
    show->labelsize(12);
    show->shortcut(FL_CTRL + g.key);
    show->callback(RunGroupOperation, const_cast<void (**)()>(&g.show));

    auto* hide = new Fl_Button(g.hide_x, g.button_y, 40, 20, "Hide");
    hide->labelsize(12);
    hide->color(static_cast<Fl_Color>(45));
    hide->shortcut(FL_CTRL + FL_SHIFT + g.key);
    hide->callback(RunGroupOperation, const_cast<void (**)()>(&g.hide));
  }

  w->end();
  w->callback(OnControlWindow);
  SetStatusSink(StatusToControlWindow);
  return w;
}

void BuildAllWindows(bool show_control) {
  InstallKeyRouting();
  // Plain logic (the readers, the stores, undo) asks for the whole refresh,
  // and every window's Mix button runs the one Mix command.
  SetRefreshHook(RefreshAllWindows);
  SetMixCommand(Mix);
  // The first store in a folder nobody chose asks where to store.
  SetStoreFolderAsker(AskStoreFolder);
  SetOverwriteQuestion(AskOverwrite);
  make_window1();
  make_window2();
  make_window3();
  make_window5();
  make_window6();
  make_window7();
  make_window8();
  make_window4();
  InstallUndoHistory();
  InstallPlayback();
  if (show_control) ControlWindow->show();
}
