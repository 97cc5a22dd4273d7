// The progress window of a mix: while the engine renders, the event loop
// goes on, a modal window shows the engine's progress and its last error
// line, and its Cancel button (or closing the window, or Escape) stops the
// engine.
#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Progress.H>

#include <cstdio>
#include <cstdlib>

#include "app/engine_run.h"
#include "app/engine_watch_ui.h"
#include "app/mix_ui.h"
#include "model/model.h"
#include "widgets/widgets_ui.h"

Fl_Double_Window* MixProgressWindow = nullptr;
Fl_Progress* MixProgressBar = nullptr;
Fl_Button* MixCancelButton = nullptr;
Fl_Box* MixMessage = nullptr;

namespace {

// The run Mix is waiting for; null when no mix is running.
EngineRun* g_run = nullptr;
// The event loop's watch on its pipes.
EngineWatch g_watch;

void ShowPercent(int percent) {
  MixProgressBar->value(static_cast<float>(percent));
  char text[8];
  std::snprintf(text, sizeof text, "%d%%", percent);
  MixProgressBar->copy_label(text);
}

// The engine's error lines as they come: the last one stays in view under
// the bar (two lines of it; the status line gets the whole reason).
void ShowErrorLine(const std::string& line) {
  MixMessage->copy_label(CutWithEllipsis(line, STATUS_CELL - 1).c_str());
}

void CancelMix() {
  if (!g_run || g_run->Ended()) return;
  g_run->Cancel();
  MixProgressBar->copy_label("Stopping...");
  MixCancelButton->deactivate();
}

void OnCancel(Fl_Widget*, void*) { CancelMix(); }

// A program that quits during a mix asks the engine to stop first, so that
// it does not render on unseen (it removes its unfinished output itself).
void StopEngineAtExit() {
  if (g_run) g_run->Cancel();
}

void BuildMixProgressWindow() {
  auto* w = new Fl_Double_Window(300, 130, "Mixing");
  MixProgressWindow = w;
  w->color(static_cast<Fl_Color>(color));
  MixProgressBar = new Fl_Progress(15, 20, 270, 25);
  MixProgressBar->minimum(0);
  MixProgressBar->maximum(100);
  MixProgressBar->selection_color(static_cast<Fl_Color>(175));
  MixProgressBar->labelsize(12);
  MixCancelButton = new Fl_Button(110, 60, 80, 25, "Cancel");
  MixCancelButton->labelsize(12);
  MixCancelButton->callback(OnCancel);
  MixMessage = new Fl_Box(10, 90, 280, 34);
  MixMessage->box(FL_NO_BOX);
  MixMessage->labelsize(12);
  MixMessage->align(FL_ALIGN_INSIDE | FL_ALIGN_TOP_LEFT | FL_ALIGN_WRAP | FL_ALIGN_CLIP);
  w->end();
  w->set_modal();
  // The window manager's close button and Escape both end here.
  w->callback(OnCancel);
  std::atexit(StopEngineAtExit);
}

}  // namespace

bool MixRunning() { return g_run != nullptr; }

void WaitForEngine(EngineRun& run) {
  if (!MixProgressWindow) BuildMixProgressWindow();
  g_run = &run;
  ShowPercent(0);
  MixCancelButton->activate();
  run.SetProgressCallback(ShowPercent);
  MixMessage->copy_label("");
  run.SetErrorLineCallback(ShowErrorLine);

  // Headless callers (the tests) have no window on screen and get none.
  if (Fl::first_window()) {
    MixProgressWindow->color(static_cast<Fl_Color>(color));
    if (ControlWindow && ControlWindow->shown()) {
      MixProgressWindow->position(
          ControlWindow->x() + (ControlWindow->w() - MixProgressWindow->w()) / 2,
          ControlWindow->y() + (ControlWindow->h() - MixProgressWindow->h()) / 2);
    }
    MixProgressWindow->show();
  }
  g_watch.Start(&run);
  // The engine's end is noticed by polling; its output wakes the loop at
  // once through the watched pipe.
  while (!run.Poll()) {
    Fl::wait(0.1);
    g_watch.Drop(false);
  }
  g_watch.Drop(true);

  MixProgressWindow->hide();
  run.SetProgressCallback(nullptr);
  run.SetErrorLineCallback(nullptr);
  g_run = nullptr;
}
