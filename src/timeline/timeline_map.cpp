// What the Timeline shows and where: the strips of a bank, the length of the
// time axis, the mapping of time and level onto the plot, and the hit-test
// of a click on an index line.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "model/model.h"
#include "timeline/timeline.h"

std::vector<TimelineStrip> TimelineStrips(int bank) {
  std::vector<TimelineStrip> strips;
  for (int k = 1; k <= NUM_STRIPS; ++k) {
    const int s = StripSlot(bank, k);
    if (s >= 0) strips.push_back({k, s});
  }
  return strips;
}

std::vector<TimelineCurve> TimelineCurves(int bank, bool with_vcas) {
  std::vector<TimelineCurve> curves;
  for (const TimelineStrip& s : TimelineStrips(bank)) {
    TimelineCurve c;
    c.strip = s;
    c.points = automation::SlotPoints(s.slot, &c.indices);
    c.vcas = automation::FaderVcas(s.slot, with_vcas);
    curves.push_back(std::move(c));
  }
  return curves;
}

std::vector<std::vector<double>> TimelineLevels(const std::vector<TimelineCurve>& curves,
                                                const std::vector<double>& times) {
  const std::size_t n = times.size();
  std::vector<std::vector<double>> vca_levels(NUM_GROUPS + 1);
  for (const TimelineCurve& c : curves) {
    for (int k : c.vcas) {
      std::vector<double>& col = vca_levels[k];
      if (!col.empty() || n == 0) continue;
      const automation::Envelope vca(automation::SlotPoints(VcaSlot(k)));
      col.resize(n);
      for (std::size_t j = 0; j < n; ++j) col[j] = vca.LevelAt(times[j]);
    }
  }
  std::vector<std::vector<double>> levels;
  for (const TimelineCurve& c : curves) {
    const automation::Envelope own(c.points);
    std::vector<double> row(n);
    for (std::size_t j = 0; j < n; ++j) {
      // The order of FaderLevelAt: from 0, the slot's own, then each VCA.
      double db = 0;
      db += own.LevelAt(times[j]);
      for (int k : c.vcas) db += vca_levels[k][j];
      row[j] = db;
    }
    levels.push_back(std::move(row));
  }
  return levels;
}

namespace {

// A time from the tables that the axis can use: hand-edited files may hold
// anything, and the time fields take any number.
bool UsableTime(double t) { return std::isfinite(t) && std::fabs(t) < 1e7; }

}  // namespace

double TimelineEnd(const std::vector<int>& slots) {
  double last = 0;
  for (int i = 0; i < NUM_INDICES; ++i) {
    if (IndexActiveArray[i] != 1) continue;
    const double t = automation::IndexSeconds(i);
    if (UsableTime(t)) last = std::max(last, t);
  }
  // A ramp that runs on past the last index is part of what the mix does,
  // a pan's or a send's as well as a level's.
  for (int slot : slots) {
    for (PointParam kind : POINT_PARAMS)
      for (const automation::Point& p : automation::SlotPoints(slot, kind)) {
        const double end = p.time + (p.offset > 0 ? p.offset : 0) + (p.ramp > 0 ? p.ramp : 0);
        if (UsableTime(end)) last = std::max(last, end);
      }
  }
  return last + std::max(2.0, last * 0.05);
}

int IndexNearTime(double t, double tolerance, int selected) {
  double best = tolerance;
  std::vector<int> nearest;
  for (int i = 0; i < NUM_INDICES; ++i) {
    if (IndexActiveArray[i] != 1) continue;
    const double d = std::fabs(automation::IndexSeconds(i) - t);
    if (!(d <= best)) continue;  // also passes over NaN times
    if (d < best) nearest.clear();
    best = d;
    nearest.push_back(i);
  }
  if (nearest.empty()) return -1;
  const auto it = std::find(nearest.begin(), nearest.end(), selected);
  if (it == nearest.end() || it + 1 == nearest.end()) return nearest.front();
  return *(it + 1);
}

TimelineMap::TimelineMap(int x, int y, int w, int h, double t0, double t1, ValueScale scale)
    : x_(x),
      y_(y),
      w_(std::max(w, 1)),
      h_(std::max(h, FLOOR_BAND + 2)),
      t0_(t0),
      t1_(t1),
      scale_(scale) {
  if (!UsableTime(t0_)) t0_ = 0;
  if (!UsableTime(t1_) || !(t1_ > t0_)) t1_ = t0_ + 1;
}

TimelineMap TimelineMap::WithScale(ValueScale scale) const {
  TimelineMap m = *this;
  m.scale_ = scale;
  return m;
}

double TimelineMap::Lowest() const {
  return scale_ == ValueScale::Pan ? -PAN_LIMIT : automation::SILENCE_DB;
}

double TimelineMap::Highest() const { return scale_ == ValueScale::Pan ? PAN_LIMIT : TOP_DB; }

double TimelineMap::TimeToX(double t) const { return x_ + (t - t0_) * w_ / (t1_ - t0_); }

double TimelineMap::XToTime(double x) const { return t0_ + (x - x_) * (t1_ - t0_) / w_; }

double TimelineMap::FloorY() const { return y_ + h_ - FLOOR_BAND; }

double TimelineMap::DbToY(double db) const {
  if (scale_ == ValueScale::Pan) {
    const double pan = std::isnan(db) ? 0 : std::clamp(db, -PAN_LIMIT, PAN_LIMIT);
    return y_ + (pan + PAN_LIMIT) / (2 * PAN_LIMIT) * (h_ - 1);
  }
  if (std::isnan(db) || db <= automation::SILENCE_DB) return y_ + h_;
  if (db >= TOP_DB) return y_;
  const double floor_y = FloorY();
  if (db >= FLOOR_DB) return y_ + (TOP_DB - db) * (floor_y - y_) / (TOP_DB - FLOOR_DB);
  return floor_y + (FLOOR_DB - db) * FLOOR_BAND / (FLOOR_DB - automation::SILENCE_DB);
}

double TimelineMap::YToDb(double y) const {
  if (scale_ == ValueScale::Pan)
    return std::clamp((y - y_) / (h_ - 1) * 2 * PAN_LIMIT - PAN_LIMIT, -PAN_LIMIT, PAN_LIMIT);
  const double floor_y = FloorY();
  if (y <= y_) return TOP_DB;
  if (y >= y_ + h_) return automation::SILENCE_DB;
  if (y <= floor_y) return TOP_DB - (y - y_) * (TOP_DB - FLOOR_DB) / (floor_y - y_);
  return FLOOR_DB - (y - floor_y) * (FLOOR_DB - automation::SILENCE_DB) / FLOOR_BAND;
}

double DraggedLevel(const TimelineMap& map, double start_db, int dy, bool fine, double min_db,
                    double max_db) {
  // Back where it was grabbed: the level as it was, not snapped or held to
  // the range, so that letting go there changes nothing.
  if (dy == 0 && std::isfinite(start_db)) return start_db;
  double start = std::isfinite(start_db) ? start_db : map.Lowest();
  start = std::clamp(start, map.Lowest(), map.Highest());
  // up is louder; on a pan scale down is further right
  const double per_pixel = map.Scale() == ValueScale::Pan ? 0.1 : -0.1;
  double db = fine ? start + per_pixel * dy : map.YToDb(map.DbToY(start) + dy);
  db = std::round(db * 10) / 10;
  return std::clamp(db, min_db, max_db);
}

std::vector<ToolbarPlace> WrapToolbar(const std::vector<int>& widths, int first_left, int left,
                                      int gap, int width) {
  std::vector<ToolbarPlace> places;
  int row = 0, x = first_left;
  bool row_empty = true;
  for (int w : widths) {
    if (!row_empty && x + w > width) {
      ++row;
      x = left;
      row_empty = true;
    }
    places.push_back({x, row});
    x += w + gap;
    row_empty = false;
  }
  return places;
}

std::string FitIndexLabel(const std::string& number, const std::string& cue, int room,
                          const std::function<int(const std::string&)>& width) {
  const std::string whole = cue.empty() ? number : number + " " + cue;
  if (width(whole) <= room) return whole;
  if (width(number) > room) return "";
  const std::string ellipsis = "\xe2\x80\xa6";  // "…"
  for (std::size_t n = cue.size(); n-- > 0;) {
    if ((static_cast<unsigned char>(cue[n]) & 0xC0) == 0x80) continue;  // inside a character
    const std::string cut = number + " " + cue.substr(0, n) + ellipsis;
    if (n > 0 && width(cut) <= room) return cut;
  }
  return number;
}

std::string RulerLabel(double seconds) {
  long total = UsableTime(seconds) && seconds > 0 ? static_cast<long>(seconds + 1e-6) : 0;
  char text[32];
  std::snprintf(text, sizeof text, "%ld:%02ld", total / 60, total % 60);
  return text;
}

std::string LevelText(double db) {
  if (!(db > automation::SILENCE_DB)) return "\xe2\x88\x92\xe2\x88\x9e dB";  // "−∞ dB"
  if (!std::isfinite(db)) return "+\xe2\x88\x9e dB";
  // A level near the float range has some 40 digits before the point.
  const int n = std::snprintf(nullptr, 0, "%.1f dB", db);
  std::string text(static_cast<std::size_t>(std::max(n, 0)) + 1, '\0');
  std::snprintf(&text[0], text.size(), "%.1f dB", db);
  text.resize(text.size() - 1);
  return text;
}
