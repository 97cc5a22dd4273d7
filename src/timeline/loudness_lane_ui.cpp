// The master lane's picture of the last mix's loudness: its short-term
// loudness (3 s) as a line on the lane's dB scale (LUFS read as dB), and
// the loudness target as a dashed line when one is set. The engine keeps
// the profile in the cache folder under the mix file's stamp; it is read
// again only when that file changes.
#include <FL/Fl.H>
#include <FL/fl_draw.H>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "model/model.h"
#include "overview/overview.h"
#include "timeline/timeline.h"
#include "timeline/timeline_view_ui.h"

namespace {

const Fl_Color kLoudnessColor = fl_rgb_color(120, 210, 255);
const Fl_Color kTargetColor = fl_rgb_color(255, 120, 200);

// The profile of the mix as it is now (none when it has none).
struct ProfileCache {
  overview::FileStamp stamp;
  bool read = false;
  overview::LoudnessProfile profile;
};
ProfileCache g_profile;

const overview::LoudnessProfile* ProfileOf(const std::string& path) {
  overview::FileStamp stamp;
  std::string error;
  if (!overview::StampFile(path, stamp, error)) return nullptr;
  if (stamp != g_profile.stamp) {
    g_profile.stamp = stamp;
    g_profile.profile = overview::LoudnessProfile();
    g_profile.read = overview::ReadProfile(overview::CacheFolder(), stamp, g_profile.profile);
  }
  return g_profile.read ? &g_profile.profile : nullptr;
}

void DrawProfile(const overview::LoudnessProfile& p, double start, const TimelineMap& map) {
  fl_color(kLoudnessColor);
  fl_line_style(FL_SOLID, 2);
  bool open = false;
  // Each value stands at the end of its window, as a meter shows it; only
  // those in view (and the one on either side) are drawn.
  const double size = static_cast<double>(p.lufs.size());
  const double first = std::floor((map.t0() - start) / p.step) - 2;
  const double last = std::ceil((map.t1() - start) / p.step) + 1;
  const long long from = static_cast<long long>(std::clamp(first, 0.0, size));
  const long long to = static_cast<long long>(std::clamp(last, 0.0, size));
  for (long long i = from; i < to; ++i) {
    const double v = p.lufs[static_cast<std::size_t>(i)];
    if (!std::isfinite(v)) {  // silence: a gap in the line
      if (open) fl_end_line();
      open = false;
      continue;
    }
    if (!open) fl_begin_line();
    open = true;
    fl_vertex(map.TimeToX(start + (i + 1) * p.step), map.DbToY(v));
  }
  if (open) fl_end_line();
  fl_line_style(0);
}

void DrawTarget(const TimelineMap& map) {
  const int ty = static_cast<int>(std::lround(map.DbToY(LoudnessTarget)));
  fl_color(kTargetColor);
  fl_line_style(FL_DASH);
  fl_line(map.x(), ty, map.x() + map.w() - 1, ty);
  fl_line_style(0);
  char label[48];
  std::snprintf(label, sizeof label, "target %.1f LUFS", LoudnessTarget);
  fl_font(FL_HELVETICA, 10);
  fl_draw(label, map.x() + map.w() - 6 - static_cast<int>(fl_width(label)), ty - 3);
}

}  // namespace

void DrawMixLoudness(const LaneAudio& audio, const TimelineMap& map) {
  fl_push_clip(map.x(), map.y(), map.w(), map.h());
  const overview::LoudnessProfile* p = audio.path.empty() ? nullptr : ProfileOf(audio.path);
  if (p && p->step > 0) {
    DrawProfile(*p, audio.start, map);
    // what the line is, at the lane's lower right
    const char* what = "short-term loudness (LUFS)";
    fl_font(FL_HELVETICA, 10);
    fl_color(kLoudnessColor);
    fl_draw(what, map.x() + map.w() - 6 - static_cast<int>(fl_width(what)), map.y() + map.h() - 4);
  }
  if (LoudnessOn == 1 && std::isfinite(LoudnessTarget)) DrawTarget(map);
  fl_pop_clip();
}
