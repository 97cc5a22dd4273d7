// The Timeline window (its pointer is with the other windows' in
// widgets_ui.h) and its transport row.
#pragma once

class Fl_Check_Button;
class Fl_Button;
class Fl_Double_Window;
class Fl_Input;
class Fl_Toggle_Button;
class Fl_Choice;
class Fl_Scrollbar;
class LevelMeter;
class TimelineView;

// ---------------------------------------------------------------------------
// The Timeline window
// ---------------------------------------------------------------------------

extern TimelineView* TimelineDisplay;      // the plot with curves and index lines
extern Fl_Check_Button* TimelineWithVcas;  // adds each channel's VCA levels
extern Fl_Toggle_Button* TimelineLanes;    // "Lanes": the Lanes view instead of the overlay
extern Fl_Button* TimelineFit;             // "fit": the whole project in view
extern Fl_Choice* TimelineLaneHeight;      // lane height: "Small", "Medium", "Large"
extern Fl_Scrollbar* TimelineLaneScroll;   // scrolls the lanes when they do not fit

// Builds the Timeline window, hidden.
Fl_Double_Window* make_window8();
// Home and End select the first and last active index in time, Page Up
// and Page Down (or [ and ]) the one before and after the selected one, in
// the Faders and Timeline windows: Page Up and Page Down whatever has the
// keyboard, [ and ] also in a number field (a text field types them), Home
// and End where no editable field has it (in one they move its cursor).
// The Timeline's builder installs them.
void InstallIndexKeys();
// The Timeline's window: its toolbar wraps onto more rows when it is
// narrow, and the plot takes the rest.
Fl_Double_Window* NewTimelineFrame(int w, int h, const char* title);
// Places the toolbar's controls for a window w x h and the plot below
// them; gives the toolbar's height.
int LayOutTimelineToolbar(int w, int h);
// Puts the plot below the toolbar's top pixels in a window w x h, above the
// time scrollbar's row.
void PlaceTimelineView(int top, int w, int h);
void ShowTimeline();
void HideTimeline();
// Switches between the overlay and the Lanes view (the L key).
void ToggleTimelineLanes();
// Waits until the lanes' overviews asked for so far are read (tests and
// benchmarks; the window itself never waits).
void WaitForTimelineOverviews();

// True when anything the Timeline draws from (the timeline, index, name and
// VCA tables, the Faders window's index and bank, the VCA toggle, the
// background colour) changed since the last call. While the window is shown
// it is asked after every event the program handled, and redraws on true.
bool TimelineChanged();

// What a click on an index line does: selects stored index i in the Faders
// window as typing its number into the time index field would.
void TimelineSelectIndex(int index);
// What a drag of a point of the selected index does: level db on strip
// (1..13) of the Faders window, stored as the strip's own level edit would.
// False (nothing stored) when the strip has no slot in the bank.
bool TimelineStoreLevel(int strip, double db);
// Draws the whole Timeline view at w x h into the current drawing surface
// (an offscreen buffer): what the redraw benchmark times.
void DrawTimelineForBenchmark(int w, int h);

// ---------------------------------------------------------------------------
// The transport: the Timeline window's row for playback
// ---------------------------------------------------------------------------

extern Fl_Button* TimelinePlay;                // "Play", "Stop" while playing
extern Fl_Input* TimelineDevice;               // "Device": the play device's name
extern Fl_Check_Button* TimelinePlayAfterMix;  // "Play after Mix": play mode

// What the transport asks of the program's playback; the program sets them
// (the Timeline knows nothing of the engine).
struct TransportHooks {
  void (*toggle)() = nullptr;              // Play/Stop
  void (*seek)(double seconds) = nullptr;  // play on from a clock time
  bool (*playing)() = nullptr;             // whether something plays now
};
void SetTransportHooks(const TransportHooks& hooks);
// Builds the transport row at x, y inside the window being built.
void BuildTransport(int x, int y);
// The master's meter with its momentary loudness (master_meter_ui.cpp).
extern LevelMeter* TimelineMasterMeter;
void BuildMasterMeter(int x, int y);
// The stores of the Device field (when it is committed) and of "Play after
// Mix".
void StoreDeviceName();
void PlayModeToArray();
// Loads the Device field and "Play after Mix" from the project (a field
// holding typing not yet committed keeps it) and the button's label from
// the playback.
void UpdateTransport();

// The playhead: the clock time being heard (NaN: none), drawn as a line
// across the Timeline; setting it redraws the Timeline when it moved.
void SetPlayhead(double seconds);
double Playhead();
// A click in the ruler at a clock time: moves the playback there and returns
// true while something plays; false (nothing done) otherwise.
bool TransportSeek(double seconds);
// The locate marker: where Space and Play start instead of the selected
// index's time (a click in the ruler while stopped sets it). It holds
// while the selected index stays the one selected when it was set; NaN
// when there is none. Setting NaN clears it.
void SetLocateMarker(double seconds);
double LocateMarker();
