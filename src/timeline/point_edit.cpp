// The edits of the Timeline's gestures on the point tables: adding, moving,
// deleting, copying and pasting points, the time index each one takes, and
// the snapping of dragged times.
#include "timeline/point_edit.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <tuple>

#include "model/model.h"
#include "model/strip_points.h"

namespace {

// Finds, changes and restores points kept in parallel arrays, one cell per slot and time index,
// which PointTable records describe so that the same code serves levels, pan and both sends. A
// point starts at its index's time plus its own offset, so an edit shifts either the index, which
// other points may share, or the offset alone. A drag starts with BeginMove; ApplyMove, ApplyRamp
// and ApplyShape then work from that snapshot on each call, and CancelMove writes it back. Adding
// and pasting choose their index through IndexForTime.
double RestingLevel(int) { return 0.0; }
// Without points, the static pan and sends hold.
double RestingPan(int slot) { return StaticValue(PointParam::Pan, slot); }
double RestingSend1(int slot) { return StaticValue(PointParam::Send1, slot); }
double RestingSend2(int slot) { return StaticValue(PointParam::Send2, slot); }

// Slot and index go in unchecked, which is why PointActive tests both before it calls this.
int Cell(const PointRef& p) { return TimelineCell(p.slot, p.index); }

bool Usable(double t) { return std::isfinite(t) && std::fabs(t) < 1e7; }

double ToMillisecond(double t) { return std::round(t * 1000) / 1000; }

bool ValidIndex(int i) { return i >= 0 && i < NUM_INDICES; }
bool ValidSlot(int s) { return s >= 0 && s < NUM_SLOTS; }

// True when any table has a point at index other than those in `except`.
bool OtherPointsAt(int index, const std::vector<PointRef>& except) {
  for (const PointTable* t : AllPointTables())
    for (int s = 0; s < NUM_SLOTS; ++s) {
      // The table is part of the comparison below: with only a slot's level point in `except`, its
      // pan point at the same index still counts as another.
      if (t->active[TimelineCell(s, index)] != 1) continue;
      const PointRef p{t, s, index};
      if (std::find(except.begin(), except.end(), p) == except.end()) return true;
    }
  return false;
}

// The neutral shape is 1, not 0; PasteOne and ApplyShape likewise read a shape of 0 or less as 1.
void ClearCell(const PointTable& t, int cell) {
  t.value[cell] = 0;
  t.offset[cell] = 0;
  t.ramp[cell] = 0;
  t.shape[cell] = 1;
  t.active[cell] = 0;
}

std::string Plural(int n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

}  // namespace

// Writes through the table land in the model's own arrays. It is built once and keeps its address,
// which matters because PointRefs are compared by table pointer; a copy of the table would never
// match.
const PointTable& LevelPoints() {
  static const PointTable table = {
      "level",      Volume, Offset, Ramp,         Shape, ChanActive,       automation::SILENCE_DB,
      LEVEL_TOP_DB, 0.1,    " dB",  RestingLevel, 2,     PointParam::Level};
  return table;
}

const PointTable& PanPoints() {
  static const PointTable table = {"pan",      PanPoint,   PanOffset,      PanRamp, PanShape,
                                   PanActive,  -PAN_LIMIT, PAN_LIMIT,      1,       "",
                                   RestingPan, 1,          PointParam::Pan};
  return table;
}

const PointTable& SendPoints(int reverb) {
  static const PointTable send1 = {
      "reverb send",          Send1Level,  Send1Offset, Send1Ramp, Send1Shape,   Send1Active,
      automation::SILENCE_DB, SEND_TOP_DB, 0.1,         " dB",     RestingSend1, 1,
      PointParam::Send1};
  static const PointTable send2 = {
      "tap reverb send",      Send2Level,  Send2Offset, Send2Ramp, Send2Shape,   Send2Active,
      automation::SILENCE_DB, SEND_TOP_DB, 0.1,         " dB",     RestingSend2, 1,
      PointParam::Send2};
  // Any number other than 2 gives the first send.
  return reverb == 2 ? send2 : send1;
}

const PointTable& PointsOf(PointParam kind) {
  switch (kind) {
    case PointParam::Pan:
      return PanPoints();
    case PointParam::Send1:
      return SendPoints(1);
    case PointParam::Send2:
      return SendPoints(2);
    case PointParam::Level:
      break;
  }
  return LevelPoints();
}

const std::vector<const PointTable*>& AllPointTables() {
  static const std::vector<const PointTable*> tables = {&LevelPoints(), &PanPoints(),
                                                        &SendPoints(1), &SendPoints(2)};
  return tables;
}

bool operator==(const PointRef& a, const PointRef& b) {
  return a.table == b.table && a.slot == b.slot && a.index == b.index;
}

// Tables are ordered by address, so the order between kinds carries no meaning; only points of one
// table come out by slot, then index.
bool operator<(const PointRef& a, const PointRef& b) {
  return std::make_tuple(a.table, a.slot, a.index) < std::make_tuple(b.table, b.slot, b.index);
}

bool PointActive(const PointRef& p) {
  // The tests run left to right, so no array is read until table, slot and index are known to be
  // in range. A set cell on an inactive index does not count as a point.
  return p.table && ValidSlot(p.slot) && ValidIndex(p.index) && IndexActiveArray[p.index] == 1 &&
         p.table->active[Cell(p)] == 1;
}

std::vector<automation::Point> TablePoints(const PointTable& table, int slot,
                                           std::vector<int>* indices) {
  std::vector<automation::Point> points;
  // Cleared before the slot is tested, so an invalid slot leaves both lists empty. Otherwise entry
  // k of indices names the time index of point k.
  if (indices) indices->clear();
  if (!ValidSlot(slot)) return points;
  for (int i = 0; i < NUM_INDICES; ++i) {
    const int cell = TimelineCell(slot, i);
    if (IndexActiveArray[i] != 1 || table.active[cell] != 1) continue;
    if (indices) indices->push_back(i);
    automation::Point p;
    // The index's time alone; the offset travels separately. Points are listed by index number,
    // which need not be their order in time.
    p.time = automation::IndexSeconds(i);
    p.level = table.value[cell];
    p.ramp = table.ramp[cell];
    p.shape = table.shape[cell];
    p.offset = table.offset[cell];
    points.push_back(p);
  }
  return points;
}

double TableValueAt(const PointTable& table, int slot, double t) {
  const automation::Envelope env(TablePoints(table, slot));
  // With no points there is no curve to read, so the table's resting value holds: 0 for levels,
  // the static value for pan and sends.
  return env.Empty() ? table.resting(slot) : env.LevelAt(t);
}

double PointStart(const PointRef& p) {
  return automation::IndexSeconds(p.index) + p.table->offset[Cell(p)];
}

double PointEnd(const PointRef& p) {
  const float ramp = p.table->ramp[Cell(p)];
  // A negative ramp counts as none. An index at 10 s with offset 0.5 and ramp 2 starts at 10.5 and
  // ends at 12.5.
  return PointStart(p) + (ramp > 0 ? ramp : 0);
}

IndexChoice IndexForTime(double t, double tolerance) {
  IndexChoice c;
  double best = tolerance;
  for (int i = 0; i < NUM_INDICES; ++i) {
    if (IndexActiveArray[i] != 1) continue;
    const double d = std::fabs(automation::IndexSeconds(i) - t);
    // An index exactly at the tolerance still counts, but once one is found only a strictly nearer
    // one replaces it, so the lowest number wins a tie. A negative tolerance matches nothing,
    // which PasteOne uses to force a free index.
    if (d <= best && (c.index < 0 || d < best)) {
      best = d;
      c.index = i;
    }
  }
  if (c.index >= 0) return c;
  // Nothing is near enough, so the lowest free index is offered; the caller must activate it. When
  // none is free, callers see an index below 0.
  for (int i = 0; i < NUM_INDICES; ++i)
    if (IndexActiveArray[i] != 1) return {i, true};
  return c;
}

void SetIndexTime(int index, double t) {
  if (!ValidIndex(index)) return;
  // Negative, non-finite and overlarge times all become 0.
  t = Usable(t) && t > 0 ? ToMillisecond(t) : 0;
  const double minutes = std::floor(t / 60);
  IndexMin[index] = static_cast<float>(minutes);
  // The seconds carry the fraction, so the milliseconds are set to 0: 125.5 s is stored as 2 min
  // and 5.5 s. Rounding again removes what the subtraction leaves behind the third decimal.
  IndexSec[index] = static_cast<float>(ToMillisecond(t - minutes * 60));
  IndexMsec[index] = 0;
}

void ActivateIndex(int index, double t) {
  if (!ValidIndex(index)) return;
  // Cells of an inactive index can still be marked active. They are cleared in each table first,
  // or old points would reappear once the index is switched on.
  for (const PointTable* table : AllPointTables())
    for (int s = 0; s < NUM_SLOTS; ++s) ClearCell(*table, TimelineCell(s, index));
  CueNameBuffer[index][0] = '\0';
  SetIndexTime(index, t);
  IndexActiveArray[index] = 1;
}

int StepIndexInTime(int index, IndexStep step) {
  std::vector<std::pair<double, int>> order;
  for (int i = 0; i < NUM_INDICES; ++i)
    if (IndexActiveArray[i] == 1) order.push_back({automation::IndexSeconds(i), i});
  if (order.empty()) return -1;
  // NaN times would break the order; they go first.
  for (auto& o : order)
    if (std::isnan(o.first)) o.first = -INFINITY;
  // Pairs compare by time, then by index number, so indices at the same time keep a fixed order
  // and stepping can reach each of them.
  std::sort(order.begin(), order.end());
  auto at =
      std::find_if(order.begin(), order.end(), [&](const auto& o) { return o.second == index; });
  switch (step) {
    case IndexStep::First:
      return order.front().second;
    case IndexStep::Last:
      return order.back().second;
    case IndexStep::Previous:
      // An index that is not active has no place in the order: Previous then goes to the last and
      // Next to the first. At either end a step stays where it is.
      if (at == order.end()) return order.back().second;
      return at == order.begin() ? at->second : (at - 1)->second;
    case IndexStep::Next:
      if (at == order.end()) return order.front().second;
      return at + 1 == order.end() ? at->second : (at + 1)->second;
  }
  return -1;
}

std::string SlotName(int slot) {
  char text[32];
  // The master is tested first, and submixes and VCAs are numbered from 1 within their kind: slot
  // NUM_CHANNELS + 1 is "submix 1". Whatever fits no earlier case is named as a VCA, so the slot
  // must be valid.
  if (slot == MASTER_SLOT)
    return "master";
  else if (slot >= 1 && slot <= NUM_CHANNELS)
    std::snprintf(text, sizeof text, "channel %d", slot);
  else if (slot > NUM_CHANNELS && slot <= SubmixSlot(NUM_GROUPS))
    std::snprintf(text, sizeof text, "submix %d", slot - NUM_CHANNELS);
  else
    std::snprintf(text, sizeof text, "VCA %d", slot - NUM_CHANNELS - NUM_GROUPS);
  return text;
}

EditResult AddPoint(const PointTable& table, int slot, double t, double tolerance) {
  EditResult r;
  // Bad input returns with no report; the refusals below carry one.
  if (!ValidSlot(slot) || !Usable(t)) return r;
  if (!TakesPoints(slot, table.kind)) {
    r.refused = 1;
    r.report = "No point added: " + SlotName(slot) + " has no " + table.what + " points";
    return r;
  }
  // Clamped and rounded before the index is chosen, so that the index or offset is computed from
  // the time really used.
  t = ToMillisecond(std::max(t, 0.0));
  const IndexChoice c = IndexForTime(t, tolerance);
  if (c.index < 0) {
    r.refused = 1;
    r.report = "No point added: all 512 time indices are in use";
    return r;
  }
  const int cell = TimelineCell(slot, c.index);
  r.index = c.index;
  // An existing point is left as it is, but r.index is already set, so the caller can still go to
  // it.
  if (!c.activate && table.active[cell] == 1) {
    r.report = SlotName(slot) + " has a " + table.what + " point at time index " +
               std::to_string(c.index + 1) + " already";
    return r;
  }
  // Read from the curve before the new point joins it, so the point lands on the line already
  // drawn instead of bending it to some default.
  const double value = std::clamp(TableValueAt(table, slot, t), table.lowest, table.highest);
  if (c.activate) ActivateIndex(c.index, t);
  ClearCell(table, cell);
  // With 2 decimals the scale is 100, and -6.4567 is stored as -6.46.
  const double scale = std::pow(10.0, table.decimals);
  table.value[cell] = static_cast<float>(std::round(value * scale) / scale);
  // An index already in use keeps its time because other points may hang on it; the offset makes
  // up the difference. For t = 10.04 and an index at 10 s it is 0.04. A newly activated index sits
  // at t itself, so its offset stays 0.
  if (!c.activate)
    table.offset[cell] = static_cast<float>(ToMillisecond(t - automation::IndexSeconds(c.index)));
  table.active[cell] = 1;
  r.changed = 1;
  r.name = std::string("add ") + table.what + " point to " + SlotName(slot);
  r.report = "Added a " + std::string(table.what) + " point to " + SlotName(slot) +
             " at time index " + std::to_string(c.index + 1) + (c.activate ? " (activated)" : "");
  return r;
}

std::string PointsName(const std::string& verb, const std::vector<PointRef>& points) {
  std::vector<PointRef> active;
  // Inactive and repeated refs are left out, so the count in the name is of distinct points that
  // exist.
  for (const PointRef& p : points)
    if (PointActive(p) && std::find(active.begin(), active.end(), p) == active.end())
      active.push_back(p);
  if (active.size() == 1)
    return verb + " " + active.front().table->what + " point of " + SlotName(active.front().slot);
  return verb + " " + Plural(static_cast<int>(active.size()), "point", "points");
}

EditResult DeletePoints(const std::vector<PointRef>& points) {
  EditResult r;
  // The name must be made before the loop: PointsName counts only active points, and afterwards
  // none of these would be.
  r.name = PointsName("delete", points);
  for (const PointRef& p : points) {
    if (!PointActive(p)) continue;
    // Only the flag goes; the cell's values and the time index stay. A ref listed twice is counted
    // once, since its second turn finds the point inactive.
    p.table->active[Cell(p)] = 0;
    ++r.changed;
    r.index = p.index;
  }
  return r;
}

PointMove BeginMove(const std::vector<PointRef>& points) {
  PointMove m;
  for (const PointRef& p : points) {
    if (!PointActive(p)) continue;
    if (std::find_if(m.points.begin(), m.points.end(),
                     [&](const PointMove::Held& h) { return h.point == p; }) != m.points.end())
      continue;
    const int cell = Cell(p);
    // Ramp and shape are held as well as value and offset, so one snapshot serves each kind of
    // drag and its cancelling.
    m.points.push_back({p, p.table->value[cell], p.table->offset[cell], p.table->ramp[cell],
                        p.table->shape[cell]});
  }
  std::vector<PointRef> moving;
  for (const PointMove::Held& h : m.points) moving.push_back(h.point);
  for (const PointMove::Held& h : m.points) {
    const int i = h.point.index;
    if (std::find(m.indices.begin(), m.indices.end(), i) != m.indices.end()) continue;
    // An index may move only when every point on it, in all tables and slots, is held. Otherwise
    // moving it would drag the others along, so the held points there move by their offsets
    // instead.
    if (OtherPointsAt(i, moving)) continue;
    m.indices.push_back(i);
    m.index_times.push_back(automation::IndexSeconds(i));
  }
  return m;
}

bool MovesIndexTime(const PointMove& move, int index) {
  return std::find(move.indices.begin(), move.indices.end(), index) != move.indices.end();
}

// Both dt and dv count from the start of the drag, not from the last call. Repeated calls
// therefore do not add up, and a value pushed against its limit comes back when the drag returns.
double ApplyMove(const PointMove& move, double dt, double dv) {
  if (!std::isfinite(dt)) dt = 0;
  if (!std::isfinite(dv)) dv = 0;
  dt = ToMillisecond(dt);
  // No point may start before 0: the earliest start limits a move left.
  for (std::size_t k = 0; k < move.indices.size(); ++k)
    dt = std::max(dt, -ToMillisecond(move.index_times[k]));
  // Limits are gathered from all indices and points before anything is written, so the whole group
  // moves by one dt and keeps its spacing. With the earliest at 1.2 s, a dt of -3 becomes -1.2.
  for (const PointMove::Held& h : move.points) {
    if (MovesIndexTime(move, h.point.index)) continue;
    dt = std::max(dt, -ToMillisecond(automation::IndexSeconds(h.point.index) + h.offset));
  }
  for (std::size_t k = 0; k < move.indices.size(); ++k)
    SetIndexTime(move.indices[k], move.index_times[k] + dt);
  for (const PointMove::Held& h : move.points) {
    const PointTable& t = *h.point.table;
    const int cell = Cell(h.point);
    const double v = std::clamp(static_cast<double>(h.value) + dv, t.lowest, t.highest);
    // Without a change in value the held one is written back exactly, so a purely sideways drag
    // neither rounds nor clamps it.
    t.value[cell] = dv == 0 ? h.value : static_cast<float>(std::round(v * 100) / 100);
    // A point whose index moves is already carried by it; adding dt to the offset too would move
    // it twice.
    const double ofs =
        MovesIndexTime(move, h.point.index) ? h.offset : ToMillisecond(h.offset + dt);
    t.offset[cell] = static_cast<float>(ofs);
  }
  // The move really made, which may be shorter than the one asked for.
  return dt;
}

void CancelMove(const PointMove& move) {
  for (std::size_t k = 0; k < move.indices.size(); ++k)
    SetIndexTime(move.indices[k], move.index_times[k]);
  // All four fields are restored whichever gesture ran, since ApplyRamp and ApplyShape use the
  // same snapshot as ApplyMove.
  for (const PointMove::Held& h : move.points) {
    h.point.table->value[Cell(h.point)] = h.value;
    h.point.table->offset[Cell(h.point)] = h.offset;
    h.point.table->ramp[Cell(h.point)] = h.ramp;
    h.point.table->shape[Cell(h.point)] = h.shape;
  }
}

double ApplyRamp(const PointMove& move, double dr) {
  if (!std::isfinite(dr)) dr = 0;
  double applied = 0;
  for (std::size_t k = 0; k < move.points.size(); ++k) {
    const PointMove::Held& h = move.points[k];
    const double held = h.ramp > 0 ? h.ramp : 0;
    // A held ramp of 0.5 with dr = -0.8 stops at 0. With dr = 0 the next line writes the held
    // number back unrounded.
    const double ramp = dr == 0 ? held : std::max(0.0, ToMillisecond(held + dr));
    h.point.table->ramp[Cell(h.point)] = dr == 0 ? h.ramp : static_cast<float>(ramp);
    // The result speaks for the first held point only: it may have stopped at 0 while longer ramps
    // went on shrinking. With no points held it is 0.
    if (k == 0) applied = ramp - held;
  }
  return applied;
}

void ApplyShape(const PointMove& move, double factor) {
  // A factor that cannot scale a shape counts as 1, which puts the held shapes back.
  if (!std::isfinite(factor) || !(factor > 0)) factor = 1;
  for (const PointMove::Held& h : move.points) {
    const double held = h.shape > 0 ? h.shape : 1;
    // The factor multiplies each point's own shape, so differing shapes keep their proportions
    // until one meets a limit: shapes 1 and 2 with factor 1.5 aim at 1.5 and 3.
    const double shape = std::clamp(held * factor, SHAPE_LOWEST, SHAPE_HIGHEST);
    h.point.table->shape[Cell(h.point)] =
        factor == 1 ? h.shape : static_cast<float>(std::round(shape * 1000) / 1000);
  }
}

PointRef RampAt(const PointTable& table, int slot, double t) {
  PointRef found{&table, slot, -1};
  if (!ValidSlot(slot)) return found;
  for (int i = 0; i < NUM_INDICES; ++i) {
    const PointRef p{&table, slot, i};
    if (!PointActive(p) || !(table.ramp[Cell(p)] > 0)) continue;
    // Both ends are excluded, so a time exactly on a point's start or end is not on its ramp. The
    // loop runs on after a hit, so where ramps overlap the highest index wins; without a hit the
    // index stays -1.
    if (PointStart(p) < t && t < PointEnd(p)) found.index = i;
  }
  return found;
}

std::string MoveName(const PointMove& move) {
  std::vector<PointRef> points;
  for (const PointMove::Held& h : move.points) points.push_back(h.point);
  return PointsName("move", points);
}

SnapTargets SnapTargetsExcept(const std::vector<PointRef>& moving, double grid) {
  SnapTargets s;
  s.grid = grid > 0 && std::isfinite(grid) ? grid : 0;
  // The same test as in BeginMove: indices that will move with the drag must not be targets, or
  // the drag would snap to where it came from.
  std::vector<int> moved_indices;
  for (const PointRef& p : moving)
    if (!OtherPointsAt(p.index, moving)) moved_indices.push_back(p.index);
  for (int i = 0; i < NUM_INDICES; ++i) {
    if (IndexActiveArray[i] != 1) continue;
    if (std::find(moved_indices.begin(), moved_indices.end(), i) != moved_indices.end()) continue;
    s.times.push_back(automation::IndexSeconds(i));
    for (const PointTable* t : AllPointTables())
      for (int slot = 0; slot < NUM_SLOTS; ++slot) {
        const PointRef p{t, slot, i};
        if (t->active[Cell(p)] != 1) continue;
        if (std::find(moving.begin(), moving.end(), p) != moving.end()) continue;
        // The target is where the ramp arrives; for a point without a ramp that is its start.
        s.times.push_back(PointEnd(p));
      }
  }
  return s;
}

double SnapTime(double t, const SnapTargets& targets, double reach) {
  if (!std::isfinite(t) || !(reach > 0)) return t;
  double best = t, dist = reach;
  bool found = false;
  auto consider = [&](double c) {
    const double d = std::fabs(c - t);
    // A candidate exactly at the reach counts, but a later one must be strictly nearer to win.
    // Listed times are considered before the grid and so win a tie against it.
    if (std::isfinite(c) && d <= dist && (!found || d < dist)) {
      best = c;
      dist = d;
      found = true;
    }
  };
  for (double c : targets.times) consider(c);
  if (targets.grid > 0) {
    // Only the nearest grid line needs a look: t = 7.3 on a grid of 2 gives k = 4, the line at 8.
    const double k = std::round(t / targets.grid);
    consider(k * targets.grid);
  }
  return best;
}

std::vector<int> MarksInRect(const std::vector<PointMark>& marks, int x0, int y0, int x1, int y1) {
  // The corners may come in any order, as when a rectangle is dragged up or to the left. Edges
  // count as inside, and the result holds positions in marks, not time indices.
  if (x0 > x1) std::swap(x0, x1);
  if (y0 > y1) std::swap(y0, y1);
  std::vector<int> inside;
  for (std::size_t k = 0; k < marks.size(); ++k)
    if (marks[k].x >= x0 && marks[k].x <= x1 && marks[k].y >= y0 && marks[k].y <= y1)
      inside.push_back(static_cast<int>(k));
  return inside;
}

int Clip::Points() const {
  int n = 0;
  for (const ClipLane& l : lanes) n += static_cast<int>(l.points.size());
  return n;
}

Clip CopyPoints(const std::vector<PointRef>& points, const std::vector<int>& lanes) {
  Clip clip;
  double first_time = INFINITY;
  int first_lane = 0;
  bool any = false;
  // The first pass finds the earliest start and the lowest lane number, which the second needs as
  // its origin. Entry k of lanes belongs to entry k of points; entries without a partner are
  // ignored.
  for (std::size_t k = 0; k < points.size() && k < lanes.size(); ++k) {
    if (!PointActive(points[k])) continue;
    first_time = std::min(first_time, PointStart(points[k]));
    first_lane = any ? std::min(first_lane, lanes[k]) : lanes[k];
    any = true;
  }
  for (std::size_t k = 0; k < points.size() && k < lanes.size(); ++k) {
    const PointRef& p = points[k];
    if (!PointActive(p)) continue;
    // Lanes are stored relative to the lowest one: points from lanes 3 and 5 go to 0 and 2, so the
    // gap survives the paste.
    const int lane = lanes[k] - first_lane;
    // Table and lane must both match, so level and pan points copied from one lane stay in
    // separate groups.
    auto it = std::find_if(clip.lanes.begin(), clip.lanes.end(),
                           [&](const ClipLane& l) { return l.lane == lane && l.table == p.table; });
    // The insertion may move the vector's storage, so the iterator is taken from its result.
    if (it == clip.lanes.end()) it = clip.lanes.insert(clip.lanes.end(), {lane, p.table, {}});
    const int cell = Cell(p);
    // The start already includes the offset, so a clip does not depend on the time indices it came
    // from.
    it->points.push_back({PointStart(p) - first_time, p.table->value[cell], p.table->ramp[cell],
                          p.table->shape[cell]});
  }
  for (ClipLane& l : clip.lanes)
    std::sort(l.points.begin(), l.points.end(),
              [](const ClipPoint& a, const ClipPoint& b) { return a.time < b.time; });
  std::sort(clip.lanes.begin(), clip.lanes.end(),
            [](const ClipLane& a, const ClipLane& b) { return a.lane < b.lane; });
  return clip;
}

namespace {

// One pasted point onto a slot; false when no index is free. `taken` holds
// the indices this paste already put a point of this lane at.
bool PasteOne(const PointTable& table, int slot, const ClipPoint& cp, double t, double tolerance,
              std::vector<int>& taken, EditResult& r) {
  t = ToMillisecond(std::max(t, 0.0));
  IndexChoice c = IndexForTime(t, tolerance);
  // Only this paste's own indices are looked up here. A point that stood at the chosen index
  // before is overwritten.
  if (c.index >= 0 && !c.activate && std::find(taken.begin(), taken.end(), c.index) != taken.end())
    c = IndexForTime(t, -1);  // two pasted points would share it: a free one
  // Leaves before anything is written, so a refused point changes nothing.
  if (c.index < 0) return false;
  if (c.activate) ActivateIndex(c.index, t);
  const int cell = TimelineCell(slot, c.index);
  // The values may come from a table with another range, so they are held to that of the table
  // they land in.
  table.value[cell] = static_cast<float>(std::clamp(cp.value, table.lowest, table.highest));
  // A point on an index in use gets the rest of its time as an offset, as in AddPoint.
  table.offset[cell] =
      c.activate ? 0.0f : static_cast<float>(ToMillisecond(t - automation::IndexSeconds(c.index)));
  table.ramp[cell] = static_cast<float>(cp.ramp > 0 ? cp.ramp : 0);
  table.shape[cell] = static_cast<float>(cp.shape > 0 ? cp.shape : 1);
  table.active[cell] = 1;
  taken.push_back(c.index);
  r.index = c.index;
  ++r.changed;
  return true;
}

}  // namespace

std::string PasteName(const Clip& clip, const std::vector<PasteLane>& lanes, int first) {
  std::vector<int> slots;
  int points = 0;
  for (const ClipLane& l : clip.lanes) {
    // The clip's lane 0 lands on `first`: with first = 4, clip lane 2 goes to lane 6. Lanes that
    // fall outside the list are skipped.
    const int to = first + l.lane;
    if (to < 0 || to >= static_cast<int>(lanes.size()) || !ValidSlot(lanes[to].slot)) continue;
    points += static_cast<int>(l.points.size());
    // Several clip lanes can land on one slot, which is then counted once.
    if (std::find(slots.begin(), slots.end(), lanes[to].slot) == slots.end())
      slots.push_back(lanes[to].slot);
  }
  if (points == 0) return "";
  return "paste " + Plural(points, "point", "points") + " to " +
         (slots.size() == 1 ? SlotName(slots.front()) : std::to_string(slots.size()) + " lanes");
}

EditResult PastePoints(const Clip& clip, double t, const std::vector<PasteLane>& lanes, int first,
                       double tolerance) {
  EditResult r;
  if (!Usable(t)) return r;
  for (const ClipLane& l : clip.lanes) {
    const int to = first + l.lane;
    if (to < 0 || to >= static_cast<int>(lanes.size()) || !ValidSlot(lanes[to].slot)) continue;
    // A table set for the target lane wins over the one the points were copied from, so a paste
    // can turn points of one kind into another.
    const PointTable& table = lanes[to].table ? *lanes[to].table : *l.table;
    // a lane whose slot has no points of its kind (a VCA's pan) takes none
    if (!TakesPoints(lanes[to].slot, table.kind)) continue;
    // Starts empty for each clip lane, because points of different slots may share a time index.
    std::vector<int> taken;
    // A refused point does not end the loop: a later one may still fit an index already in use.
    for (const ClipPoint& cp : l.points)
      if (!PasteOne(table, lanes[to].slot, cp, t + cp.time, tolerance, taken, r)) ++r.refused;
  }
  // Nothing landed and nothing was refused, so the result stays without a name or report.
  if (r.changed == 0 && r.refused == 0) return r;
  r.name = PasteName(clip, lanes, first);
  r.report = "Pasted " + Plural(r.changed, "point", "points");
  if (r.refused > 0)
    r.report += "; " + Plural(r.refused, "point was", "points were") +
                " not pasted: all 512 time indices are in use";
  return r;
}
