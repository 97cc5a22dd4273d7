// The automation arithmetic of one curve: a slot's points of one kind
// (levels, pans, sends) at the active time indices, and the value between
// them (ramps with shapes and offsets). The bottom of the one arithmetic
// that the engine renders with, the Timeline draws with and the windows
// show values in effect with; the fader gains per block are in
// timeline/timeline.h.
#pragma once

#include <vector>

#include "model/levels.h"
#include "model/model.h"

namespace automation {

// Levels at or below this many dB are silence (DbToGain gives 0 there).
using ::SILENCE_DB;

struct Point {
  double time = 0;   // seconds
  double level = 0;  // dB
  double ramp = 0;   // seconds
  double shape = 1;
  double offset = 0;  // seconds
};

// Level of one slot over time, in dB.
class Envelope {
 public:
  // Points in timeline order; the one whose ramp starts later wins where
  // two start at the same moment in that order.
  explicit Envelope(std::vector<Point> points = {});
  double LevelAt(double t) const;
  // The level just before t: at a step at t, the level it leaves.
  double LevelBefore(double t) const;
  // Adds the times of the steps (points without a ramp) in [t0, t1).
  void StepsIn(double t0, double t1, std::vector<double>& times) const;
  // True (with the level) when the level does not change within [t0, t1].
  bool ConstantOver(double t0, double t1, double& level) const;
  bool Empty() const { return segs_.empty(); }

 private:
  struct Segment {
    double start, end, from, to, shape;
  };
  int SegmentAt(double t) const;          // last segment starting at or before t, or -1
  double LevelIn(int i, double t) const;  // level at t within segment i (-1: before all)
  std::vector<Segment> segs_;
};

// Time of a time index in seconds: min * 60 + sec + msec / 1000.
double IndexSeconds(int index);
// The automation points of a slot from the project's tables: its active
// points at the active time indices, in index order. With indices, also the
// stored time index of each point.
std::vector<Point> SlotPoints(int slot, std::vector<int>* indices = nullptr);
// The same for the points of param (levels, pans, sends), the value of each
// in Point::level.
std::vector<Point> SlotPoints(int slot, PointParam param, std::vector<int>* indices = nullptr);
}  // namespace automation
