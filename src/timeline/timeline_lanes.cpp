// The plain logic of the Timeline's views: the marks of the points and the
// pick of a click among them, the zoom and scroll of the time axis, the
// layout of the Lanes view, and the audio each lane draws.
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "model/catalogue.h"
#include "model/model.h"
#include "timeline/timeline.h"

std::vector<PointMark> PointMarks(const std::vector<TimelineCurve>& curves, const TimelineMap& map,
                                  int only_index) {
  std::vector<PointMark> marks;
  std::vector<automation::Envelope> vca_envs(NUM_GROUPS + 1);
  std::vector<bool> vca_built(NUM_GROUPS + 1, false);
  for (const TimelineCurve& c : curves) {
    for (int k : c.vcas) {
      if (vca_built[k]) continue;
      vca_envs[k] = automation::Envelope(automation::SlotPoints(VcaSlot(k)));
      vca_built[k] = true;
    }
    for (std::size_t j = 0; j < c.points.size(); ++j) {
      if (only_index >= 0 && c.indices[j] != only_index) continue;
      const automation::Point& p = c.points[j];
      const double t = p.time + p.offset + std::max(p.ramp, 0.0);
      double level = p.level;
      for (int k : c.vcas) level += vca_envs[k].LevelAt(t);
      const double hx = map.TimeToX(t);
      if (!std::isfinite(hx) || hx < map.x() - 1 || hx > map.x() + map.w() + 1) continue;
      marks.push_back({c.strip.strip, c.indices[j], p.level, static_cast<int>(std::lround(hx)),
                       static_cast<int>(std::lround(map.DbToY(level)))});
    }
  }
  return marks;
}

int PickMark(const std::vector<PointMark>& marks, int x, int y, int selected, int reach) {
  int pick = -1, best = 0;
  for (std::size_t k = 0; k < marks.size(); ++k) {
    const PointMark& m = marks[k];
    const int d = std::max(std::abs(m.x - x), std::abs(m.y - y));
    if (d > reach) continue;
    const int score = d * 2 + (m.index == selected ? 0 : 1);
    if (pick < 0 || score < best) {
      pick = static_cast<int>(k);
      best = score;
    }
  }
  return pick;
}

namespace {

bool Finite(TimeSpan s) { return std::isfinite(s.t0) && std::isfinite(s.t1) && s.t1 > s.t0; }

// The span moved inside [0, end] without changing its length (a span longer
// than that becomes all of it).
TimeSpan KeepInside(TimeSpan s, double end) {
  const double len = s.t1 - s.t0;
  if (len >= end) return {0, end};
  if (s.t0 < 0) return {0, len};
  if (s.t1 > end) return {end - len, end};
  return s;
}

}  // namespace

TimeSpan ZoomSpan(TimeSpan span, double anchor, double factor, double end) {
  if (!(end > 0) || !std::isfinite(end)) end = 1;
  if (!Finite(span)) span = {0, end};
  if (!std::isfinite(anchor)) anchor = (span.t0 + span.t1) / 2;
  if (!(factor > 0) || !std::isfinite(factor)) factor = 1;
  const double len = span.t1 - span.t0;
  const double new_len = std::min(std::max(len * factor, MIN_SPAN), end);
  const double t0 = anchor - (anchor - span.t0) * new_len / len;
  return KeepInside({t0, t0 + new_len}, end);
}

TimeSpan ScrollSpan(TimeSpan span, double dt, double end) {
  if (!(end > 0) || !std::isfinite(end)) end = 1;
  if (!Finite(span)) span = {0, end};
  if (!std::isfinite(dt)) dt = 0;
  return KeepInside({span.t0 + dt, span.t1 + dt}, end);
}

int LaneLayout::LaneAt(int py) const {
  if (py < y || py >= y + h || lane_h <= 0) return -1;
  const int k = (py - y + scroll) / lane_h;
  return k >= 0 && k < count ? k : -1;
}

int LaneLayout::MaxScroll() const { return std::max(0, count * lane_h - h); }

TimelineMap LaneLayout::LaneMap(int k, TimeSpan span) const {
  return TimelineMap(x, LaneTop(k), w, lane_h - 1, span.t0, span.t1);
}

namespace {

bool ModTime(const std::string& path, struct timespec& t) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  t = st.st_mtim;
  return true;
}

bool Older(const struct timespec& a, const struct timespec& b) {
  return a.tv_sec < b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec < b.tv_nsec);
}

}  // namespace

namespace {

// A rendered file (the mix, a stem) when it is there and not older than any
// of the project files in the working folder: else it does not sound as the
// curves above it say.
bool RenderedAndCurrent(const std::string& path) {
  struct timespec rendered, other;
  if (!ModTime(path, rendered)) return false;
  for (const char* file : PROJECT_FILE_NAMES) {
    if (ModTime(file, other) && Older(rendered, other)) return false;
  }
  return true;
}

}  // namespace

LaneAudio LaneSource(int slot) {
  LaneAudio audio;
  if (slot >= 1 && slot <= NUM_CHANNELS) {
    audio.path = TrackFilePath(slot);
    if (audio.path.empty()) audio.note = "no track";
    return audio;
  }
  if (slot >= SubmixSlot(1) && slot <= SubmixSlot(NUM_GROUPS)) {
    // A submix has audio of its own only as the stem a render with stems
    // wrote beside the mix.
    const std::string stem = StemFilePath(MixFilePath(), NameBuffer[slot]);
    if (RenderedAndCurrent(stem)) {
      audio.path = stem;
      audio.start = MixFileStart();
    }
    return audio;
  }
  if (slot != MASTER_SLOT) return audio;  // a VCA has no audio of its own
  const std::string path = MixFilePath();
  if (!RenderedAndCurrent(path)) {
    audio.note = "not rendered";
    return audio;
  }
  audio.path = path;
  audio.start = MixFileStart();
  return audio;
}
