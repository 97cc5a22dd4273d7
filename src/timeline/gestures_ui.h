// The Timeline's editing gestures: what the mouse and keys do to points
// (add, select, move, delete, nudge, copy, cut, paste), each ending in one
// named undo step through the point edits of point_edit.h. The view says
// what it shows (its lanes, their maps and marks); the gestures keep the
// selection, the drag in progress and the copied points.
#pragma once

#include <string>
#include <vector>

#include "timeline/point_edit.h"

class Fl_Toggle_Button;
class Fl_Choice;

// One lane as the view shows it: in the overlay every curve is a lane over
// the one plot; in the Lanes view each has its own.
struct GestureLane {
  TimelineStrip strip;
  const PointTable* table;
  TimelineMap map;
};

// What the view shows now.
struct GestureScene {
  std::vector<GestureLane> lanes;
  std::vector<PointMark> marks;  // the marks a click can take
  std::vector<int> mark_lane;    // the lane of each mark
  bool overlay = true;
  int selected_index = -1;  // the Faders window's index
  // Seconds per pixel of the time axis.
  double SecondsPerPixel() const;
  // The lane at screen point x, y: in the Lanes view the one it is in, in
  // the overlay the curve nearest within reach pixels; -1 for none.
  int LaneAt(int x, int y, int reach) const;
  PointRef PointOf(int mark) const;
};

extern Fl_Toggle_Button* TimelineSnap;  // "snap": dragged times snap (Ctrl held: not)
extern Fl_Choice* TimelineGrid;         // the snapping grid's step

// Builds the snapping controls of the toolbar at x, y.
void BuildSnapControls(int x, int y);
// The grid step chosen now, in seconds (0: no grid).
double SnapGridSeconds();

// A time set in the ruler (the locate marker) snapped as a dragged point's
// time is, when snapping is on; spp is the seconds per pixel in view.
double SnapRulerTime(double t, double spp);

class TimelineGestures {
 public:
  // A left button press: 1 when a gesture took it (a point, an added point,
  // a rubber band); 0 leaves it to the view (index lines, the ruler).
  int Push(const GestureScene& s, bool may_band);
  // Starts a rubber band at the press (when nothing else took it).
  void BeginBand();
  void Drag(const GestureScene& s);
  void Release(const GestureScene& s);
  // Keys over the plot: Delete, Escape, arrows, Ctrl+C/X/V. 1 when used.
  int Key(const GestureScene& s, bool mouse_over);
  // A gesture cut short (the window hidden): a move goes back.
  void Cancel();
  bool Active() const { return mode_ != Mode::Idle; }
  bool Moving() const { return mode_ == Mode::Move || mode_ == Mode::Ramp || mode_ == Mode::Shape; }
  bool IsSelected(const PointRef& p) const;
  // Draws the selection's frames and the rubber band over the marks.
  void Draw(const GestureScene& s) const;
  // The read-out while a point moves: its time and value.
  std::string MoveReadout() const;
  int MoveLane() const { return grab_lane_; }
  void ClearSelection() { selection_.clear(); }

 private:
  enum class Mode { Idle, Move, Ramp, Shape, Band };
  void Commit(const EditResult& r);
  bool AddAt(const GestureScene& s, int x, int y);
  void Nudge(double dt, double dv);
  void Paste(const GestureScene& s, bool mouse_over);
  void DeleteSelection(const char* verb);
  void DropInactive();
  // The marks of the ramps' starts (the lane of each in lane_of).
  std::vector<PointMark> RampStarts(const GestureScene& s, std::vector<int>& lane_of) const;
  // Alt+drag on a ramp: its shape.
  bool BeginShape(const GestureScene& s, int x, int y);
  void NameOnce();

  Mode mode_ = Mode::Idle;
  std::vector<PointRef> selection_;
  PointMove move_;
  SnapTargets snap_;
  PointRef grab_{nullptr, 0, 0};
  int grab_lane_ = -1, push_x_ = 0, push_y_ = 0, band_x_ = 0, band_y_ = 0;
  bool time_free_ = false;  // the drag went far enough sideways to move in time
  bool moved_ = false;      // the drag moved the points at all
  bool named_ = false;      // the drag's step has its name
  double grab_end_ = 0, grab_value_ = 0, shown_time_ = 0, shown_value_ = 0;
  bool band_adds_ = false;
  Clip clip_;
  int clip_lane_ = 0;  // the lane the first copied lane came from
};
