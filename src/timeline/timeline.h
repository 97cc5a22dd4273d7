// Timeline: the automation arithmetic that the engine renders with and the
// Timeline window draws with (a slot's level over clock time), and the
// mapping of the window's plot and lanes. Plain logic without FLTK: the
// engine links it, and tests drive it without a display. The window itself
// is in timeline_ui.h.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "model/envelope.h"
#include "model/levels.h"
#include "model/model.h"

// ---------------------------------------------------------------------------
// Automation arithmetic (shared with the engine)
// ---------------------------------------------------------------------------

namespace automation {

// The VCAs (1..8, in order) whose levels add to a fader's level: with
// with_vcas, those a regular channel is assigned to; none otherwise.
std::vector<int> FaderVcas(int slot, bool with_vcas);
// The envelopes whose levels add up (in dB) to a fader's level: the slot's
// own first, then those of its FaderVcas.
std::vector<Envelope> FaderEnvelopes(int slot, bool with_vcas);
// Sum in dB of the envelopes' levels at time t (0 dB for none); silence
// when any one of them is at silence (a VCA at -inf silences its channels).
double FaderLevelAt(const std::vector<Envelope>& envelopes, double t);

// Gain of a fader whose level is the sum (in dB) of several envelopes (a
// channel and its VCAs), evaluated per block: exact levels every
// CONTROL_STEP samples, linear gain in between, so that ramps are smooth.
//
// The same arithmetic serves any value that is turned into a gain: with
// to_gain, the values (a pan, say) go through it instead of DbToGain, at
// the same knots, with the same linear gain in between.
class FaderGain {
 public:
  using ToGain = double (*)(double value, const void* context);
  void Setup(double fs, std::vector<Envelope> envelopes, ToGain to_gain = nullptr,
             const void* context = nullptr);
  // Gains for frames [frame, frame + n): returns true with a single gain in
  // `constant` when it does not change, else fills gains[0..n).
  bool Gains(long long frame, int n, float* gains, float& constant) const;
  double LevelDbAt(long long frame) const;
  static constexpr int CONTROL_STEP = 16;

 private:
  double LevelDbBefore(double t) const;      // the level just before time t
  long long FirstFrameFrom(double t) const;  // first frame at or after time t
  double Gain(double value) const { return to_gain_ ? to_gain_(value, context_) : DbToGain(value); }
  double fs_ = 44100;
  std::vector<Envelope> envs_;
  ToGain to_gain_ = nullptr;
  const void* context_ = nullptr;
};

}  // namespace automation

// ---------------------------------------------------------------------------
// What the Timeline shows (plain logic)
// ---------------------------------------------------------------------------

// One curve: a strip of the Faders window's bank and the slot it shows.
struct TimelineStrip {
  int strip;  // 1..13
  int slot;   // 0..143
};
// The strips of a bank that have a slot, in strip order (the submix and VCA
// strips of banks 9..12 are left out).
std::vector<TimelineStrip> TimelineStrips(int bank);

// One curve of the Timeline: a strip's slot, its own automation points (with
// the stored index of each) and the VCAs whose levels add to it.
struct TimelineCurve {
  TimelineStrip strip;
  std::vector<automation::Point> points;
  std::vector<int> indices;
  std::vector<int> vcas;
};
// The curves of a bank's strips; with_vcas adds each channel's VCAs.
std::vector<TimelineCurve> TimelineCurves(int bank, bool with_vcas);
// The levels the Timeline draws: for each curve, its level in dB at each of
// times, the slot's own envelope plus those of its VCAs summed as the engine
// sums them (FaderLevelAt), each VCA worked out once for all its channels.
std::vector<std::vector<double>> TimelineLevels(const std::vector<TimelineCurve>& curves,
                                                const std::vector<double>& times);

// The end of the time axis in seconds: a little past the last active time
// index (and past the end of the ramps of the given slots' points), never
// less than a few seconds; finite whatever the tables hold.
double TimelineEnd(const std::vector<int>& slots);

// Stored index of the active time index whose line is nearest to time t,
// within tolerance seconds; -1 when none is that near. Where several lines
// share the time, a click on them steps through them: the one after
// `selected` among them (the first when selected is not one of them).
int IndexNearTime(double t, double tolerance, int selected);

// Maps the plot rectangle of the Timeline to time and level and back: time
// runs linearly from t0 at the left edge to t1 at the right; levels from
// TOP_DB at the top down to FLOOR_DB run linearly, and below that a narrow
// band at the bottom takes FLOOR_DB down to SILENCE_DB, shown as -inf.
//
// A pan lane maps pans instead (ValueScale::Pan): from -100 (left) at the top
// edge to +100 (right) at the bottom, the centre in the middle; DbToY and
// YToDb then map pans.
enum class ValueScale { Level, Pan };
class TimelineMap {
 public:
  static constexpr double TOP_DB = 12.0;
  static constexpr double FLOOR_DB = -60.0;
  static constexpr int FLOOR_BAND = 24;  // pixels below FLOOR_DB

  TimelineMap(int x, int y, int w, int h, double t0, double t1,
              ValueScale scale = ValueScale::Level);
  // The same plot with another value scale.
  TimelineMap WithScale(ValueScale scale) const;
  double TimeToX(double t) const;
  double XToTime(double x) const;
  // Any level (also NaN or infinite) lands inside the plot; silence and
  // below at the bottom edge.
  double DbToY(double db) const;
  double YToDb(double y) const;
  ValueScale Scale() const { return scale_; }
  // The values at the bottom and the top edge's end of the scale: silence
  // and TOP_DB, or -100 and 100.
  double Lowest() const;
  double Highest() const;
  int x() const { return x_; }
  int y() const { return y_; }
  int w() const { return w_; }
  int h() const { return h_; }
  double t0() const { return t0_; }
  double t1() const { return t1_; }
  // Bottom of the linear part, where FLOOR_DB stands.
  double FloorY() const;

 private:
  int x_, y_, w_, h_;
  double t0_, t1_;
  ValueScale scale_ = ValueScale::Level;
};

// Level (dB) after a drag: the start level moved to the level of its
// position plus dy pixels, or with fine set by 0.1 dB per pixel, then
// rounded to 0.1 dB and held to [min_db, max_db]. On a pan scale the same
// in pans (a drag down moves to the right). With dy 0 a finite start
// level comes back unchanged.
double DraggedLevel(const TimelineMap& map, double start_db, int dy, bool fine, double min_db,
                    double max_db);

// Where the toolbar's groups of controls go in a window width wide: left to
// right, gap pixels apart, the first row from first_left and the rows below
// from left, a group that does not fit on a row starting the next one.
struct ToolbarPlace {
  int x, row;
};
std::vector<ToolbarPlace> WrapToolbar(const std::vector<int>& widths, int first_left, int left,
                                      int gap, int width);

// The label of an index line within room pixels: its number and cue name
// whole when they fit, else the cue name cut with an ellipsis ("12 Bri…"),
// the number alone when only that fits, and nothing when not even the
// number does (a cut number would name another index). width gives the
// pixels a text takes; a cut never splits a UTF-8 character.
std::string FitIndexLabel(const std::string& number, const std::string& cue, int room,
                          const std::function<int(const std::string&)>& width);

// "m:ss" of a time in seconds (negative and non-finite times as "0:00").
std::string RulerLabel(double seconds);

// The hover read-out of a level: "-6.5 dB" with every digit of a level that
// a project holds, however large; "−∞ dB" at or below silence.
std::string LevelText(double db);

// A point's mark in a plot: where it stands and what it is.
struct PointMark {
  int strip, index;  // strip 1..13 and stored time index of the point
  double level;      // the point's own level (dB)
  int x, y;
};
// The marks of the curves' points (of stored index only_index alone when it
// is 0 or more) inside the map's time range. A mark stands where the
// point's ramp arrives at its level (its index's time plus its offset,
// also one before the index, plus its ramp), at its own level plus those of the curve's VCAs there.
std::vector<PointMark> PointMarks(const std::vector<TimelineCurve>& curves, const TimelineMap& map,
                                  int only_index = -1);
// The mark a click at x, y takes: the nearest within reach pixels (in the
// larger of the two distances), one of the selected index winning a tie
// with one of another index; -1 when none is that near.
int PickMark(const std::vector<PointMark>& marks, int x, int y, int selected, int reach);

// The part of the time axis in view, in seconds.
struct TimeSpan {
  double t0, t1;
};
// The narrowest view: a few milliseconds, far below one summary block per
// pixel column.
constexpr double MIN_SPAN = 0.01;
// The view zoomed by factor (below 1 zooms in) about the time anchor, which
// stays where it was on the screen; never narrower than MIN_SPAN, and a
// view that would reach past [0, end] on both sides becomes [0, end]. A
// view reaching past one side is moved back inside.
TimeSpan ZoomSpan(TimeSpan span, double anchor, double factor, double end);
// The view moved by dt seconds, kept inside [0, end].
TimeSpan ScrollSpan(TimeSpan span, double dt, double end);

// The Lanes view: one lane per strip, stacked in a scrolling area, all on
// the one time axis. Lane heights to choose from (pixels).
constexpr int LANE_HEIGHTS[3] = {64, 110, 180};
struct LaneLayout {
  int x, y, w, h;  // the area the lanes scroll in
  int lane_h;      // height of one lane
  int count;       // lanes
  int scroll;      // pixels scrolled down from the first lane
  // Top of lane k on the screen (outside the area when scrolled away).
  int LaneTop(int k) const { return y + k * lane_h - scroll; }
  // The lane at screen row py; -1 outside the area or below the last lane.
  int LaneAt(int py) const;
  // The largest scroll: the last lane's bottom at the area's bottom.
  int MaxScroll() const;
  // The plot of lane k over the time span (a pixel apart from the next).
  TimelineMap LaneMap(int k, TimeSpan span) const;
};

// What a lane draws under its curve: the audio file and the clock time of
// its first frame, or a note of why there is none.
struct LaneAudio {
  std::string path;  // empty: no waveform
  double start = 0;  // clock time of the file's first frame (seconds)
  std::string note;  // shown in an empty lane ("not rendered")
};
// A regular channel draws its track file; the master the rendered mix when
// it is there and not older than any of the project files in the working
// folder, else "not rendered"; a submix its stem beside the mix under the
// same rule (else nothing); VCAs draw none.
LaneAudio LaneSource(int slot);
