// The Timeline window: the level of every strip of the Faders window's bank
// over the clock time of the project, drawn from the same arithmetic the
// engine renders with, with the active time indices as lines. A click on a
// line selects that index in the Faders window; a point of the selected
// index can be dragged up and down, and is stored through the strip's own
// level edit.
#include "timeline/timeline_ui.h"

#include <FL/Fl.H>
#include <FL/Fl_Check_Button.H>
#include <FL/Fl_Choice.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Group.H>
#include <FL/Fl_Scrollbar.H>
#include <FL/Fl_Spinner.H>
#include <FL/Fl_Toggle_Button.H>
#include <FL/fl_draw.H>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "faders/faders_ui.h"
#include "model/catalogue.h"
#include "model/mix_rules.h"
#include "model/model.h"
#include "overview/overview.h"
#include "timeline/gestures_ui.h"
#include "timeline/lane_kinds.h"
#include "timeline/timeline.h"
#include "timeline/timeline_view_ui.h"
#include "widgets/widgets_ui.h"

TimelineView* TimelineDisplay = nullptr;
Fl_Check_Button* TimelineWithVcas = nullptr;
Fl_Toggle_Button* TimelineLanes = nullptr;
Fl_Button* TimelineFit = nullptr;
Fl_Choice* TimelineLaneHeight = nullptr;
Fl_Scrollbar* TimelineLaneScroll = nullptr;

namespace {

// Margins of the plot inside the view: dB labels on the left, the legend and
// the index labels above, the time ruler below.
constexpr int LEFT = 46, RIGHT = 12, LEGEND_H = 18, LABEL_H = 16, RULER_H = 22;
constexpr int LEGEND_SWATCH = 13, LEGEND_GAP = 10;  // a legend entry's swatch and spacing
constexpr int LINE_REACH = 5;   // pixels within which a click takes an index line
constexpr int HOVER_REACH = 8;  // pixels within which the mouse names a curve

const Fl_Color kPlotColor = fl_rgb_color(30, 32, 38);
const Fl_Color kGridColor = fl_rgb_color(58, 61, 70);
const Fl_Color kZeroColor = fl_rgb_color(96, 100, 112);
const Fl_Color kIndexColor = fl_rgb_color(84, 88, 100);
const Fl_Color kSelectedColor = fl_rgb_color(255, 214, 64);
const Fl_Color kPlayheadColor = fl_rgb_color(90, 235, 120);
const Fl_Color kMarkerColor = fl_rgb_color(80, 170, 255);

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

// Seconds between ruler ticks: the first step that leaves room for a label.
double RulerStep(const TimelineMap& map, int min_pixels) {
  // Zoomed in, down to milliseconds.
  static const double steps[] = {0.001, 0.002, 0.005, 0.01, 0.02, 0.05, 0.1, 0.2,
                                 0.5,   1,     2,     5,    10,   15,   30,  60,
                                 120,   300,   600,   900,  1800, 3600, 7200};
  const double per_pixel = (map.t1() - map.t0()) / map.w();
  for (double s : steps)
    if (s / per_pixel >= min_pixels) return s;
  return std::ceil(min_pixels * per_pixel / 3600) * 3600;
}

// A ruler label: "m:ss", with as many decimals as the ticks need when they
// are less than a second apart ("0:01.25").
std::string TickLabel(double t, double tick) {
  if (tick >= 1) return RulerLabel(t);
  const std::string text = ClockText(t, true);  // "m:ss.mmm"
  const std::size_t drop = tick >= 0.1 ? 2 : tick >= 0.01 ? 1 : 0;
  return text.substr(0, text.size() - drop);
}

}  // namespace

namespace {

// Pixels the lanes are scrolled down.
int g_lane_scroll = 0;

constexpr int SCROLLBAR_W = 12;     // the lanes' scrollbar, in the right margin
constexpr int TIME_SCROLL_H = 14;   // the row of the time axis' scrollbar, below the view
constexpr double ZOOM_STEP = 1.25;  // one wheel step or key press

overview::Store& Overviews() { return TimelineOverviews(); }

bool LanesShown() { return TimelineLanes && TimelineLanes->value(); }

int LaneHeight() {
  const int k = TimelineLaneHeight ? TimelineLaneHeight->value() : 0;
  return LANE_HEIGHTS[std::clamp(k, 0, 2)];
}

// The span to draw for a project whose axis ends at end.
TimeSpan ViewSpan(double end) { return ViewedSpan(end); }

// A faint tone of a strip's colour for the audio under its curve.
Fl_Color WaveColor(int strip) { return fl_color_average(StripColor(strip), kPlotColor, 0.32f); }

// A slot that the mix does not hear (muted, silenced by a solo elsewhere,
// in a muted submix) is drawn faded, and named with the word for why.
bool Unheard(int slot) { return SlotHearing(slot) != Hearing::Heard; }
Fl_Color HeardColor(int slot, Fl_Color c) {
  return Unheard(slot) ? fl_color_average(c, kPlotColor, 0.3f) : c;
}
std::string HeardName(const TimelineStrip& s) {
  const Hearing h = SlotHearing(s.slot);
  if (h == Hearing::Heard) return CurveName(s);
  return CurveName(s) + " \xe2\x80\x94 " + HearingText(h);  // "3 bass — muted"
}

// While a lane waits for its overview, the window looks again a few times
// a second; it stops when nothing is being read.
long g_drawn_generation = -1;
void PollOverviews(void*);
void WatchOverviews() {
  if (!Fl::has_timeout(PollOverviews)) Fl::add_timeout(0.1, PollOverviews);
}

}  // namespace

// The plot: curves, grid, index lines, legend and ruler in one widget, and
// in the Lanes view one lane per strip with its audio under its curve, in
// an area that scrolls. It keeps only what the mouse is doing and the view;
// everything it draws it reads from the tables at the moment it draws.
class TimelineView : public Fl_Group {
 public:
  TimelineView(int x, int y, int w, int h) : Fl_Group(x, y, w, h) {
    box(FL_NO_BOX);
    TimelineLaneScroll = new Fl_Scrollbar(x + w - SCROLLBAR_W, y, SCROLLBAR_W, h);
    TimelineLaneScroll->type(FL_VERTICAL);
    TimelineLaneScroll->linesize(16);
    TimelineLaneScroll->callback([](Fl_Widget* w, void*) {
      g_lane_scroll = static_cast<Fl_Scrollbar*>(w)->value();
      if (TimelineDisplay) TimelineDisplay->redraw();
    });
    TimelineLaneScroll->clear_visible_focus();
    TimelineLaneScroll->hide();
    end();
  }

  void draw() override;
  int handle(int event) override;
  // Children are placed by the view itself (the scrollbar at the right).
  void resize(int x, int y, int w, int h) override { Fl_Widget::resize(x, y, w, h); }
  // The plot rectangle and its mapping for the bank's curves now.
  TimelineMap Map(const std::vector<TimelineStrip>& strips) const;
  // The lanes of the strips now: their area, height and scroll.
  LaneLayout Lanes(const std::vector<TimelineStrip>& strips) const;
  // The axis for the strips as drawn now: its end and the span in view.
  double AxisEnd(const std::vector<TimelineStrip>& strips) const;
  // Zooms the time axis by factor about the time under screen column mx.
  void Zoom(double factor, int mx);
  // Moves the time axis by a fraction of its width.
  void ScrollTime(double fraction);

 private:
  using Curve = TimelineCurve;

  // The bank's curves.
  std::vector<Curve> Curves() const;
  // The curves of the Lanes view: each strip's of the kind its lane shows.
  std::vector<Curve> LaneCurves() const;
  static PointParam KindOf(const Curve& c) { return LaneKind(c.strip.strip, c.strip.slot); }
  // Lane k's plot, on the value scale of its kind.
  TimelineMap LaneMapOf(const LaneLayout& l, int k, TimeSpan span,
                        const std::vector<Curve>& curves) const;
  // A click on a lane's name steps it to the next kind of point.
  bool ClickOnLaneName(const std::vector<TimelineStrip>& strips, int ex, int ey);
  // What the editing gestures need of the view now: lanes, maps, marks.
  GestureScene Scene() const;
  // The map of lane k, or of the overlay for -1.
  TimelineMap MapOf(int lane, const std::vector<TimelineStrip>& strips) const;
  // True when the index lines stand far enough apart for the marks of every
  // point; else only those of the selected index are drawn and taken.
  bool AllMarks(const TimelineMap& map) const;
  void DrawLevelGrid(const TimelineMap& map);
  void DrawRuler(const TimelineMap& map, int top);
  void DrawIndexLines(const TimelineMap& map);
  void DrawLegend(const std::vector<TimelineStrip>& strips);
  void DrawHover(const std::vector<Curve>& curves, const TimelineMap& map, int lane);
  void DrawOverlay();
  void DrawLanes();
  void DrawLane(const Curve& c, const TimelineMap& map, bool background);
  void DrawWaveform(const TimelineStrip& s, const TimelineMap& map);
  void DrawCurve(const Curve& c, const std::vector<double>& levels, const TimelineMap& map,
                 bool thick);
  void DrawMarks(const std::vector<Curve>& curves, const TimelineMap& map);
  void DrawPlayhead(const TimelineMap& map, int top);
  void PlaceScrollbar(const LaneLayout& layout);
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
  int Wheel();
  int Key();

  // Selecting, moving, adding, copying and pasting points.
  TimelineGestures gestures_;
  // The mouse over the plot, for the read-out of time, curve and level.
  bool hover_ = false;
  int hover_x_ = 0, hover_y_ = 0;
};

double TimelineView::AxisEnd(const std::vector<TimelineStrip>& strips) const {
  std::vector<int> slots;
  for (const TimelineStrip& s : strips) slots.push_back(s.slot);
  if (TimelineWithVcas && TimelineWithVcas->value())
    for (int k = 1; k <= NUM_GROUPS; ++k) slots.push_back(VcaSlot(k));
  // As far as the automation goes and as far as a mix renders.
  return ProjectAxisEnd(TimelineEnd(slots), TrackLengths());
}

TimelineMap TimelineView::Map(const std::vector<TimelineStrip>& strips) const {
  const TimeSpan span = ViewSpan(AxisEnd(strips));
  if (LanesShown()) {
    // The whole lanes area, for the index lines that run through all lanes.
    const LaneLayout l = Lanes(strips);
    return TimelineMap(l.x, l.y, l.w, l.h, span.t0, span.t1);
  }
  const int legend_h = LEGEND_H * legend_rows_;
  return TimelineMap(x() + LEFT, y() + legend_h + LABEL_H, w() - LEFT - RIGHT,
                     h() - legend_h - LABEL_H - RULER_H, span.t0, span.t1);
}

LaneLayout TimelineView::Lanes(const std::vector<TimelineStrip>& strips) const {
  LaneLayout l;
  l.x = x() + LEFT;
  l.y = y() + LABEL_H;
  l.w = std::max(1, w() - LEFT - RIGHT);
  l.h = std::max(1, h() - LABEL_H - RULER_H);
  l.lane_h = LaneHeight();
  l.count = static_cast<int>(strips.size());
  l.scroll = 0;
  l.scroll = std::clamp(g_lane_scroll, 0, l.MaxScroll());
  return l;
}

TimelineMap TimelineView::MapOf(int lane, const std::vector<TimelineStrip>& strips) const {
  if (lane < 0) return Map(strips);
  return Lanes(strips).LaneMap(lane, ViewSpan(AxisEnd(strips)));
}

void TimelineView::Zoom(double factor, int mx) {
  const std::vector<TimelineStrip> strips = TimelineStrips(SelectedBank());
  const TimelineMap map = Map(strips);
  const double end = AxisEnd(strips);
  const double anchor =
      mx >= map.x() && mx <= map.x() + map.w() ? map.XToTime(mx) : (map.t0() + map.t1()) / 2;
  ViewChangedByUser(ZoomSpan({map.t0(), map.t1()}, anchor, factor, end), end);
}

void TimelineView::ScrollTime(double fraction) {
  const std::vector<TimelineStrip> strips = TimelineStrips(SelectedBank());
  const TimeSpan span = ViewSpan(AxisEnd(strips));
  if (TimelineViewFits()) return;  // all of it is in view
  ViewChangedByUser(ScrollSpan(span, fraction * (span.t1 - span.t0), AxisEnd(strips)),
                    AxisEnd(strips));
}

std::vector<TimelineView::Curve> TimelineView::Curves() const {
  // A point being dragged is in the tables already: the curves follow it.
  return TimelineCurves(SelectedBank(), TimelineWithVcas && TimelineWithVcas->value());
}

std::vector<TimelineView::Curve> TimelineView::LaneCurves() const {
  const bool vcas = TimelineWithVcas && TimelineWithVcas->value();
  std::vector<Curve> curves;
  for (const TimelineStrip& s : TimelineStrips(SelectedBank()))
    curves.push_back(LaneCurve(s, LaneKind(s.strip, s.slot), vcas));
  return curves;
}

TimelineMap TimelineView::LaneMapOf(const LaneLayout& l, int k, TimeSpan span,
                                    const std::vector<Curve>& curves) const {
  const TimelineMap map = l.LaneMap(k, span);
  if (k < 0 || k >= static_cast<int>(curves.size())) return map;
  return map.WithScale(LaneScale(KindOf(curves[k])));
}

GestureScene TimelineView::Scene() const {
  GestureScene s;
  const std::vector<TimelineStrip> strips = TimelineStrips(SelectedBank());
  const std::vector<Curve> curves = Curves();
  s.overlay = !LanesShown();
  s.selected_index = SelectedIndex();
  auto add_marks = [&](const std::vector<Curve>& from, const TimelineMap& map, int lane) {
    for (const PointMark& m : PointMarks(from, map, AllMarks(map) ? -1 : s.selected_index)) {
      if (m.y < map.y() - 1 || m.y > map.y() + map.h()) continue;
      int k = lane;
      for (std::size_t j = 0; k < 0 && j < curves.size(); ++j)
        if (curves[j].strip.strip == m.strip) k = static_cast<int>(j);
      if (k < 0) continue;  // a mark of no lane in view is not taken
      s.marks.push_back(m);
      s.mark_lane.push_back(k);
    }
  };
  if (s.overlay) {
    const TimelineMap map = Map(strips);
    for (const Curve& c : curves) s.lanes.push_back({c.strip, &LevelPoints(), map});
    add_marks(curves, map, -1);
    return s;
  }
  const LaneLayout l = Lanes(strips);
  const TimeSpan span = ViewSpan(AxisEnd(strips));
  const std::vector<Curve> lanes = LaneCurves();
  for (std::size_t k = 0; k < lanes.size(); ++k) {
    const TimelineMap map = LaneMapOf(l, static_cast<int>(k), span, lanes);
    s.lanes.push_back({lanes[k].strip, &PointsOf(KindOf(lanes[k])), map});
    if (map.y() + map.h() > l.y && map.y() < l.y + l.h)
      add_marks({lanes[k]}, map, static_cast<int>(k));
  }
  return s;
}

void TimelineView::DrawLevelGrid(const TimelineMap& map) {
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
}

// The time ruler below the plot, with faint lines through the plot from
// top down.
void TimelineView::DrawRuler(const TimelineMap& map, int top) {
  const Fl_Color bg = window() ? window()->color() : FL_BACKGROUND_COLOR;
  const Fl_Color text = fl_contrast(FL_BLACK, bg);
  fl_font(FL_HELVETICA, 11);
  const double tick = RulerStep(map, 56);
  const int ruler_y = map.y() + map.h();
  const long long first = static_cast<long long>(std::ceil(map.t0() / tick - 1e-9));
  for (long long k = first; k * tick <= map.t1() + 1e-9; ++k) {
    const double t = k * tick;
    const int tx = static_cast<int>(std::lround(map.TimeToX(t)));
    fl_color(kGridColor);
    fl_line(tx, top, tx, map.y() + map.h() - 1);
    fl_color(text);
    fl_line(tx, ruler_y, tx, ruler_y + 4);
    // Centred under its tick, but kept whole inside the view: the last
    // label stands left of its tick rather than being cut.
    const std::string label = TickLabel(t, tick);
    const int lw = static_cast<int>(fl_width(label.c_str())) + 2;
    const int lx = std::max(x(), std::min(tx - lw / 2, x() + w() - lw));
    fl_draw(label.c_str(), lx, ruler_y + 5, lw, 14, FL_ALIGN_LEFT);
  }
  // The locate marker's flag, on top of the ruler.
  const double marker_x = map.TimeToX(LocateMarker());
  if (marker_x >= map.x() && marker_x <= map.x() + map.w()) {
    const int mx = static_cast<int>(std::lround(marker_x));
    fl_color(kMarkerColor);
    fl_polygon(mx - 5, ruler_y, mx + 5, ruler_y, mx, ruler_y + 7);
  }
}

void TimelineView::DrawIndexLines(const TimelineMap& map) {
  const int selected = SelectedIndex();
  const Fl_Color bg = window() ? window()->color() : FL_BACKGROUND_COLOR;
  const Fl_Color text = fl_contrast(FL_BLACK, bg);
  fl_font(FL_HELVETICA, 11);
  const int label_y = map.y() - LABEL_H;
  int free_x = map.x() - 1000;  // left end of the label row still free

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
  const auto measure = [](const std::string& t) { return static_cast<int>(fl_width(t.c_str())); };
  // The selected index's label is drawn on top; the others stay clear of it.
  // Its number always shows; its cue name as far as the next line.
  int sel_x0 = 0, sel_x1 = 0;
  std::string sel_label;
  for (const auto& l : lines) {
    if (l.second != selected) continue;
    sel_label = FitIndexLabel(std::to_string(selected + 1), CueNameBuffer[selected],
                              room_of(l.first) - 5, measure);
    if (sel_label.empty()) sel_label = std::to_string(selected + 1);
    const int lw = measure(sel_label) + 6;
    sel_x0 = std::min(l.first - 3, map.x() + map.w() - lw);
    sel_x1 = sel_x0 + lw;
  }
  for (const auto& l : lines) {
    const int ix = l.first, i = l.second;
    if (i == selected) continue;
    fl_color(kIndexColor);
    fl_line(ix, map.y(), ix, map.y() + map.h() - 1);
    // A label ends before the next line, its cue name cut with an ellipsis;
    // one that has no room even for its number is left out (the line stays).
    const std::string shown =
        FitIndexLabel(std::to_string(i + 1), CueNameBuffer[i], room_of(ix) - 4, measure);
    const int lw = measure(shown) + 4;
    const bool under_selected = sel_x1 > sel_x0 && ix - 2 < sel_x1 && ix - 2 + lw > sel_x0;
    if (!shown.empty() && ix - 2 >= free_x && !under_selected) {
      fl_color(text);
      fl_draw(shown.c_str(), ix - 2, label_y + LABEL_H - 4);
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
      const std::string& label = sel_label;
      const int lx0 = sel_x0, lw = sel_x1 - sel_x0;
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
    const std::string name = HeardName(s);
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
    fl_rectf(e.x, ey + 5, 10, 8, HeardColor(e.strip.slot, StripColor(e.strip.strip)));
    fl_color(fl_contrast(FL_BLACK, bg));
    fl_push_clip(e.x + LEGEND_SWATCH, ey, e.width - LEGEND_SWATCH - 4, LEGEND_H);
    fl_draw(e.name.c_str(), e.x + LEGEND_SWATCH, ey + 13);
    fl_pop_clip();
  }
}

// The read-out of the mouse: the time under it and the name and level of
// the nearest curve within reach (in the Lanes view, the curve of the lane
// under it); while a point is dragged, that point's.
void TimelineView::DrawHover(const std::vector<Curve>& curves, const TimelineMap& map, int lane) {
  if (gestures_.Moving()) {
    // The moved point's read-out: its time, slot and level as it moves.
    DrawReadout(gestures_.MoveReadout(), kSelectedColor, map);
    return;
  }
  if (!hover_) return;
  if (hover_x_ < map.x() || hover_x_ >= map.x() + map.w() || hover_y_ < map.y() ||
      hover_y_ >= map.y() + map.h())
    return;
  const double t = map.XToTime(hover_x_);
  if (lane >= 0 && lane < static_cast<int>(curves.size())) {
    // a lane reads out its own curve, of the kind it shows
    const Curve& c = curves[lane];
    const PointParam kind = KindOf(c);
    std::string text = ClockText(t, true) + "   " + CurveName(c.strip);
    if (kind != PointParam::Level) text += std::string(" ") + LaneKindName(kind);
    text += "   " + LaneValueText(kind, LaneValues(c, kind, {t})[0]);
    DrawReadout(text, StripColor(c.strip.strip), map);
    return;
  }
  const Curve* nearest = nullptr;
  double best = HOVER_REACH + 0.5, level = 0;
  const std::vector<std::vector<double>> levels = TimelineLevels(curves, {t});
  for (std::size_t j = 0; j < curves.size(); ++j) {
    const Curve& c = curves[j];
    const double db = levels[j][0];
    if (lane >= 0) {
      if (static_cast<int>(j) != lane) continue;
      nearest = &c;
      level = db;
      break;
    }
    const double d = std::fabs(map.DbToY(db) - hover_y_);
    if (d < best) {
      best = d;
      nearest = &c;
      level = db;
    }
  }
  std::string text = ClockText(t, true);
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

// One curve as a line through one level per pixel column (the level the
// engine applies there), twice as thick for the master.
void TimelineView::DrawCurve(const Curve& c, const std::vector<double>& levels,
                             const TimelineMap& map, bool thick) {
  fl_color(HeardColor(c.strip.slot, StripColor(c.strip.strip)));
  for (int dy = 0; dy >= (thick ? -1 : 0); --dy) {
    fl_begin_line();
    for (std::size_t px = 0; px < levels.size(); ++px)
      fl_vertex(map.x() + static_cast<double>(px), map.DbToY(levels[px]) + dy);
    fl_end_line();
  }
}

// The points: small marks where the index lines stand far enough apart to
// tell them from the curve, those of the selected index always, larger and
// framed (they are the ones a drag moves).
void TimelineView::DrawMarks(const std::vector<Curve>& curves, const TimelineMap& map) {
  const int selected = SelectedIndex();
  for (const PointMark& hd : PointMarks(curves, map, AllMarks(map) ? -1 : selected)) {
    const bool sel = hd.index == selected;
    const int r = sel ? 4 : 2;
    const Fl_Color mark = HeardColor(StripSlot(SelectedBank(), hd.strip), StripColor(hd.strip));
    fl_rectf(hd.x - r, hd.y - r, 2 * r + 1, 2 * r + 1, mark);
    if (sel) {
      fl_color(kSelectedColor);
      fl_rect(hd.x - r - 1, hd.y - r - 1, 2 * r + 3, 2 * r + 3);
    }
  }
}

// The playhead: the time being heard; and the locate marker, where Space
// starts, as a flag on the ruler and a dotted line.
void TimelineView::DrawPlayhead(const TimelineMap& map, int top) {
  const double marker_x = map.TimeToX(LocateMarker());
  if (marker_x >= map.x() && marker_x <= map.x() + map.w()) {
    const int mx = static_cast<int>(std::lround(marker_x));
    fl_color(kMarkerColor);
    fl_line_style(FL_DOT);
    fl_line(mx, top, mx, map.y() + map.h() - 1);
    fl_line_style(0);
  }
  const double head_x = map.TimeToX(Playhead());
  if (head_x >= map.x() && head_x <= map.x() + map.w()) {
    fl_color(kPlayheadColor);
    const int px = static_cast<int>(std::lround(head_x));
    fl_line(px, top, px, map.y() + map.h() - 1);
  }
}

static std::vector<double> ColumnTimes(const TimelineMap& map) {
  const std::size_t columns = static_cast<std::size_t>(map.w()) + 1;
  std::vector<double> times(columns);
  for (std::size_t px = 0; px < columns; ++px)
    times[px] = map.XToTime(map.x() + static_cast<double>(px));
  return times;
}

void TimelineView::DrawOverlay() {
  const std::vector<TimelineStrip> strips = TimelineStrips(SelectedBank());
  // The legend wraps in a narrow window; the plot starts below its rows.
  legend_rows_ = strips.empty() ? 1 : LayOutLegend(strips, nullptr);
  const TimelineMap map = Map(strips);
  const std::vector<Curve> curves = Curves();

  fl_rectf(map.x(), map.y(), map.w(), map.h(), kPlotColor);
  DrawLevelGrid(map);
  DrawRuler(map, map.y());
  DrawLegend(strips);

  fl_push_clip(map.x(), map.y() - LABEL_H, map.w(), map.h() + LABEL_H);
  DrawIndexLines(map);
  const std::vector<std::vector<double>> levels = TimelineLevels(curves, ColumnTimes(map));
  // The master last and thick, on top; thin lines are the fast ones for
  // the X server.
  fl_line_style(0);
  for (std::size_t j = curves.size(); j-- > 0;)
    if (curves[j].strip.strip != MASTER_STRIP) DrawCurve(curves[j], levels[j], map, false);
  for (std::size_t j = 0; j < curves.size(); ++j)
    if (curves[j].strip.strip == MASTER_STRIP) DrawCurve(curves[j], levels[j], map, true);
  DrawMarks(curves, map);
  gestures_.Draw(Scene());
  DrawPlayhead(map, map.y() - LABEL_H);
  DrawHover(curves, map, -1);
  fl_pop_clip();
}

// The audio under a lane's curve: min and max per pixel column as a faint
// band about the middle of the lane, amplitude 1 at its edges. From the
// coarse summary, the fine one, or (zoomed in past that) the file itself.
void TimelineView::DrawWaveform(const TimelineStrip& s, const TimelineMap& map) {
  const LaneAudio audio = LaneSource(s.slot);
  const Fl_Color note_color = fl_rgb_color(150, 154, 166);
  auto note = [&](const std::string& text) {
    fl_font(FL_HELVETICA_ITALIC, 11);
    fl_color(note_color);
    fl_draw(text.c_str(), map.x() + 6, map.y(), map.w() - 12, map.h(),
            FL_ALIGN_RIGHT | FL_ALIGN_INSIDE | FL_ALIGN_CLIP);
  };
  if (audio.path.empty()) {
    if (!audio.note.empty()) note(audio.note);
    return;
  }
  const overview::Store::Entry e = Overviews().Get(audio.path);
  if (e.state == overview::Store::State::Reading) {
    WatchOverviews();
    note("reading\xe2\x80\xa6");  // "reading…"
    return;
  }
  if (e.state == overview::Store::State::Failed) {
    note(audio.path + ": " + e.error);
    return;
  }
  const overview::Overview& ov = *e.overview;
  const int n = map.w();
  const double per_column = (map.t1() - map.t0()) / map.w() * ov.rate;
  const double first = (map.t0() - audio.start) * ov.rate;
  std::vector<float> mn, mx;
  overview::Store::Detail detail;
  if (per_column < overview::FINE_BLOCK &&
      Overviews().GetDetail(audio.path, first, per_column, n, detail)) {
    mn = std::move(detail.min);
    mx = std::move(detail.max);
  } else {
    // Until the file's own frames are read, the fine summary stands in.
    if (per_column < overview::FINE_BLOCK) WatchOverviews();
    overview::SummaryColumns(ov, first, per_column, n, mn, mx);
  }
  const double mid = map.y() + map.h() / 2.0, half = map.h() / 2.0 - 1;
  auto y_of = [&](float a) {
    const double v = std::isfinite(a) ? std::clamp<double>(a, -1, 1) : (a > 0 ? 1 : -1);
    return mid - v * half;
  };
  // Each run of columns with audio is one polygon (not a convex one, which
  // is all the plain polygon call draws): its upper edge from the maxima
  // left to right, its lower edge from the minima back.
  fl_color(HeardColor(s.slot, WaveColor(s.strip)));
  for (int c = 0; c < n;) {
    if (!(mn[c] <= mx[c])) {
      ++c;
      continue;
    }
    int end = c;
    while (end < n && mn[end] <= mx[end]) ++end;
    fl_begin_complex_polygon();
    for (int k = c; k < end; ++k) fl_vertex(map.x() + k, y_of(mx[k]));
    for (int k = end; k-- > c;) fl_vertex(map.x() + k + 1, y_of(mn[k]) + 1);
    fl_end_complex_polygon();
    c = end;
  }
}

// A lane: its background, audio and 0 dB line (background), or its name.
void TimelineView::DrawLane(const Curve& c, const TimelineMap& map, bool background) {
  if (background) {
    fl_rectf(map.x(), map.y(), map.w(), map.h(), kPlotColor);
    DrawWaveform(c.strip, map);
    const int zy = static_cast<int>(std::lround(map.DbToY(0)));
    fl_color(kZeroColor);
    fl_line_style(FL_DOT);
    fl_line(map.x(), zy, map.x() + map.w() - 1, zy);
    fl_line_style(0);
    return;
  }
  std::string name = HeardName(c.strip);
  if (KindOf(c) != PointParam::Level) name += std::string(" \xc2\xb7 ") + LaneKindName(KindOf(c));
  fl_font(FL_HELVETICA_BOLD, 11);
  const int nw = std::min(static_cast<int>(fl_width(name.c_str())) + 16, map.w());
  fl_rectf(map.x(), map.y(), nw, 15, fl_color_average(kPlotColor, FL_BLACK, 0.6f));
  fl_rectf(map.x() + 3, map.y() + 4, 7, 7, HeardColor(c.strip.slot, StripColor(c.strip.strip)));
  fl_color(fl_rgb_color(230, 230, 236));
  fl_push_clip(map.x(), map.y(), nw, 15);
  fl_draw(name.c_str(), map.x() + 13, map.y() + 11);
  fl_pop_clip();
}

void TimelineView::PlaceScrollbar(const LaneLayout& l) {
  Fl_Scrollbar* bar = TimelineLaneScroll;
  if (!bar) return;
  const bool needed = LanesShown() && l.MaxScroll() > 0;
  if (!needed) {
    if (bar->visible()) bar->hide();
    return;
  }
  const int bx = x() + w() - SCROLLBAR_W, by = l.y, bh = l.h;
  if (bar->x() != bx || bar->y() != by || bar->w() != SCROLLBAR_W || bar->h() != bh)
    bar->resize(bx, by, SCROLLBAR_W, bh);
  bar->value(l.scroll, l.h, 0, l.count * l.lane_h);
  if (!bar->visible()) bar->show();
}

void TimelineView::DrawLanes() {
  const std::vector<TimelineStrip> strips = TimelineStrips(SelectedBank());
  const LaneLayout l = Lanes(strips);
  g_lane_scroll = l.scroll;
  const TimeSpan span = ViewSpan(AxisEnd(strips));
  const TimelineMap area(l.x, l.y, l.w, l.h, span.t0, span.t1);
  const std::vector<Curve> curves = LaneCurves();
  g_drawn_generation = Overviews().Generation();
  PlaceScrollbar(l);

  DrawRuler(area, area.y() + area.h());  // the ticks and labels only
  fl_push_clip(l.x, l.y, l.w, l.h);
  fl_rectf(l.x, l.y, l.w, l.h, fl_color_average(kPlotColor, FL_BLACK, 0.5f));
  std::vector<int> shown;
  for (int k = 0; k < l.count; ++k)
    if (l.LaneTop(k) + l.lane_h > l.y && l.LaneTop(k) < l.y + l.h) shown.push_back(k);
  for (int k : shown) DrawLane(curves[k], LaneMapOf(l, k, span, curves), true);
  fl_pop_clip();

  fl_push_clip(area.x(), area.y() - LABEL_H, area.w(), area.h() + LABEL_H);
  DrawIndexLines(area);
  fl_pop_clip();
  fl_push_clip(l.x, l.y, l.w, l.h);
  fl_line_style(0);
  int hover_lane = -1;
  for (int k : shown) {
    const TimelineMap map = LaneMapOf(l, k, span, curves);
    const std::vector<Curve> one = {curves[k]};
    DrawCurve(curves[k], LaneValues(curves[k], KindOf(curves[k]), ColumnTimes(map)), map,
              curves[k].strip.strip == MASTER_STRIP);
    if (curves[k].strip.slot == MASTER_SLOT) DrawMixLoudness(LaneSource(MASTER_SLOT), map);
    DrawMarks(one, map);
    DrawLane(curves[k], map, false);
    if (hover_y_ >= map.y() && hover_y_ < map.y() + map.h()) hover_lane = k;
  }
  // The level scale of each lane: 0 dB and silence, on the left.
  fl_pop_clip();
  const Fl_Color bg = window() ? window()->color() : FL_BACKGROUND_COLOR;
  fl_push_clip(x(), l.y, LEFT, l.h);
  fl_font(FL_HELVETICA, 10);
  fl_color(fl_contrast(FL_BLACK, bg));
  for (int k : shown) {
    const TimelineMap map = LaneMapOf(l, k, span, curves);
    if (map.Scale() == ValueScale::Pan) {
      // left at the top, the centre marked, right at the bottom
      fl_draw("L", x() + 2, map.y(), LEFT - 6, 12, FL_ALIGN_RIGHT);
      fl_draw("C", x() + 2, static_cast<int>(map.DbToY(0)) - 6, LEFT - 6, 12, FL_ALIGN_RIGHT);
      fl_draw("R", x() + 2, map.y() + map.h() - 12, LEFT - 6, 12, FL_ALIGN_RIGHT);
    } else {
      fl_draw("0", x() + 2, static_cast<int>(map.DbToY(0)) - 6, LEFT - 6, 12, FL_ALIGN_RIGHT);
    }
  }
  fl_pop_clip();

  fl_push_clip(area.x(), area.y() - LABEL_H, area.w(), area.h() + LABEL_H);
  DrawPlayhead(area, area.y() - LABEL_H);
  gestures_.Draw(Scene());
  if (gestures_.Moving() && gestures_.MoveLane() >= 0)
    DrawHover(curves, LaneMapOf(l, gestures_.MoveLane(), span, curves), gestures_.MoveLane());
  else if (hover_lane >= 0)
    DrawHover(curves, LaneMapOf(l, hover_lane, span, curves), hover_lane);
  fl_pop_clip();
}

void TimelineView::draw() {
  fl_rectf(x(), y(), w(), h(), window() ? window()->color() : FL_BACKGROUND_COLOR);
  const double end = AxisEnd(TimelineStrips(SelectedBank()));
  PageAfterPlayhead(end);
  ShowTimeScroll(ViewSpan(end), end);
  if (LanesShown()) {
    DrawLanes();
    if (TimelineLaneScroll && TimelineLaneScroll->visible()) draw_child(*TimelineLaneScroll);
  } else {
    if (TimelineLaneScroll && TimelineLaneScroll->visible()) TimelineLaneScroll->hide();
    DrawOverlay();
  }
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
  const TimelineMap area = Map(strips);
  const int ex = Fl::event_x(), ey = Fl::event_y();

  // The ruler: while playing, playback moves there; while stopped, the
  // locate marker, where Space starts.
  const int ruler_y = area.y() + area.h();
  if (ey >= ruler_y && ey < ruler_y + RULER_H && ex >= area.x() && ex <= area.x() + area.w()) {
    const double t = std::max(0.0, area.XToTime(ex));
    if (!TransportSeek(t)) SetLocateMarker(SnapRulerTime(t, (area.t1() - area.t0()) / area.w()));
    redraw();
    return true;
  }

  // In the Lanes view, a click below the last lane takes nothing; one on a
  // lane's name steps it to the next kind of point.
  if (LanesShown() && Lanes(strips).LaneAt(ey) < 0 && ey >= area.y()) return false;
  if (LanesShown() && ClickOnLaneName(strips, ex, ey)) return true;
  // A point (selected, moved), or a point added (double-click, Ctrl+click).
  const GestureScene scene = Scene();
  if (gestures_.Push(scene, true)) {
    redraw();
    return true;
  }
  const int selected = SelectedIndex();

  // An index line: anywhere over the plot (every lane) or its label row.
  if (ex >= area.x() - LINE_REACH && ex <= area.x() + area.w() + LINE_REACH &&
      ey >= area.y() - LABEL_H && ey < area.y() + area.h()) {
    const double reach = LINE_REACH * (area.t1() - area.t0()) / area.w();
    const int i = IndexNearTime(area.XToTime(ex), reach, selected);
    if (i >= 0) {
      TimelineSelectIndex(i);
      redraw();
      return true;
    }
  }
  // Elsewhere in the plot: a rubber band, selecting the marks it takes in.
  if (ex >= area.x() && ex <= area.x() + area.w() && ey >= area.y() && ey < area.y() + area.h()) {
    gestures_.BeginBand();
    return true;
  }
  return false;
}

bool TimelineView::ClickOnLaneName(const std::vector<TimelineStrip>& strips, int ex, int ey) {
  const LaneLayout l = Lanes(strips);
  const int k = l.LaneAt(ey);
  if (k < 0) return false;
  const std::vector<Curve> curves = LaneCurves();
  const TimelineMap map = l.LaneMap(k, ViewSpan(AxisEnd(strips)));
  std::string name = HeardName(curves[k].strip);
  if (KindOf(curves[k]) != PointParam::Level)
    name += std::string(" \xc2\xb7 ") + LaneKindName(KindOf(curves[k]));
  fl_font(FL_HELVETICA_BOLD, 11);
  const int nw = std::min(static_cast<int>(fl_width(name.c_str())) + 16, map.w());
  if (ex < map.x() || ex >= map.x() + nw || ey < map.y() || ey >= map.y() + 15) return false;
  const TimelineStrip& s = curves[k].strip;
  SetLaneKind(s.strip, NextLaneKind(s.slot, KindOf(curves[k])));
  gestures_.ClearSelection();
  redraw();
  return true;
}

void TimelineView::Drag() {
  hover_x_ = Fl::event_x();
  hover_y_ = Fl::event_y();
  gestures_.Drag(Scene());
  redraw();
}

void TimelineView::Release() {
  gestures_.Release(Scene());
  redraw();
}

// The wheel: with Ctrl it zooms the time axis about the mouse; over the
// lanes it scrolls them up and down; elsewhere, with Shift, or sideways it
// moves along the time axis.
int TimelineView::Wheel() {
  const int dy = Fl::event_dy(), dx = Fl::event_dx();
  if (Fl::event_state() & FL_CTRL) {
    if (dy) Zoom(dy > 0 ? ZOOM_STEP : 1 / ZOOM_STEP, Fl::event_x());
    return 1;
  }
  const std::vector<TimelineStrip> strips = TimelineStrips(SelectedBank());
  if (dx) {
    ScrollTime(0.1 * dx);
    return 1;
  }
  const bool over_lanes = LanesShown() && Lanes(strips).LaneAt(Fl::event_y()) >= 0;
  if (over_lanes && !(Fl::event_state() & FL_SHIFT)) {
    const LaneLayout l = Lanes(strips);
    g_lane_scroll = std::clamp(l.scroll + dy * l.lane_h / 2, 0, l.MaxScroll());
    redraw();
    return 1;
  }
  if (dy) ScrollTime(0.1 * dy);
  return 1;
}

// Keys of the window: L switches the views, + and - zoom about the mouse
// (about the middle when it is not over the plot).
int TimelineView::Key() {
  if (gestures_.Key(Scene(), hover_)) {
    redraw();
    return 1;
  }
  if (Fl::event_state() & (FL_CTRL | FL_ALT | FL_META)) return 0;
  const char* text = Fl::event_text();
  const int key = Fl::event_key();
  const char ch = text && text[0] && !text[1] ? text[0] : 0;
  if (ch == 'l' || ch == 'L') {
    ToggleTimelineLanes();
    return 1;
  }
  if (ch == 'f' || ch == 'F') {
    FollowPlayheadAgain();
    return 1;
  }
  const bool in = ch == '+' || ch == '=' || key == FL_KP + '+';
  const bool out = ch == '-' || key == FL_KP + '-';
  if (!in && !out) return 0;
  const int mx = hover_ ? Fl::event_x() : -1;
  Zoom(in ? 1 / ZOOM_STEP : ZOOM_STEP, mx);
  return 1;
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
      if (TimelineLaneScroll && TimelineLaneScroll->visible() &&
          Fl::event_inside(TimelineLaneScroll))
        return Fl_Group::handle(event);
      // A click in the plot takes the keyboard from a text field (which
      // stores what it holds), so that L, + and - reach the view. Only a
      // window on screen has a keyboard to give.
      if (Fl::focus() != this && window() && window()->shown()) take_focus();
      if (Fl::event_button() != FL_LEFT_MOUSE) return 0;
      return Push() ? 1 : 0;
    case FL_DRAG:
      if (!gestures_.Active()) return 0;
      Drag();
      return 1;
    case FL_RELEASE:
      if (!gestures_.Active()) return 0;
      Release();
      return 1;
    case FL_MOUSEWHEEL:
      if (gestures_.Active()) return 1;
      return Wheel();
    case FL_FOCUS:
    case FL_UNFOCUS:
      return 1;
    case FL_KEYBOARD:
    case FL_SHORTCUT:
      return Key();
    case FL_HIDE:
      // A drag cut short by hiding the window stores nothing.
      gestures_.Cancel();
      hover_ = false;
      return Fl_Group::handle(event);
    default:
      return Fl_Group::handle(event);
  }
}
namespace {

void PollOverviews(void*) {
  // A hidden window or the overlay asks again when the lanes are drawn.
  if (!TimelineWindow || !TimelineWindow->shown() || !LanesShown()) return;
  overview::Store& store = Overviews();
  if (store.Generation() != g_drawn_generation && TimelineDisplay) TimelineDisplay->redraw();
  if (store.Busy() || store.Generation() != g_drawn_generation)
    Fl::repeat_timeout(0.1, PollOverviews);
}

// The view follows the project: after every event the program handled, the
// tables it draws from (those the catalogue marks as drawn by the Timeline)
// are compared with what it drew last, and any change (a strip edit, an
// index command, a recall, the window colour, another index or bank)
// redraws it. Comparing costs far less than drawing.
struct Watched {
  const void* data;
  std::size_t size;
};

int g_watched_index = -1, g_watched_bank = -1, g_watched_vcas = -1;
std::vector<unsigned char> g_drawn;

// The entries drawn by the Timeline, neighbours in memory joined (the parts
// of the names are one stretch).
std::vector<Watched> WatchedStretches() {
  std::vector<Watched> w;
  for (const CatalogueEntry& e : ProjectCatalogue()) {
    if (!(e.flags & kDrawnByTimeline)) continue;
    if (!w.empty() && static_cast<const unsigned char*>(w.back().data) + w.back().size == e.Data())
      w.back().size += e.Bytes();
    else
      w.push_back({e.Data(), e.Bytes()});
  }
  return w;
}

bool TablesChanged() {
  static const std::vector<Watched> watched = WatchedStretches();
  std::size_t total = 0;
  for (const Watched& w : watched) total += w.size;
  bool changed = g_drawn.size() != total;
  if (!changed) {
    std::size_t at = 0;
    for (const Watched& w : watched) {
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
    for (const Watched& w : watched) {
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

// The files the lanes draw change outside the program (a Mix renders the
// master's, a track is replaced): their names, sizes and times are looked at
// twice a second while the lanes are shown, and a change redraws them.
std::string g_lane_files;
std::string LaneFilesNow() {
  std::string text;
  for (const TimelineStrip& s : TimelineStrips(SelectedBank())) {
    const LaneAudio audio = LaneSource(s.slot);
    overview::FileStamp stamp;
    std::string error;
    overview::StampFile(audio.path, stamp, error);
    text += audio.path + '\n' + audio.note + '\n' + std::to_string(stamp.size) + ' ' +
            std::to_string(stamp.mtime_sec) + ' ' + std::to_string(stamp.mtime_nsec) + '\n';
  }
  return text;
}

void WatchLaneFiles(void*) {
  if (!TimelineWindow || !TimelineWindow->shown() || !LanesShown()) return;
  const std::string now = LaneFilesNow();
  if (now != g_lane_files && TimelineDisplay) TimelineDisplay->redraw();
  g_lane_files = now;
  Fl::repeat_timeout(0.5, WatchLaneFiles);
}

void StartWatchingLaneFiles() {
  if (!LanesShown() || Fl::has_timeout(WatchLaneFiles)) return;
  g_lane_files = LaneFilesNow();
  Fl::add_timeout(0.5, WatchLaneFiles);
}

// The lane height choice matters in the Lanes view only.
void FollowLanesButton() {
  if (TimelineLaneHeight) {
    if (LanesShown())
      TimelineLaneHeight->activate();
    else
      TimelineLaneHeight->deactivate();
  }
  StartWatchingLaneFiles();
  if (TimelineDisplay) TimelineDisplay->redraw();
}

// With the mouse over the plot its keys (L, + and -, the editing keys)
// reach it whatever widget has the keyboard: the Device field keeps only
// what is typed while the pointer is inside it.
bool PlotKey(Fl_Window* window) {
  if (window != TimelineWindow || !TimelineDisplay || Fl::focus() == TimelineDisplay) return false;
  if (!Fl::event_inside(TimelineDisplay)) return false;
  return TimelineDisplay->handle(FL_KEYBOARD) != 0;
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
  if (index != g_watched_index || bank != g_watched_bank || vcas != g_watched_vcas) changed = true;
  g_watched_index = index;
  g_watched_bank = bank;
  g_watched_vcas = vcas;
  return changed;
}

Fl_Double_Window* make_window8() {
  Fl_Double_Window* w = NewTimelineFrame(900, 400 + TIME_SCROLL_H, "Timeline");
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

  TimelineLanes = new Fl_Toggle_Button(690, 4, 56, 20, "Lanes");
  TimelineLanes->labelsize(12);
  TimelineLanes->tooltip("One lane per strip with its audio under its curve (L)");
  TimelineLanes->callback([](Fl_Widget*, void*) { FollowLanesButton(); });
  TimelineLanes->clear_visible_focus();
  TimelineFit = new Fl_Button(750, 4, 36, 20, "fit");
  TimelineFit->labelsize(12);
  TimelineFit->tooltip("Shows the whole project (zoom: Ctrl+wheel, + and -)");
  TimelineFit->callback([](Fl_Widget*, void*) { FitTimelineView(); });
  TimelineFit->clear_visible_focus();
  TimelineLaneHeight = new Fl_Choice(790, 4, 80, 20);
  TimelineLaneHeight->textsize(12);
  TimelineLaneHeight->tooltip("Height of the lanes");
  TimelineLaneHeight->add("Small");
  TimelineLaneHeight->add("Medium");
  TimelineLaneHeight->add("Large");
  TimelineLaneHeight->value(0);
  TimelineLaneHeight->callback([](Fl_Widget*, void*) {
    if (TimelineDisplay) TimelineDisplay->redraw();
  });
  TimelineLaneHeight->clear_visible_focus();
  TimelineLaneHeight->deactivate();
  BuildSnapControls(880, 4);
  BuildMasterMeter(2, 4);

  TimelineDisplay = new TimelineView(0, 28, 900, 372);
  // First among the children: the window gives the keyboard to the plot
  // when it is shown, so that L, + and - work at once; the Device field has
  // it once clicked.
  w->insert(*TimelineDisplay, 0);
  BuildTimeScrollRow(0, 400, 900, TIME_SCROLL_H, LEFT, RIGHT);
  w->resizable(TimelineDisplay);
  w->size_range(420, 240);
  w->end();
  LayOutTimelineToolbar(w->w(), w->h());

  static bool hooked = false;
  if (!hooked) {
    Fl::add_check(FollowProject);
    Fl::add_handler(TimelineShortcuts);
    AddWindowKeyAction(PlotKey);
    InstallIndexKeys();
    hooked = true;
  }
  return w;
}

void ToggleTimelineLanes() {
  if (!TimelineLanes) return;
  TimelineLanes->value(!TimelineLanes->value());
  FollowLanesButton();
}

void WaitForTimelineOverviews() { Overviews().WaitIdle(); }

void ShowTimeline() {
  if (!TimelineWindow) return;
  FollowColor();
  TimelineWindow->show();  // raises it when it is shown already
  StartWatchingLaneFiles();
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

void PlaceTimelineView(int top, int w, int h) {
  // The time scrollbar's row stays at the bottom, below the plot.
  if (TimelineDisplay) TimelineDisplay->resize(0, top, w, std::max(1, h - top - TIME_SCROLL_H));
}

void DrawTimelineForBenchmark(int w, int h) {
  if (!TimelineDisplay) return;
  TimelineDisplay->resize(0, 0, w, h);
  TimelineDisplay->draw();
}
