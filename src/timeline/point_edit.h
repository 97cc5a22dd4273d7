// Editing automation points with the mouse and keys of the Timeline: which
// time index a time uses or activates, moving points in time and value,
// snapping, selecting by rectangle, copying and pasting, deleting. Plain
// logic over the project's tables, written over a description of the point
// table a lane edits (the level points now), so that any table of points of
// the same shape (value, offset, ramp, shape, active flag) takes every
// gesture. The window turns events into these calls and names the step.
#pragma once

#include <string>
#include <vector>

#include "timeline/timeline.h"

// ---------------------------------------------------------------------------
// Which table of points
// ---------------------------------------------------------------------------

// A table of points: NUM_SLOTS x NUM_INDICES cells, slot-major, like Volume.
struct PointTable {
  const char* what;  // its name in step names and reports: "level"
  float* value;
  float* offset;  // seconds
  float* ramp;    // seconds
  float* shape;
  int* active;             // 1: a point here
  double lowest, highest;  // values are held to this range
  double nudge;            // one arrow key press (Shift: ten)
  const char* unit;        // " dB"
  // The value of a slot without any point (a level of 0 dB).
  double (*resting)(int slot);
  int decimals;     // as faders.txt writes the value: a new point's is rounded so
  PointParam kind;  // which of the project's kinds of point
};
// The level points: Volume, Offset, Ramp, Shape, ChanActive.
const PointTable& LevelPoints();
// The pan points (PanPoint ...) and the points of the sends to reverb 1
// and 2 (Send1Level ..., Send2Level ...).
const PointTable& PanPoints();
const PointTable& SendPoints(int reverb);
// The table of a kind of point.
const PointTable& PointsOf(PointParam kind);
// Every table of points: a point of any of them keeps its index in use and
// shares its index's time. A new table is added here.
const std::vector<const PointTable*>& AllPointTables();

// One point: a table, a slot and a stored time index.
struct PointRef {
  const PointTable* table;
  int slot, index;
};
bool operator==(const PointRef& a, const PointRef& b);
bool operator<(const PointRef& a, const PointRef& b);

// True when the point is active at an active index.
bool PointActive(const PointRef& p);
// The table's points of a slot in index order (as SlotPoints for levels),
// with the stored index of each when indices is given.
std::vector<automation::Point> TablePoints(const PointTable& table, int slot,
                                           std::vector<int>* indices = nullptr);
// The value the table's curve of a slot has at time t.
double TableValueAt(const PointTable& table, int slot, double t);
// Where a point starts (its index's time plus its offset), and where its
// ramp reaches its value (where its mark stands).
double PointStart(const PointRef& p);
double PointEnd(const PointRef& p);

// ---------------------------------------------------------------------------
// Time indices
// ---------------------------------------------------------------------------

// The index an edit at time t takes: the active index whose time is
// nearest within tolerance seconds (use), else the first free one, to be
// activated at t; index -1 when all 512 are in use.
struct IndexChoice {
  int index = -1;
  bool activate = false;
};
IndexChoice IndexForTime(double t, double tolerance);
// Activates a free index at time t: its time set, every table's points and
// its cue name cleared (what an inactive index held is never heard and
// must not come back with it).
void ActivateIndex(int index, double t);
// Sets an index's time (held to 0 and more, to the millisecond) as minutes
// and seconds with milliseconds: 75.25 s is 1, 15.250, 0.
void SetIndexTime(int index, double t);
// Active indices stepped through in time order (equal times by number):
// the first, the last, the one before or after index (the first or last
// when index is not active). -1 when no index is active.
enum class IndexStep { First, Last, Previous, Next };
int StepIndexInTime(int index, IndexStep step);

// ---------------------------------------------------------------------------
// Gestures
// ---------------------------------------------------------------------------

// What a gesture did, for the undo step and the status line.
struct EditResult {
  int changed = 0;     // points added, moved, deleted or pasted
  int refused = 0;     // points that found no free index
  int index = -1;      // the index the (last) point went to
  std::string name;    // the step's name: "add level point to channel 2"
  std::string report;  // for the status line (empty: none)
};

// The name of a slot in step names and reports: "channel 3", "submix 2",
// "VCA 1", "master".
std::string SlotName(int slot);

// Adds a point to slot at time t with the value its curve has there (so
// nothing audible changes), at IndexForTime(t, tolerance); a point already
// there is left alone. Refused when all 512 indices are in use.
EditResult AddPoint(const PointTable& table, int slot, double t, double tolerance);

// Deletes the points (their active flag goes off; no index is removed).
EditResult DeletePoints(const std::vector<PointRef>& points);
// The step's name of a gesture on the active ones of points: "delete level
// point of channel 2", "cut 3 points".
std::string PointsName(const std::string& verb, const std::vector<PointRef>& points);

// A move of points in progress: their values and their indices' times as
// they were when it began, so that every step of a drag is applied anew
// from the start.
struct PointMove {
  struct Held {
    PointRef point;
    float value, offset, ramp, shape;
  };
  std::vector<Held> points;
  // The indices whose time moves: every point at them is being moved (a
  // lone point moves its index; one that shares its index, its offset).
  std::vector<int> indices;
  std::vector<double> index_times;
};
// Begins a move of the active ones of points.
PointMove BeginMove(const std::vector<PointRef>& points);
// True when the move moves the index's time (not the point's offset).
bool MovesIndexTime(const PointMove& move, int index);
// Moves every point by dt seconds and dv in value from where it began:
// values held to the table's range, times rounded to the millisecond and
// held so that no point starts before 0. Returns the dt applied.
double ApplyMove(const PointMove& move, double dt, double dv);
// Lengthens every point's ramp by dr seconds from where it began (held to
// 0 and more, to the millisecond). Returns the dr applied to the first.
double ApplyRamp(const PointMove& move, double dr);
// Multiplies every point's ramp shape by factor from where it began, held
// to SHAPE_LOWEST .. SHAPE_HIGHEST and rounded as the file writes it.
void ApplyShape(const PointMove& move, double factor);
// Puts everything back as it was when the move began.
void CancelMove(const PointMove& move);
// The point of the table's curve of slot whose ramp runs through time t
// (its start before t, its end after); index -1 when none does.
PointRef RampAt(const PointTable& table, int slot, double t);
// The step's name of a move: "move level point of channel 2", "move 3 points".
std::string MoveName(const PointMove& move);

// ---------------------------------------------------------------------------
// Snapping
// ---------------------------------------------------------------------------

// The times a dragged time snaps to: the active index lines, the marks of
// the points not being moved (their ramps' ends), and every multiple of
// grid seconds (0: no grid).
struct SnapTargets {
  std::vector<double> times;
  double grid = 0;
};
SnapTargets SnapTargetsExcept(const std::vector<PointRef>& moving, double grid);
// t moved to the nearest target within reach seconds; t itself when none.
double SnapTime(double t, const SnapTargets& targets, double reach);

// ---------------------------------------------------------------------------
// Selection
// ---------------------------------------------------------------------------

// The marks inside the rectangle between two corners (either order, edges
// included).
std::vector<int> MarksInRect(const std::vector<PointMark>& marks, int x0, int y0, int x1, int y1);

// ---------------------------------------------------------------------------
// Copy and paste
// ---------------------------------------------------------------------------

// Copied points, lane by lane: times relative to the earliest start.
struct ClipPoint {
  double time, value, ramp, shape;
};
struct ClipLane {
  int lane;  // lanes after the first copied one (0: that one)
  const PointTable* table;
  std::vector<ClipPoint> points;
};
struct Clip {
  std::vector<ClipLane> lanes;
  int Points() const;
};
// Copies the points; lanes[k] is the lane (its place on the screen) of
// points[k].
Clip CopyPoints(const std::vector<PointRef>& points, const std::vector<int>& lanes);
// A lane that takes pasted points.
struct PasteLane {
  const PointTable* table;
  int slot;
};
// Pastes the clip at time t: its first lane onto lanes[first], the others
// onto the lanes as far after it as they were after the first when copied
// (those past the last lane are left out). Each point uses or activates an
// index as AddPoint does (tolerance seconds) and replaces a point of its
// slot there. Points that find no free index are refused and counted.
EditResult PastePoints(const Clip& clip, double t, const std::vector<PasteLane>& lanes, int first,
                       double tolerance);
// The step's name of that paste, known before it changes anything: "paste 4
// points to channel 2", "paste 6 points to 3 lanes"; empty when nothing
// would be pasted.
std::string PasteName(const Clip& clip, const std::vector<PasteLane>& lanes, int first);
