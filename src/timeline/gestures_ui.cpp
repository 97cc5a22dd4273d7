// The Timeline's editing gestures on the mouse and keys. Each gesture is
// one named undo step: the step is named before the tables change, the
// point edits change them, and the history's checkpoint after the event
// (after the button is let go, for a drag) records it, as it records a
// strip edit; the Faders window is then loaded from the tables again.
#include "timeline/gestures_ui.h"

#include <FL/Fl.H>
#include <FL/Fl_Choice.H>
#include <FL/Fl_Toggle_Button.H>
#include <FL/fl_draw.H>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "faders/faders_ui.h"
#include "history/history.h"
#include "model/model.h"
#include "timeline/lane_kinds.h"
#include "timeline/timeline_ui.h"

Fl_Toggle_Button* TimelineSnap = nullptr;
Fl_Choice* TimelineGrid = nullptr;

namespace {

constexpr int MARK_REACH = 6;        // pixels within which a click takes a mark
constexpr int CURVE_REACH = 8;       // pixels within which a click is on a curve
constexpr int INDEX_REACH = 4;       // pixels within which an added point uses an index line
constexpr int SNAP_REACH = 6;        // pixels within which a dragged time snaps
constexpr int TIME_DEAD = 3;         // pixels sideways before a drag moves in time
constexpr double NUDGE_TIME = 0.01;  // seconds per arrow key press (Shift: ten times)

const double kGridSteps[] = {1, 0.5, 0.25, 0.1, 0.01};

// The drawn level of a curve at x (its own table's value, as the lane shows it).
double LaneValueAt(const GestureLane& l, int x) {
  return TableValueAt(*l.table, l.strip.slot, l.map.XToTime(x));
}

bool SnapOn() { return TimelineSnap && TimelineSnap->value() && !(Fl::event_state() & FL_CTRL); }

}  // namespace

double GestureScene::SecondsPerPixel() const {
  if (lanes.empty()) return 0.01;
  const TimelineMap& m = lanes.front().map;
  return (m.t1() - m.t0()) / m.w();
}

int GestureScene::LaneAt(int x, int y, int reach) const {
  if (!overlay) {
    for (std::size_t k = 0; k < lanes.size(); ++k) {
      const TimelineMap& m = lanes[k].map;
      if (y >= m.y() && y < m.y() + m.h() && x >= m.x() && x <= m.x() + m.w())
        return static_cast<int>(k);
    }
    return -1;
  }
  int best = -1;
  double dist = reach + 0.5;
  for (std::size_t k = 0; k < lanes.size(); ++k) {
    const TimelineMap& m = lanes[k].map;
    if (x < m.x() || x > m.x() + m.w() || y < m.y() || y >= m.y() + m.h()) continue;
    const double d = std::fabs(m.DbToY(LaneValueAt(lanes[k], x)) - y);
    if (d < dist) {
      dist = d;
      best = static_cast<int>(k);
    }
  }
  return best;
}

PointRef GestureScene::PointOf(int mark) const {
  const GestureLane& l = lanes[mark_lane[mark]];
  return {l.table, l.strip.slot, marks[mark].index};
}

void BuildSnapControls(int x, int y) {
  TimelineSnap = new Fl_Toggle_Button(x, y, 44, 20, "snap");
  TimelineSnap->labelsize(12);
  TimelineSnap->value(1);
  TimelineSnap->tooltip(
      "Dragged points snap to index lines, other points and the grid (Ctrl: not)");
  TimelineSnap->clear_visible_focus();
  TimelineGrid = new Fl_Choice(x + 46, y, 62, 20);
  TimelineGrid->textsize(12);
  TimelineGrid->tooltip("The grid dragged points snap to");
  for (const char* item : {"1 s", "0.5 s", "0.25 s", "0.1 s", "10 ms", "none"})
    TimelineGrid->add(item);
  TimelineGrid->value(0);
  TimelineGrid->clear_visible_focus();
}

double SnapGridSeconds() {
  const int k = TimelineGrid ? TimelineGrid->value() : 0;
  return k >= 0 && k < 5 ? kGridSteps[k] : 0;
}

double SnapRulerTime(double t, double spp) {
  if (!SnapOn()) return t;
  return SnapTime(t, SnapTargetsExcept({}, SnapGridSeconds()), SNAP_REACH * spp);
}

bool TimelineGestures::IsSelected(const PointRef& p) const {
  return std::find(selection_.begin(), selection_.end(), p) != selection_.end();
}

void TimelineGestures::DropInactive() {
  selection_.erase(std::remove_if(selection_.begin(), selection_.end(),
                                  [](const PointRef& p) { return !PointActive(p); }),
                   selection_.end());
}

// After the tables changed: the Faders window shows them (an all-strip edit
// there stores what its strips show), and the status line says what was done.
void TimelineGestures::Commit(const EditResult& r) {
  if (r.index >= 0 && r.index != SelectedIndex())
    TimelineSelectIndex(r.index);
  else
    StageVolWerkUpdate();
  if (!r.report.empty())
    ReportStatus("%s", r.report.c_str());
  else if (r.changed > 0)
    ClearStatus();
  DropInactive();
}

bool TimelineGestures::AddAt(const GestureScene& s, int x, int y) {
  const int lane = s.LaneAt(x, y, CURVE_REACH);
  if (lane < 0) return false;
  const GestureLane& l = s.lanes[lane];
  const double spp = s.SecondsPerPixel();
  double t = l.map.XToTime(x);
  // A double-click snaps as a drag does; a Ctrl+click (Ctrl: no snapping) not.
  if (SnapOn()) t = SnapTime(t, SnapTargetsExcept({}, SnapGridSeconds()), SNAP_REACH * spp);
  const double tolerance = INDEX_REACH * spp;
  // Named before the tables change, so that the change is one step of its own.
  HistoryNameStep(
      (std::string("add ") + l.table->what + " point to " + SlotName(l.strip.slot)).c_str());
  const EditResult r = AddPoint(*l.table, l.strip.slot, t, tolerance);
  if (r.changed) selection_ = {PointRef{l.table, l.strip.slot, r.index}};
  Commit(r);
  return true;
}

int TimelineGestures::Push(const GestureScene& s, bool may_band) {
  const int ex = Fl::event_x(), ey = Fl::event_y();
  const int state = Fl::event_state();
  int pick = PickMark(s.marks, ex, ey, s.selected_index, MARK_REACH);
  // The start of a ramp (its end is the point's mark) when it is nearer.
  std::vector<int> start_lane;
  const std::vector<PointMark> starts = RampStarts(s, start_lane);
  const int start_pick = PickMark(starts, ex, ey, s.selected_index, MARK_REACH);
  bool at_start = false;
  if (start_pick >= 0 &&
      (pick < 0 ||
       std::max(std::abs(starts[start_pick].x - ex), std::abs(starts[start_pick].y - ey)) <
           std::max(std::abs(s.marks[pick].x - ex), std::abs(s.marks[pick].y - ey))))
    at_start = true;
  if (pick < 0 && !at_start) {
    if ((state & FL_ALT) && BeginShape(s, ex, ey)) return 1;
    if ((Fl::event_clicks() > 0 || (state & FL_CTRL)) && AddAt(s, ex, ey)) return 1;
    (void)may_band;
    return 0;
  }
  const GestureLane& grabbed_lane = s.lanes[at_start ? start_lane[start_pick] : s.mark_lane[pick]];
  const PointRef p =
      at_start ? PointRef{grabbed_lane.table, grabbed_lane.strip.slot, starts[start_pick].index}
               : s.PointOf(pick);
  if (state & (FL_SHIFT | FL_CTRL)) {
    // Adds to the selection, or takes a selected point out of it.
    const auto it = std::find(selection_.begin(), selection_.end(), p);
    if (it != selection_.end())
      selection_.erase(it);
    else
      selection_.push_back(p);
    return 1;
  }
  if (!IsSelected(p)) selection_ = {p};
  if (p.index != SelectedIndex()) TimelineSelectIndex(p.index);
  move_ = BeginMove(selection_);
  if (move_.points.empty()) return 1;
  snap_ = SnapTargetsExcept(selection_, SnapGridSeconds());
  grab_ = p;
  grab_lane_ = at_start ? start_lane[start_pick] : s.mark_lane[pick];
  // The end of a ramp drags the ramp; its start, or a point without one, the point.
  const bool ramped = p.table->ramp[TimelineCell(p.slot, p.index)] > 0;
  grab_end_ = at_start ? PointStart(p) : PointEnd(p);
  grab_value_ = p.table->value[TimelineCell(p.slot, p.index)];
  shown_time_ = grab_end_;
  shown_value_ = grab_value_;
  push_x_ = ex;
  push_y_ = ey;
  time_free_ = moved_ = named_ = false;
  mode_ = ramped && !at_start ? Mode::Ramp : Mode::Move;
  return 1;
}

std::vector<PointMark> TimelineGestures::RampStarts(const GestureScene& s,
                                                    std::vector<int>& lane_of) const {
  std::vector<PointMark> starts;
  lane_of.clear();
  for (std::size_t k = 0; k < s.marks.size(); ++k) {
    const PointRef p = s.PointOf(static_cast<int>(k));
    if (!PointActive(p) || !(p.table->ramp[TimelineCell(p.slot, p.index)] > 0)) continue;
    const TimelineMap& m = s.lanes[s.mark_lane[k]].map;
    const double t = PointStart(p);
    const double x = m.TimeToX(t);
    if (!(x >= m.x() && x <= m.x() + m.w())) continue;
    const double y = m.DbToY(TableValueAt(*p.table, p.slot, t));
    starts.push_back({s.marks[k].strip, p.index, s.marks[k].level, static_cast<int>(std::lround(x)),
                      static_cast<int>(std::lround(y))});
    lane_of.push_back(s.mark_lane[k]);
  }
  return starts;
}

bool TimelineGestures::BeginShape(const GestureScene& s, int x, int y) {
  const int lane = s.LaneAt(x, y, CURVE_REACH);
  if (lane < 0) return false;
  const GestureLane& l = s.lanes[lane];
  const PointRef p = RampAt(*l.table, l.strip.slot, l.map.XToTime(x));
  if (p.index < 0) return false;
  move_ = BeginMove({p});
  grab_ = p;
  grab_lane_ = lane;
  push_x_ = x;
  push_y_ = y;
  moved_ = named_ = false;
  mode_ = Mode::Shape;
  return true;
}

// The step is named at its first change: a drag that changes nothing names none.
void TimelineGestures::NameOnce() {
  if (named_) return;
  named_ = true;
  std::vector<PointRef> points;
  for (const PointMove::Held& h : move_.points) points.push_back(h.point);
  if (mode_ == Mode::Shape)
    HistoryNameStep(PointsName("change the ramp shape of", points).c_str());
  else if (mode_ == Mode::Ramp && time_free_)
    HistoryNameStep(PointsName("change the ramp of", points).c_str());
  else
    HistoryNameStep(MoveName(move_).c_str());
}

void TimelineGestures::BeginBand() {
  mode_ = Mode::Band;
  band_x_ = push_x_ = Fl::event_x();
  band_y_ = push_y_ = Fl::event_y();
  band_adds_ = (Fl::event_state() & (FL_SHIFT | FL_CTRL)) != 0;
}

void TimelineGestures::Drag(const GestureScene& s) {
  if (mode_ == Mode::Band) {
    band_x_ = Fl::event_x();
    band_y_ = Fl::event_y();
    return;
  }
  if (mode_ == Mode::Idle || grab_lane_ < 0 || grab_lane_ >= static_cast<int>(s.lanes.size()))
    return;
  int dx = Fl::event_x() - push_x_, dy = Fl::event_y() - push_y_;
  if (mode_ == Mode::Shape) {
    // Up makes the ramp's shape larger, down smaller: twice per 30 pixels.
    if (dy != 0) NameOnce();
    ApplyShape(move_, std::pow(2.0, -dy / 30.0));
    moved_ = moved_ || dy != 0;
    shown_value_ = grab_.table->shape[TimelineCell(grab_.slot, grab_.index)];
    return;
  }
  const bool shift = (Fl::event_state() & FL_SHIFT) != 0;
  // Shift keeps the move to the direction it went furthest in.
  if (shift) (std::abs(dx) > std::abs(dy) ? dy : dx) = 0;
  if (std::abs(dx) > TIME_DEAD) time_free_ = true;
  if (!time_free_) dx = 0;
  const double spp = s.SecondsPerPixel();
  double end = grab_end_ + dx * spp;
  if (dx != 0 && SnapOn()) end = SnapTime(end, snap_, SNAP_REACH * spp);
  const GestureLane& l = s.lanes[grab_lane_];
  const double value =
      DraggedLevel(l.map, grab_value_, dy, shift && dx == 0, l.table->lowest, l.table->highest);
  if (dx != 0 || value != grab_value_) NameOnce();
  double dt = 0;
  if (mode_ == Mode::Ramp) {
    ApplyMove(move_, 0, value - grab_value_);
    dt = ApplyRamp(move_, dx == 0 ? 0 : end - grab_end_);
  } else {
    dt = ApplyMove(move_, dx == 0 ? 0 : end - grab_end_, value - grab_value_);
  }
  if (dt != 0 || value != grab_value_) moved_ = true;
  shown_time_ = grab_end_ + dt;
  shown_value_ = grab_.table->value[TimelineCell(grab_.slot, grab_.index)];
  StageVolWerkUpdate();
}

void TimelineGestures::Release(const GestureScene& s) {
  if (mode_ == Mode::Band) {
    const std::vector<int> inside = MarksInRect(s.marks, push_x_, push_y_, band_x_, band_y_);
    if (!band_adds_) selection_.clear();
    for (int k : inside)
      if (!IsSelected(s.PointOf(k))) selection_.push_back(s.PointOf(k));
  } else if (mode_ != Mode::Idle) {
    // A click on a point of a larger selection, without moving it, selects
    // that point alone.
    if (!moved_) selection_ = {grab_};
    EditResult r;
    r.changed = moved_ ? static_cast<int>(move_.points.size()) : 0;
    r.index = grab_.index;
    Commit(r);
  }
  mode_ = Mode::Idle;
}

void TimelineGestures::Cancel() {
  if (mode_ != Mode::Idle && mode_ != Mode::Band) {
    CancelMove(move_);
    StageVolWerkUpdate();
  }
  mode_ = Mode::Idle;
}

void TimelineGestures::Nudge(double dt, double dv) {
  DropInactive();
  if (selection_.empty()) return;
  const PointMove m = BeginMove(selection_);
  HistoryNameStep(PointsName("nudge", selection_).c_str());
  ApplyMove(m, dt, dv);
  EditResult r;
  r.changed = static_cast<int>(m.points.size());
  Commit(r);
}

void TimelineGestures::DeleteSelection(const char* verb) {
  DropInactive();
  if (selection_.empty()) return;
  const std::vector<PointRef> gone = selection_;
  HistoryNameStep(PointsName(verb, gone).c_str());
  EditResult r = DeletePoints(gone);
  r.report = std::string(verb[0] == 'c' ? "Cut " : "Deleted ") + std::to_string(r.changed) +
             (r.changed == 1 ? " point" : " points");
  selection_.clear();
  Commit(r);
}

void TimelineGestures::Paste(const GestureScene& s, bool mouse_over) {
  if (clip_.lanes.empty() || s.lanes.empty()) {
    ReportStatus("Nothing to paste: copy points first (Ctrl+C)");
    return;
  }
  const int ex = Fl::event_x(), ey = Fl::event_y();
  // At the locate marker when one is set, else at the mouse.
  double t = LocateMarker();
  if (!std::isfinite(t)) {
    // The mouse's time snaps (the Ctrl of Ctrl+V does not turn it off).
    if (mouse_over && TimelineSnap && TimelineSnap->value())
      t = SnapTime(s.lanes.front().map.XToTime(ex), SnapTargetsExcept({}, SnapGridSeconds()),
                   SNAP_REACH * s.SecondsPerPixel());
    else if (mouse_over)
      t = s.lanes.front().map.XToTime(ex);
    else
      t = automation::IndexSeconds(std::max(0, s.selected_index));
  }
  int first = mouse_over ? s.LaneAt(ex, ey, CURVE_REACH) : -1;
  if (first < 0) first = std::min(clip_lane_, static_cast<int>(s.lanes.size()) - 1);
  std::vector<PasteLane> lanes;
  for (const GestureLane& l : s.lanes) lanes.push_back({l.table, l.strip.slot});
  const double tolerance = INDEX_REACH * s.SecondsPerPixel();
  const std::string name = PasteName(clip_, lanes, first);
  if (name.empty()) return;
  HistoryNameStep(name.c_str());
  const EditResult r = PastePoints(clip_, t, lanes, first, tolerance);
  Commit(r);
}

int TimelineGestures::Key(const GestureScene& s, bool mouse_over) {
  const int state = Fl::event_state();
  const int key = Fl::event_key();
  const bool ctrl = (state & FL_CTRL) != 0, shift = (state & FL_SHIFT) != 0;
  if (state & (FL_ALT | FL_META)) return 0;
  if (ctrl) {
    if (key == 'c' || key == 'x') {
      DropInactive();
      if (selection_.empty()) return 1;
      std::vector<int> lanes;
      for (const PointRef& p : selection_) {
        int lane = 0;
        for (std::size_t k = 0; k < s.lanes.size(); ++k)
          if (s.lanes[k].strip.slot == p.slot && s.lanes[k].table == p.table)
            lane = static_cast<int>(k);
        lanes.push_back(lane);
      }
      clip_ = CopyPoints(selection_, lanes);
      clip_lane_ = *std::min_element(lanes.begin(), lanes.end());
      if (key == 'x')
        DeleteSelection("cut");
      else
        ReportStatus("Copied %d %s", clip_.Points(), clip_.Points() == 1 ? "point" : "points");
      return 1;
    }
    if (key == 'v') {
      Paste(s, mouse_over);
      return 1;
    }
    return 0;
  }
  const double times = shift ? 10 : 1;
  switch (key) {
    case FL_Delete:
    case FL_BackSpace:
      if (selection_.empty()) return 0;
      DeleteSelection("delete");
      return 1;
    case FL_Escape:
      if (mode_ != Mode::Idle && mode_ != Mode::Band) {
        Cancel();
        return 1;
      }
      if (selection_.empty()) return 0;
      selection_.clear();
      return 1;
    case FL_Left:
    case FL_Right:
      if (selection_.empty()) return 0;
      Nudge((key == FL_Left ? -1 : 1) * NUDGE_TIME * times, 0);
      return 1;
    case FL_Up:
    case FL_Down:
      if (selection_.empty()) return 0;
      Nudge(0, (key == FL_Down ? -1 : 1) * selection_.front().table->nudge * times);
      return 1;
    default:
      return 0;
  }
}

void TimelineGestures::Draw(const GestureScene& s) const {
  const Fl_Color frame = fl_rgb_color(90, 235, 255);
  for (std::size_t k = 0; k < s.marks.size(); ++k) {
    if (!IsSelected(s.PointOf(static_cast<int>(k)))) continue;
    fl_color(frame);
    fl_rect(s.marks[k].x - 6, s.marks[k].y - 6, 13, 13);
    fl_rect(s.marks[k].x - 7, s.marks[k].y - 7, 15, 15);
  }
  // The start of each ramp: a hollow mark to move the point by.
  std::vector<int> lanes;
  for (const PointMark& m : RampStarts(s, lanes)) {
    fl_color(fl_rgb_color(230, 230, 236));
    fl_rect(m.x - 3, m.y - 3, 7, 7);
  }
  if (mode_ == Mode::Band) {
    fl_color(frame);
    fl_line_style(FL_DOT);
    fl_rect(std::min(push_x_, band_x_), std::min(push_y_, band_y_), std::abs(band_x_ - push_x_) + 1,
            std::abs(band_y_ - push_y_) + 1);
    fl_line_style(0);
  }
}

std::string TimelineGestures::MoveReadout() const {
  if (mode_ == Mode::Idle || mode_ == Mode::Band || !grab_.table) return "";
  if (mode_ == Mode::Shape) {
    char text[48];
    std::snprintf(text, sizeof text, "ramp shape %.3f", shown_value_);
    return SlotName(grab_.slot) + "   " + text;
  }
  return ClockText(shown_time_, true) + "   " + SlotName(grab_.slot) + "   " +
         LaneValueText(grab_.table->kind, shown_value_);
}
