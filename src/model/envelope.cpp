// One curve's automation arithmetic: the points of a slot and the value
// between them.
#include "model/envelope.h"

#include <algorithm>
#include <cmath>

namespace automation {

Envelope::Envelope(std::vector<Point> points) {
  for (Point& p : points) {
    // Written as a negation so that NaN fails too: such a ramp becomes a step, and such a shape
    // becomes linear.
    if (!(p.ramp > 0)) p.ramp = 0;
    if (!(p.shape > 0)) p.shape = 1;
  }
  // Sorted by the start after the offset. Stability keeps points with equal starts in the order
  // given, so the later one wins in SegmentAt.
  std::stable_sort(points.begin(), points.end(), [](const Point& a, const Point& b) {
    return a.time + a.offset < b.time + b.offset;
  });
  // LevelAt reads segs_ while it grows, so each segment must be added only after its from is
  // known. With 0 dB at 0 s, -10 dB at 4 s over 2 s and a third point at 5 s, the third starts
  // from -5, halfway down the interrupted ramp.
  for (const Point& p : points) {
    Segment s;
    s.start = p.time + p.offset;
    s.end = s.start + p.ramp;
    // a ramp starts from the level reached at its start
    s.from = segs_.empty() ? p.level : LevelAt(s.start);
    s.to = p.level;
    s.shape = p.shape;
    segs_.push_back(s);
  }
}

int Envelope::SegmentAt(double t) const {
  const auto it = std::upper_bound(segs_.begin(), segs_.end(), t,
                                   [](double v, const Segment& s) { return v < s.start; });
  return static_cast<int>(it - segs_.begin()) - 1;
}

double Envelope::LevelIn(int i, double t) const {
  // Before the first point its target level already holds; segs_ must not be empty here.
  if (i < 0) return segs_.front().to;
  const Segment& s = segs_[i];
  // Steps return here, since their end equals their start, so the division below never sees a zero
  // length.
  if (t >= s.end) return s.to;
  const double u = (t - s.start) / (s.end - s.start);
  // pow(u, 1) is u exactly: the common linear ramp skips the call
  const double curve = s.shape == 1.0 ? u : std::pow(u, s.shape);
  return s.from + (s.to - s.from) * curve;
}

double Envelope::LevelAt(double t) const {
  if (segs_.empty()) return 0.0;
  return LevelIn(SegmentAt(t), t);
}

double Envelope::LevelBefore(double t) const {
  if (segs_.empty()) return 0.0;
  // the last segment that starts strictly before t
  const auto it = std::lower_bound(segs_.begin(), segs_.end(), t,
                                   [](const Segment& s, double v) { return s.start < v; });
  return LevelIn(static_cast<int>(it - segs_.begin()) - 1, t);
}

void Envelope::StepsIn(double t0, double t1, std::vector<double>& times) const {
  // Half-open, so adjoining ranges report a step once; times is added to, not cleared.
  for (const Segment& s : segs_)
    if (s.end == s.start && s.start >= t0 && s.start < t1) times.push_back(s.start);
}

// Judges by segments, not levels: a ramp between equal levels also gives false, and level is then
// left untouched.
bool Envelope::ConstantOver(double t0, double t1, double& level) const {
  if (segs_.empty()) {
    level = 0.0;
    return true;
  }
  const int i = SegmentAt(t0);
  if (i >= 0 && t0 < segs_[i].end) return false;
  // A point starting exactly at t1 counts as a change, as the range includes its end.
  if (i + 1 < static_cast<int>(segs_.size()) && segs_[i + 1].start <= t1) return false;
  level = i < 0 ? segs_.front().to : segs_[i].to;
  return true;
}

double IndexSeconds(int index) {
  return IndexMin[index] * 60.0 + IndexSec[index] + IndexMsec[index] / 1000.0;
}

std::vector<Point> SlotPoints(int slot, std::vector<int>* indices) {
  return SlotPoints(slot, PointParam::Level, indices);
}

std::vector<Point> SlotPoints(int slot, PointParam param, std::vector<int>* indices) {
  const PointTables t = TablesOf(param);
  std::vector<Point> points;
  if (indices) indices->clear();
  for (int i = 0; i < NUM_INDICES; ++i) {
    const int cell = TimelineCell(slot, i);
    if (IndexActiveArray[i] != 1 || t.active[cell] != 1) continue;
    // Filled in step with points, so entry k of both belongs to the same point.
    if (indices) indices->push_back(i);
    Point p;
    p.time = IndexSeconds(i);
    p.level = t.value[cell];
    p.ramp = t.ramp[cell];
    p.shape = t.shape[cell];
    p.offset = t.offset[cell];
    points.push_back(p);
  }
  return points;
}

}  // namespace automation
