// The Timeline window: the level of every strip of the Faders window's bank
// over the clock time of the project, drawn from the same arithmetic the
// engine renders with, with the active time indices as lines. A click on a
// line selects that index in the Faders window; a point of the selected
// index can be dragged up and down, and is stored through the strip's own
// level edit.
#include <FL/Fl.H>
#include <FL/Fl_Check_Button.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Spinner.H>
#include <FL/Fl_Widget.H>
#include <FL/fl_draw.H>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "model/model.h"
#include "widgets/widgets.h"
#include "faders/faders.h"
#include "timeline/timeline.h"

Fl_Double_Window* TimelineWindow = nullptr;
TimelineView* TimelineDisplay = nullptr;
Fl_Check_Button* TimelineWithVcas = nullptr;

namespace {

// Margins of the plot inside the view: dB labels on the left, the legend and
// the index labels above, the time ruler below.
constexpr int LEFT = 46, RIGHT = 12, LEGEND_H = 18, LABEL_H = 16, RULER_H = 22;
constexpr int LEGEND_SWATCH = 13, LEGEND_GAP = 10;  // a legend entry's swatch and spacing
constexpr int HANDLE_REACH = 6;  // pixels within which a click takes a point
constexpr int LINE_REACH = 5;    // pixels within which a click takes an index line
constexpr int HOVER_REACH = 8;   // pixels within which the mouse names a curve

const Fl_Color kPlotColor = fl_rgb_color(30, 32, 38);
const Fl_Color kGridColor = fl_rgb_color(58, 61, 70);
const Fl_Color kZeroColor = fl_rgb_color(96, 100, 112);
const Fl_Color kIndexColor = fl_rgb_color(84, 88, 100);
const Fl_Color kSelectedColor = fl_rgb_color(255, 214, 64);
const Fl_Color kPlayheadColor = fl_rgb_color(90, 235, 120);

// One colour per strip: ten channels, submix, VCA, master.
Fl_Color StripColor(int strip) {
  static const unsigned char rgb[NUM_STRIPS][3] = {
      {235, 87, 87},   {242, 153, 74},  {229, 214, 80},  {138, 214, 92},  {64, 196, 152},
      {80, 176, 235},  {118, 128, 245}, {186, 118, 235}, {235, 118, 196}, {176, 176, 176},
      {250, 250, 250}, {120, 232, 232}, {255, 196, 140}};
  const int k = std::clamp(strip, 1, NUM_STRIPS) - 1;
  return fl_rgb_color(rgb[k][0], rgb[k][1], rgb[k][2]);
}

// The name a strip's curve goes by: its channel number and name, or its
// submix, VCA or master name (a number when the name is empty).
std::string CurveName(const TimelineStrip& s) {
  const char* name = NameBuffer[s.slot];
  char text[NAME_CELL + 16];
  if (s.slot >= 1 && s.slot <= NUM_CHANNELS)
    std::snprintf(text, sizeof text, "%d %s", s.slot, name);
  else if (name[0])
    std::snprintf(text, sizeof text, "%s", name);
  else if (s.slot == MASTER_SLOT)
    std::snprintf(text, sizeof text, "Master");
  else if (s.slot <= SubmixSlot(NUM_GROUPS))
    std::snprintf(text, sizeof text, "Submix %d", s.slot - NUM_CHANNELS);
  else
    std::snprintf(text, sizeof text, "VCA %d", s.slot - NUM_CHANNELS - NUM_GROUPS);
  return text;
}

// "m:ss.mmm" for the hover read-out.
std::string ClockText(double seconds) {
  if (!std::isfinite(seconds)) seconds = 0;
  const bool negative = seconds < 0;
  const long ms = std::lround(std::fabs(seconds) * 1000);
  char text[48];
  std::snprintf(text, sizeof text, "%s%ld:%02ld.%03ld", negative ? "-" : "", ms / 60000,
                (ms / 1000) % 60, ms % 1000);
  return text;
}

// Seconds between ruler ticks: the first step that leaves room for a label.
double RulerStep(const TimelineMap& map, int min_pixels) {
  static const double steps[] = {1, 2, 5, 10, 15, 30, 60, 120, 300, 600, 900, 1800, 3600, 7200};
  const double per_pixel = (map.t1() - map.t0()) / map.w();
  for (double s : steps)
    if (s / per_pixel >= min_pixels) return s;
  return std::ceil(min_pixels * per_pixel / 3600) * 3600;
}

}  // namespace

// The plot: curves, grid, index lines, legend and ruler in one widget. It
// keeps only what the mouse is doing; everything it draws it reads from the
// tables at the moment it draws.
class TimelineView : public Fl_Widget {
 public:
  TimelineView(int x, int y, int w, int h) : Fl_Widget(x, y, w, h) { box(FL_NO_BOX); }

  void draw() override;
  int handle(int event) override;
  // The plot rectangle and its mapping for the bank's curves now.
  TimelineMap Map(const std::vector<TimelineStrip>& strips) const;

 private:
  using Curve = TimelineCurve;
  struct Handle {
    int strip, index;
    double level;  // the point's own level
    int x, y;
  };

  // The bank's curves, with the point being dragged at its new level.
  std::vector<Curve> Curves() const;
  // The handles of every point, or of stored index only_index alone.
  std::vector<Handle> Handles(const std::vector<Curve>& curves, const TimelineMap& map,
                              int only_index = -1) const;
  // True when the index lines stand far enough apart for the marks of every
  // point; else only those of the selected index are drawn and taken.
  bool AllMarks(const TimelineMap& map) const;
  void DrawGrid(const TimelineMap& map);
  void DrawIndexLines(const TimelineMap& map);
  void DrawLegend(const std::vector<TimelineStrip>& strips);
  void DrawHover(const std::vector<Curve>& curves, const TimelineMap& map);
  struct LegendEntry {
    TimelineStrip strip;
    std::string name;
    int x, row, width;
  };
  int LayOutLegend(const std::vector<TimelineStrip>& strips,
                   std::vector<LegendEntry>* entries) const;
  // Rows the legend took at the last drawing; the plot starts below them.
  int legend_rows_ = 1;
  void DrawReadout(const std::string& text, Fl_Color frame, const TimelineMap& map);
  bool Push();
  void Drag();
  void Release();
  // The dragged point is still the one its strip shows (same index, bank).
  bool StillOnItsStrip() const;

  // A drag in progress: strip and stored index of the point, its slot, the
  // level it had, the level shown now, and where the mouse went down.
  bool dragging_ = false;
  int drag_strip_ = 0, drag_index_ = -1, drag_slot_ = -1, push_y_ = 0;
  double drag_start_ = 0, drag_level_ = 0;
  // The mouse over the plot, for the read-out of time, curve and level.
  bool hover_ = false;
  int hover_x_ = 0, hover_y_ = 0;
};

TimelineMap TimelineView::Map(const std::vector<TimelineStrip>& strips) const {
  std::vector<int> slots;
  for (const TimelineStrip& s : strips) slots.push_back(s.slot);
  if (TimelineWithVcas && TimelineWithVcas->value())
    for (int k = 1; k <= NUM_GROUPS; ++k) slots.push_back(VcaSlot(k));
  const int legend_h = LEGEND_H * legend_rows_;
  return TimelineMap(x() + LEFT, y() + legend_h + LABEL_H, w() - LEFT - RIGHT,
                     h() - legend_h - LABEL_H - RULER_H, 0.0, TimelineEnd(slots));
}

std::vector<TimelineView::Curve> TimelineView::Curves() const {
  std::vector<Curve> curves =
      TimelineCurves(SelectedBank(), TimelineWithVcas && TimelineWithVcas->value());
  // While a point is dragged the curve follows it before it is stored.
  if (dragging_)
    for (Curve& c : curves)
      if (c.strip.slot == drag_slot_)
        for (std::size_t j = 0; j < c.indices.size(); ++j)
          if (c.indices[j] == drag_index_) c.points[j].level = drag_level_;
  return curves;
}

// A point's handle stands where its ramp arrives at its level (at the time
// of its index when it has no ramp or offset), at its own level plus, with
// the VCA levels shown, those of its VCAs there.
std::vector<TimelineView::Handle> TimelineView::Handles(const std::vector<Curve>& curves,
                                                        const TimelineMap& map,
                                                        int only_index) const {
  std::vector<Handle> handles;
  std::vector<automation::Envelope> vca_envs(NUM_GROUPS + 1);
  std::vector<bool> vca_built(NUM_GROUPS + 1, false);
  for (const Curve& c : curves) {
    for (int k : c.vcas) {
      if (vca_built[k]) continue;
      vca_envs[k] = automation::Envelope(automation::SlotPoints(VcaSlot(k)));
      vca_built[k] = true;
    }
    for (std::size_t j = 0; j < c.points.size(); ++j) {
      if (only_index >= 0 && c.indices[j] != only_index) continue;
      const automation::Point& p = c.points[j];
      const double t = p.time + std::max(p.offset, 0.0) + std::max(p.ramp, 0.0);
      double level = p.level;
      for (int k : c.vcas) level += vca_envs[k].LevelAt(t);
      const double hx = map.TimeToX(t);
      if (!std::isfinite(hx) || hx < map.x() - 1 || hx > map.x() + map.w() + 1) continue;
      handles.push_back({c.strip.strip, c.indices[j], p.level, static_cast<int>(std::lround(hx)),
                         static_cast<int>(std::lround(map.DbToY(level)))});
    }
  }
  return handles;
}

void TimelineView::DrawGrid(const TimelineMap& map) {
  const Fl_Color bg = window() ? window()->color() : FL_BACKGROUND_COLOR;
  const Fl_Color text = fl_contrast(FL_BLACK, bg);
  fl_font(FL_HELVETICA, 11);

  // Level grid every 6 dB (every 12 when the plot is low), labelled left.
  const double per_6db = map.DbToY(0) - map.DbToY(6);
  const int step = per_6db >= 14 ? 6 : 12;
  for (int db = static_cast<int>(TimelineMap::TOP_DB); db >= TimelineMap::FLOOR_DB; db -= step) {
    const int gy = static_cast<int>(std::lround(map.DbToY(db)));
    fl_color(db == 0 ? kZeroColor : kGridColor);
    fl_line(map.x(), gy, map.x() + map.w() - 1, gy);
    char label[16];
    std::snprintf(label, sizeof label, "%+d", db);
    if (db == 0) std::snprintf(label, sizeof label, "0");
    fl_color(text);
    fl_draw(label, x() + 2, gy - 7, LEFT - 6, 14, FL_ALIGN_RIGHT);
  }
  // The silence line at the bottom.
  const int sy = map.y() + map.h() - 1;
  fl_color(kGridColor);
  fl_line(map.x(), sy, map.x() + map.w() - 1, sy);
  fl_color(text);
  fl_draw("\xe2\x88\x92\xe2\x88\x9e", x() + 2, sy - 11, LEFT - 6, 14, FL_ALIGN_RIGHT);  // "−∞"

  // Time ruler below the plot, with faint lines through it.
  const double tick = RulerStep(map, 56);
  const int ruler_y = map.y() + map.h();
  for (double t = 0; t <= map.t1() + 1e-9; t += tick) {
    const int tx = static_cast<int>(std::lround(map.TimeToX(t)));
    fl_color(kGridColor);
    fl_line(tx, map.y(), tx, map.y() + map.h() - 1);
    fl_color(text);
    fl_line(tx, ruler_y, tx, ruler_y + 4);
    // Centred under its tick, but kept whole inside the view: the last
    // label stands left of its tick rather than being cut.
    const std::string label = RulerLabel(t);
    const int lw = static_cast<int>(fl_width(label.c_str())) + 2;
    const int lx = std::max(x(), std::min(tx - lw / 2, x() + w() - lw));
    fl_draw(label.c_str(), lx, ruler_y + 5, lw, 14, FL_ALIGN_LEFT);
  }
}

void TimelineView::DrawIndexLines(const TimelineMap& map) {
  const int selected = SelectedIndex();
  const Fl_Color bg = window() ? window()->color() : FL_BACKGROUND_COLOR;
  const Fl_Color text = fl_contrast(FL_BLACK, bg);
  fl_font(FL_HELVETICA, 11);
  const int label_y = map.y() - LABEL_H;
  int free_x = map.x() - 1000;  // left end of the label row still free

  auto label_of = [](int i) {
    std::string s = std::to_string(i + 1);
    if (CueNameBuffer[i][0]) s += std::string(" ") + CueNameBuffer[i];
    return s;
  };
  // Where the lines of the active indices in view stand, in time order of
  // the table; a label ends before the next line to its right, so a long
  // cue name never covers the labels of its neighbours.
  std::vector<std::pair<int, int>> lines;  // (x, index)
  for (int i = 0; i < NUM_INDICES; ++i) {
    if (IndexActiveArray[i] != 1) continue;
    const double lx = map.TimeToX(automation::IndexSeconds(i));
    if (lx >= map.x() && lx <= map.x() + map.w())
      lines.push_back({static_cast<int>(std::lround(lx)), i});
  }
  std::vector<std::pair<int, int>> by_x = lines;
  std::sort(by_x.begin(), by_x.end());
  auto room_of = [&](int ix) {  // pixels up to the next line to the right
    int next = map.x() + map.w() + 2;
    for (const auto& l : by_x)
      if (l.first > ix + 1) {
        next = l.first;
        break;
      }
    return next - ix;
  };
  for (const auto& l : lines) {
    const int ix = l.first, i = l.second;
    if (i == selected) continue;
    fl_color(kIndexColor);
    fl_line(ix, map.y(), ix, map.y() + map.h() - 1);
    // Labels that would run into the one before are left out; the lines stay.
    const std::string label = label_of(i);
    const int lw = std::min(static_cast<int>(fl_width(label.c_str())) + 4, room_of(ix));
    if (ix - 2 >= free_x) {
      fl_color(text);
      fl_push_clip(ix - 2, label_y, lw, LABEL_H);
      fl_draw(label.c_str(), ix - 2, label_y + LABEL_H - 4);
      fl_pop_clip();
      free_x = ix - 2 + lw;
    }
  }
  // The selected index on top of the others, label and all.
  if (IndexActiveArray[selected] == 1) {
    const double lx = map.TimeToX(automation::IndexSeconds(selected));
    if (lx >= map.x() && lx <= map.x() + map.w()) {
      const int ix = static_cast<int>(std::lround(lx));
      fl_color(kSelectedColor);
      fl_line(ix, map.y(), ix, map.y() + map.h() - 1);
      fl_line(ix + 1, map.y(), ix + 1, map.y() + map.h() - 1);
      // Its number always shows; its cue name as far as the next line.
      const std::string label = label_of(selected);
      const int number_w = static_cast<int>(fl_width(std::to_string(selected + 1).c_str())) + 6;
      const int lw = std::max(
          number_w, std::min(static_cast<int>(fl_width(label.c_str())) + 6, room_of(ix) + 1));
      const int lx0 = std::min(ix - 3, map.x() + map.w() - lw);
      fl_rectf(lx0, label_y + 1, lw, LABEL_H - 2, kSelectedColor);
      fl_color(FL_BLACK);
      fl_push_clip(lx0, label_y, lw, LABEL_H);
      fl_draw(label.c_str(), lx0 + 3, label_y + LABEL_H - 4);
      fl_pop_clip();
    }
  }
}

// The legend's entries: each name with its swatch takes what it needs, and
// entries that do not fit on a row wrap onto the next one (a name wider
// than the whole row is cut). Gives the rows used.
int TimelineView::LayOutLegend(const std::vector<TimelineStrip>& strips,
                               std::vector<LegendEntry>* entries) const {
  fl_font(FL_HELVETICA, 11);
  const int left = x() + LEFT, width = std::max(1, w() - LEFT - RIGHT);
  int row = 0, cx = left;
  for (const TimelineStrip& s : strips) {
    const std::string name = CurveName(s);
    const int cell =
        std::min(LEGEND_SWATCH + static_cast<int>(fl_width(name.c_str())) + LEGEND_GAP, width);
    if (cx > left && cx + cell > left + width) {
      ++row;
      cx = left;
    }
    if (entries) entries->push_back({s, name, cx, row, cell});
    cx += cell;
  }
  return row + 1;
}

void TimelineView::DrawLegend(const std::vector<TimelineStrip>& strips) {
  if (strips.empty()) return;
  const Fl_Color bg = window() ? window()->color() : FL_BACKGROUND_COLOR;
  std::vector<LegendEntry> entries;
  LayOutLegend(strips, &entries);
  for (const LegendEntry& e : entries) {
    const int ey = y() + LEGEND_H * e.row;
    fl_rectf(e.x, ey + 5, 10, 8, StripColor(e.strip.strip));
    fl_color(fl_contrast(FL_BLACK, bg));
    fl_push_clip(e.x + LEGEND_SWATCH, ey, e.width - LEGEND_SWATCH - 4, LEGEND_H);
    fl_draw(e.name.c_str(), e.x + LEGEND_SWATCH, ey + 13);
    fl_pop_clip();
  }
}

void TimelineView::DrawHover(const std::vector<Curve>& curves, const TimelineMap& map) {
  if (dragging_) {
    // The dragged point's read-out: its time, curve and level as it moves.
    for (const Curve& c : curves) {
      if (c.strip.slot != drag_slot_) continue;
      const std::string text = ClockText(automation::IndexSeconds(drag_index_)) + "   " +
                               CurveName(c.strip) + "   " + LevelText(drag_level_);
      DrawReadout(text, StripColor(c.strip.strip), map);
    }
    return;
  }
  if (!hover_) return;
  if (hover_x_ < map.x() || hover_x_ >= map.x() + map.w() || hover_y_ < map.y() ||
      hover_y_ >= map.y() + map.h())
    return;
  const double t = map.XToTime(hover_x_);
  const Curve* nearest = nullptr;
  double best = HOVER_REACH + 0.5, level = 0;
  const std::vector<std::vector<double>> levels = TimelineLevels(curves, {t});
  for (std::size_t j = 0; j < curves.size(); ++j) {
    const Curve& c = curves[j];
    const double db = levels[j][0];
    const double d = std::fabs(map.DbToY(db) - hover_y_);
    if (d < best) {
      best = d;
      nearest = &c;
      level = db;
    }
  }
  std::string text = ClockText(t);
  if (nearest) text += "   " + CurveName(nearest->strip) + "   " + LevelText(level);
  DrawReadout(text, nearest ? StripColor(nearest->strip.strip) : FL_BLACK, map);
}

// A read-out box beside the mouse, kept inside the plot.
void TimelineView::DrawReadout(const std::string& text, Fl_Color frame, const TimelineMap& map) {
  fl_font(FL_HELVETICA, 12);
  const int tw = static_cast<int>(fl_width(text.c_str())) + 10, th = 18;
  int bx = hover_x_ + 12, by = hover_y_ - th - 6;
  if (bx + tw > map.x() + map.w()) bx = hover_x_ - 12 - tw;
  if (by < map.y()) by = hover_y_ + 12;
  fl_rectf(bx, by, tw, th, fl_rgb_color(250, 250, 240));
  fl_color(frame);
  fl_rect(bx, by, tw, th);
  fl_color(FL_BLACK);
  fl_draw(text.c_str(), bx + 5, by + th - 5);
}

void TimelineView::draw() {
  const std::vector<TimelineStrip> strips = TimelineStrips(SelectedBank());
  // The legend wraps in a narrow window; the plot starts below its rows.
  legend_rows_ = strips.empty() ? 1 : LayOutLegend(strips, nullptr);
  const TimelineMap map = Map(strips);
  const std::vector<Curve> curves = Curves();

  fl_rectf(x(), y(), w(), h(), window() ? window()->color() : FL_BACKGROUND_COLOR);
  fl_rectf(map.x(), map.y(), map.w(), map.h(), kPlotColor);
  DrawGrid(map);
  DrawLegend(strips);

  fl_push_clip(map.x(), map.y() - LABEL_H, map.w(), map.h() + LABEL_H);
  DrawIndexLines(map);

  // One level per pixel column, the level the engine applies there.
  const std::size_t columns = static_cast<std::size_t>(map.w()) + 1;
  std::vector<double> times(columns);
  for (std::size_t px = 0; px < columns; ++px)
    times[px] = map.XToTime(map.x() + static_cast<double>(px));
  const std::vector<std::vector<double>> levels = TimelineLevels(curves, times);
  std::vector<double> ys(columns);
  auto draw_curve = [&](std::size_t j, int dy) {
    const Curve& c = curves[j];
    for (std::size_t px = 0; px < columns; ++px) ys[px] = map.DbToY(levels[j][px]);
    fl_color(StripColor(c.strip.strip));
    fl_begin_line();
    for (std::size_t px = 0; px < columns; ++px)
      fl_vertex(map.x() + static_cast<double>(px), ys[px] + dy);
    fl_end_line();
  };
  // The master last and twice as thick, on top; thin lines are the fast
  // ones for the X server.
  fl_line_style(0);
  for (std::size_t j = curves.size(); j-- > 0;)
    if (curves[j].strip.strip != MASTER_STRIP) draw_curve(j, 0);
  for (std::size_t j = 0; j < curves.size(); ++j) {
    if (curves[j].strip.strip != MASTER_STRIP) continue;
    draw_curve(j, 0);
    fl_begin_line();
    for (std::size_t px = 0; px < columns; ++px)
      fl_vertex(map.x() + static_cast<double>(px), ys[px] - 1);
    fl_end_line();
  }

  // The points: small marks where the index lines stand far enough apart
  // to tell them from the curve, those of the selected index always, larger
  // and framed (they are the ones a drag moves).
  const int selected = SelectedIndex();
  for (const Handle& hd : Handles(curves, map, AllMarks(map) ? -1 : selected)) {
    const bool sel = hd.index == selected;
    const int r = sel ? 4 : 2;
    fl_rectf(hd.x - r, hd.y - r, 2 * r + 1, 2 * r + 1, StripColor(hd.strip));
    if (sel) {
      fl_color(kSelectedColor);
      fl_rect(hd.x - r - 1, hd.y - r - 1, 2 * r + 3, 2 * r + 3);
    }
  }
  // The playhead: the time being heard.
  const double head_x = map.TimeToX(Playhead());
  if (head_x >= map.x() && head_x <= map.x() + map.w()) {
    fl_color(kPlayheadColor);
    const int px = static_cast<int>(std::lround(head_x));
    fl_line(px, map.y() - LABEL_H, px, map.y() + map.h() - 1);
  }
  DrawHover(curves, map);
  fl_pop_clip();
}

bool TimelineView::AllMarks(const TimelineMap& map) const {
  int shown = 0;
  for (int i = 0; i < NUM_INDICES; ++i) {
    if (IndexActiveArray[i] != 1) continue;
    const double lx = map.TimeToX(automation::IndexSeconds(i));
    if (lx >= map.x() && lx <= map.x() + map.w()) ++shown;
  }
  return shown * 8 <= map.w();
}

bool TimelineView::Push() {
  const std::vector<TimelineStrip> strips = TimelineStrips(SelectedBank());
  const TimelineMap map = Map(strips);
  const int ex = Fl::event_x(), ey = Fl::event_y();

  // The ruler while playing: playback moves there.
  const int ruler_y = map.y() + map.h();
  if (ey >= ruler_y && ey < ruler_y + RULER_H && ex >= map.x() && ex <= map.x() + map.w() &&
      TransportSeek(map.XToTime(ex)))
    return true;

  // A point: the nearest within reach, those of the selected index first.
  const int selected = SelectedIndex();
  const Handle* pick = nullptr;
  int best = 0;
  const std::vector<Handle> handles = Handles(Curves(), map, AllMarks(map) ? -1 : selected);
  for (const Handle& hd : handles) {
    const int d = std::max(std::abs(hd.x - ex), std::abs(hd.y - ey));
    if (d > HANDLE_REACH) continue;
    const int score = d * 2 + (hd.index == selected ? 0 : 1);
    if (!pick || score < best) {
      pick = &hd;
      best = score;
    }
  }
  if (pick) {
    if (pick->index != selected) TimelineSelectIndex(pick->index);
    dragging_ = true;
    drag_strip_ = pick->strip;
    drag_index_ = pick->index;
    drag_slot_ = StripSlot(SelectedBank(), pick->strip);
    drag_start_ = drag_level_ = pick->level;
    push_y_ = ey;
    redraw();
    return true;
  }

  // An index line: anywhere over the plot or its label row.
  if (ex >= map.x() - LINE_REACH && ex <= map.x() + map.w() + LINE_REACH &&
      ey >= map.y() - LABEL_H && ey < map.y() + map.h()) {
    const double reach = LINE_REACH * (map.t1() - map.t0()) / map.w();
    const int i = IndexNearTime(map.XToTime(ex), reach, selected);
    if (i >= 0) {
      TimelineSelectIndex(i);
      redraw();
      return true;
    }
  }
  return false;
}

void TimelineView::Drag() {
  const std::vector<TimelineStrip> strips = TimelineStrips(SelectedBank());
  const TimelineMap map = Map(strips);
  Fl_Spinner* vol = *volStrip[drag_strip_ - 1];
  const double level =
      DraggedLevel(map, drag_start_, Fl::event_y() - push_y_, (Fl::event_state() & FL_SHIFT) != 0,
                   vol->minimum(), vol->maximum());
  hover_x_ = Fl::event_x();
  hover_y_ = Fl::event_y();
  if (level != drag_level_) {
    drag_level_ = level;
    // The strip shows the level as it moves; it is stored on release.
    if (StillOnItsStrip()) ShowSpinnerValue(vol, std::clamp(level, vol->minimum(), vol->maximum()));
  }
  redraw();
}

bool TimelineView::StillOnItsStrip() const {
  return SelectedIndex() == drag_index_ && StripSlot(SelectedBank(), drag_strip_) == drag_slot_;
}

void TimelineView::Release() {
  dragging_ = false;
  // Stored only when the point is still the one shown on the strip; else
  // the strips show the project again.
  if (drag_level_ != drag_start_ && StillOnItsStrip())
    TimelineStoreLevel(drag_strip_, drag_level_);
  else
    UpdateVolumes();
  redraw();
}

int TimelineView::handle(int event) {
  switch (event) {
    case FL_ENTER:
      hover_ = true;
      return 1;
    case FL_LEAVE:
      hover_ = false;
      redraw();
      return 1;
    case FL_MOVE:
      hover_ = true;
      hover_x_ = Fl::event_x();
      hover_y_ = Fl::event_y();
      redraw();
      return 1;
    case FL_PUSH:
      if (Fl::event_button() != FL_LEFT_MOUSE) return 0;
      return Push() ? 1 : 0;
    case FL_DRAG:
      if (!dragging_) return 0;
      Drag();
      return 1;
    case FL_RELEASE:
      if (!dragging_) return 0;
      Release();
      return 1;
    case FL_HIDE:
      // A drag cut short by hiding the window stores nothing.
      if (dragging_) UpdateVolumes();
      dragging_ = false;
      hover_ = false;
      return Fl_Widget::handle(event);
    default:
      return Fl_Widget::handle(event);
  }
}

namespace {

// The view follows the project: after every event the program handled, the
// tables it draws from are compared with what it drew last, and any change
// (a strip edit, an index command, a recall, another index or bank) redraws
// it. Comparing costs far less than drawing.
struct Watched {
  const void* data;
  std::size_t size;
};

int g_watched_index = -1, g_watched_bank = -1, g_watched_vcas = -1, g_watched_color = -1;
std::vector<unsigned char> g_drawn;

const Watched kWatched[] = {
    {Volume, sizeof Volume},
    {Ramp, sizeof Ramp},
    {Shape, sizeof Shape},
    {Offset, sizeof Offset},
    {ChanActive, sizeof ChanActive},
    {IndexMin, sizeof IndexMin},
    {IndexSec, sizeof IndexSec},
    {IndexMsec, sizeof IndexMsec},
    {IndexActiveArray, sizeof IndexActiveArray},
    {CueNameBuffer, sizeof CueNameBuffer},
    {NameBuffer, sizeof NameBuffer},
    {VcaAsn, sizeof VcaAsn},
};

bool TablesChanged() {
  std::size_t total = 0;
  for (const Watched& w : kWatched) total += w.size;
  bool changed = g_drawn.size() != total;
  if (!changed) {
    std::size_t at = 0;
    for (const Watched& w : kWatched) {
      if (std::memcmp(g_drawn.data() + at, w.data, w.size) != 0) {
        changed = true;
        break;
      }
      at += w.size;
    }
  }
  if (changed) {
    g_drawn.resize(total);
    std::size_t at = 0;
    for (const Watched& w : kWatched) {
      std::memcpy(g_drawn.data() + at, w.data, w.size);
      at += w.size;
    }
  }
  return changed;
}

// Texts on the window's own background stay readable whatever its colour.
void FollowColor() {
  if (TimelineWithVcas) {
    const Fl_Color text = fl_contrast(FL_BLACK, static_cast<Fl_Color>(color));
    if (TimelineWithVcas->labelcolor() != text) {
      TimelineWithVcas->labelcolor(text);
      TimelineWithVcas->redraw();
    }
  }
}

void FollowProject(void*) {
  if (!TimelineWindow || !TimelineWindow->shown() || !TimelineWindow->visible()) return;
  if (TimelineChanged()) {
    FollowColor();
    if (TimelineDisplay) TimelineDisplay->redraw();
  }
}

// Ctrl+T and Ctrl+Shift+T from every window: shortcuts that no widget took.
int TimelineShortcuts(int event) {
  if (event != FL_SHORTCUT) return 0;
  if (Fl::test_shortcut(FL_CTRL + FL_SHIFT + 't')) {
    HideTimeline();
    return 1;
  }
  if (Fl::test_shortcut(FL_CTRL + 't')) {
    ShowTimeline();
    return 1;
  }
  return 0;
}

}  // namespace

bool TimelineChanged() {
  const int index = SelectedIndex(), bank = SelectedBank();
  const int vcas = TimelineWithVcas && TimelineWithVcas->value() ? 1 : 0;
  bool changed = TablesChanged();
  if (index != g_watched_index || bank != g_watched_bank || vcas != g_watched_vcas ||
      color != g_watched_color)
    changed = true;
  g_watched_index = index;
  g_watched_bank = bank;
  g_watched_vcas = vcas;
  g_watched_color = color;
  return changed;
}

Fl_Double_Window* make_window8() {
  auto* w = new Fl_Double_Window(900, 400, "Timeline");
  TimelineWindow = w;
  w->color(static_cast<Fl_Color>(color));

  TimelineWithVcas = new Fl_Check_Button(LEFT, 4, 220, 20, "with VCA levels (as mixed)");
  TimelineWithVcas->labelsize(12);
  TimelineWithVcas->tooltip("Adds to each channel the levels of the VCAs it is assigned to");
  TimelineWithVcas->callback([](Fl_Widget*, void*) {
    if (TimelineDisplay) TimelineDisplay->redraw();
  });
  TimelineWithVcas->clear_visible_focus();
  BuildTransport(300, 4);

  TimelineDisplay = new TimelineView(0, 28, 900, 372);
  w->resizable(TimelineDisplay);
  w->size_range(420, 240);
  w->end();

  static bool hooked = false;
  if (!hooked) {
    Fl::add_check(FollowProject);
    Fl::add_handler(TimelineShortcuts);
    hooked = true;
  }
  return w;
}

void ShowTimeline() {
  if (!TimelineWindow) return;
  FollowColor();
  TimelineWindow->show();  // raises it when it is shown already
  if (TimelineDisplay) TimelineDisplay->redraw();
}

void HideTimeline() {
  if (TimelineWindow) TimelineWindow->hide();
}

void TimelineSelectIndex(int index) {
  if (!TimeIndex || index < 0 || index >= NUM_INDICES) return;
  TimeIndex->value(index + 1);
  TimeIndex->do_callback();
}

bool TimelineStoreLevel(int strip, double db) {
  if (strip < 1 || strip > NUM_STRIPS || StripSlot(SelectedBank(), strip) < 0) return false;
  Fl_Spinner* vol = *volStrip[strip - 1];
  if (!vol || !std::isfinite(db)) return false;
  ShowSpinnerValue(vol, std::clamp(db, vol->minimum(), vol->maximum()));
  vol->do_callback();
  return true;
}

void DrawTimelineForBenchmark(int w, int h) {
  if (!TimelineDisplay) return;
  TimelineDisplay->resize(0, 0, w, h);
  TimelineDisplay->draw();
}
