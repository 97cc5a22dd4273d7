// The Timeline window's transport row: Play/Stop, the play device's name and
// the play mode, and the playhead that the Timeline draws. The playback
// itself belongs to the program, reached through the hooks it sets.
#include <FL/Fl.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Check_Button.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Input.H>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "faders/faders_ui.h"
#include "model/model.h"
#include "timeline/timeline_ui.h"
#include "timeline/timeline_view_ui.h"
#include "widgets/widgets_ui.h"

Fl_Button* TimelinePlay = nullptr;
Fl_Input* TimelineDevice = nullptr;
Fl_Check_Button* TimelinePlayAfterMix = nullptr;

namespace {

TransportHooks g_hooks;
double g_playhead = NAN;
double g_marker = NAN;    // the locate marker (seconds)
int g_marker_index = -1;  // the index selected when it was set

bool Playing() { return g_hooks.playing && g_hooks.playing(); }

void OnPlay(Fl_Widget*, void*) {
  if (g_hooks.toggle) g_hooks.toggle();
  UpdateTransport();
}

// Texts on the window's own background stay readable whatever its colour.
void FollowColor() {
  const Fl_Color text = fl_contrast(FL_BLACK, static_cast<Fl_Color>(color));
  for (Fl_Widget* w :
       {static_cast<Fl_Widget*>(TimelineDevice), static_cast<Fl_Widget*>(TimelinePlayAfterMix)}) {
    if (w && w->labelcolor() != text) {
      w->labelcolor(text);
      w->redraw();
    }
  }
}

// The widgets follow the project and the playback after every event (an
// undo, a recall, the end of a playback all change what they show).
void FollowProject(void*) {
  if (TimelineWindow && TimelineWindow->shown()) UpdateTransport();
}

}  // namespace

void SetTransportHooks(const TransportHooks& hooks) { g_hooks = hooks; }

void BuildTransport(int x, int y) {
  TimelinePlay = new Fl_Button(x, y, 60, 20, "Play");
  TimelinePlay->labelsize(12);
  TimelinePlay->tooltip(
      "Plays from the locate marker (a click in the ruler) or the selected time index, or stops "
      "(Space)");
  TimelinePlay->callback(OnPlay);
  TimelinePlay->clear_visible_focus();

  TimelineDevice = NewTextField(x + 120, y, 130, 20, "Device");
  TimelineDevice->labelsize(12);
  TimelineDevice->textsize(12);
  TimelineDevice->maximum_size(DEVICE_CELL - 1);
  TimelineDevice->tooltip(
      "The ALSA device to play on: \"default\" (the desktop's sound server), or one such as "
      "\"plughw:1,0\"");
  TimelineDevice->when(FL_WHEN_RELEASE | FL_WHEN_ENTER_KEY);
  TimelineDevice->callback(Call<StoreDeviceName>);

  TimelinePlayAfterMix = new Fl_Check_Button(x + 260, y, 120, 20, "Play after Mix");
  TimelinePlayAfterMix->labelsize(12);
  TimelinePlayAfterMix->tooltip("After Mix has written the mix, plays it on the device");
  TimelinePlayAfterMix->callback(Call<PlayModeToArray>);
  TimelinePlayAfterMix->clear_visible_focus();

  UpdateTransport();
  static bool hooked = false;
  if (!hooked) {
    Fl::add_check(FollowProject);
    hooked = true;
  }
}

void StoreDeviceName() {
  if (!TimelineDevice) return;
  // an empty name means the default device, as the engine takes it
  CopyToCell(DeviceName, TimelineDevice->value()[0] ? TimelineDevice->value() : "default");
  TimelineDevice->value(DeviceName);
}

void PlayModeToArray() {
  if (TimelinePlayAfterMix) PlayMode = TimelinePlayAfterMix->value() ? 1 : 0;
}

void UpdateTransport() {
  FollowColor();
  if (TimelineDevice && !TimelineDevice->changed() &&
      std::strcmp(TimelineDevice->value(), DeviceName) != 0)
    TimelineDevice->value(DeviceName);
  if (TimelinePlayAfterMix && TimelinePlayAfterMix->value() != (PlayMode == 1 ? 1 : 0))
    TimelinePlayAfterMix->value(PlayMode == 1 ? 1 : 0);
  const char* label = Playing() ? "Stop" : "Play";
  if (TimelinePlay && std::strcmp(TimelinePlay->label(), label) != 0) TimelinePlay->label(label);
}

void SetPlayhead(double seconds) {
  const bool was = std::isfinite(g_playhead), is = std::isfinite(seconds);
  if (was == is && (!is || std::fabs(seconds - g_playhead) < 1e-4)) return;
  g_playhead = seconds;
  // Every playback starts with the view following it.
  if (!was && is) FollowPlayheadAgain();
  if (TimelineWindow && TimelineWindow->shown()) TimelineWindow->redraw();
}

double Playhead() { return g_playhead; }

bool TransportSeek(double seconds) {
  if (!Playing() || !g_hooks.seek || !std::isfinite(seconds)) return false;
  g_hooks.seek(seconds < 0 ? 0 : seconds);
  return true;
}

void SetLocateMarker(double seconds) {
  const bool usable = std::isfinite(seconds) && std::fabs(seconds) < 1e7;
  g_marker = usable ? std::max(0.0, seconds) : NAN;
  g_marker_index = SelectedIndex();
  if (TimelineWindow && TimelineWindow->shown()) TimelineWindow->redraw();
}

double LocateMarker() {
  // Selecting another index says where to play from instead.
  if (SelectedIndex() != g_marker_index) g_marker = NAN;
  return g_marker;
}
