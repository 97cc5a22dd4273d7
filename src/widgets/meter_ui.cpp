/*
 * Draws the level meters and keeps them moving while there is something to show. Meters join a
 * shared list when built and leave it when destroyed. MetersChanged starts one timer, whose ticks
 * redraw the visible meters until MetersMoving reports rest; the next MetersChanged starts it
 * again. Each draw works out the level for its own moment, so a bar falls without new data.
 */
#include "widgets/meter_ui.h"

#include <FL/Fl.H>
#include <FL/fl_draw.H>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "widgets/meters.h"

namespace {

constexpr double kRedrawEvery = 1.0 / 30;
constexpr int kLight = 10;  // the clip light's side
const Fl_Color kBarGreen = fl_rgb_color(40, 190, 60);
const Fl_Color kBarYellow = fl_rgb_color(230, 200, 40);
const Fl_Color kBarRed = fl_rgb_color(230, 40, 30);
const Fl_Color kLightOff = fl_rgb_color(70, 20, 20);
const Fl_Color kTrough = fl_rgb_color(30, 30, 30);

std::vector<LevelMeter*> g_meters;
bool g_ticking = false;

void Tick(void*) {
  // The redraw comes before the test for rest, so the last tick still has the emptied bars drawn.
  for (LevelMeter* m : g_meters)
    if (m->visible_r()) m->redraw();
  g_ticking = MetersMoving(MeterNow());
  if (g_ticking) Fl::repeat_timeout(kRedrawEvery, Tick);
}

}  // namespace

void MetersChanged() {
  // The running timer already redraws the meters; a second one would double the ticks.
  if (g_ticking) return;
  g_ticking = true;
  Fl::add_timeout(kRedrawEvery, Tick);
  for (LevelMeter* m : g_meters)
    if (m->visible_r()) m->redraw();
}

LevelMeter::LevelMeter(int x, int y, int w, int h, bool loudness)
    : Fl_Widget(x, y, w, h), loudness_(loudness) {
  g_meters.push_back(this);
  tooltip(loudness ? "the master's level and, while playing, its momentary loudness (LUFS); a "
                     "click clears the hold and the clip light"
                   : "level; the light: samples beyond full scale; a click clears the hold and "
                     "the light");
}

LevelMeter::~LevelMeter() { g_meters.erase(std::find(g_meters.begin(), g_meters.end(), this)); }

void LevelMeter::slot(int s) {
  if (s == slot_) return;
  slot_ = s;
  redraw();
}

void LevelMeter::DrawBar(int bx, int bw, double now) {
  fl_rectf(bx, y(), bw, h(), kTrough);
  if (slot_ < 0) return;
  const int inner = bw - 2;
  // Level and zone edges share one rounding, so the colours meet without a gap: with inner 100, -6
  // dB lies at 82 and 0 dB at 91, and a level of -3 dB (86) draws 82 green and 4 yellow pixels.
  auto at = [&](double db) { return static_cast<int>(std::lround(MeterFraction(db) * inner)); };
  const int level = at(MeterShown(slot_, now));
  const int yellow = at(-6), red = at(0);
  const int yy = y() + 2, hh = h() - 4;
  if (level > 0) fl_rectf(bx + 1, yy, std::min(level, yellow), hh, kBarGreen);
  if (level > yellow) fl_rectf(bx + 1 + yellow, yy, std::min(level, red) - yellow, hh, kBarYellow);
  if (level > red) fl_rectf(bx + 1 + red, yy, level - red, hh, kBarRed);
  // full scale, and the hold
  fl_color(FL_DARK3);
  fl_yxline(bx + 1 + red, y(), y() + h() - 1);
  // The fill begins at bx + 1, so bx + hold is the last pixel a bar of that level covers.
  const int hold = at(SlotMeters[slot_].hold_db);
  if (hold > 0) {
    fl_color(FL_WHITE);
    fl_yxline(bx + hold, y() + 1, y() + h() - 2);
  }
}

void LevelMeter::draw() {
  const double now = MeterNow();
  // small (the Timeline's corner): the light a strip at the bar's end
  const int light = loudness_ ? kLight / 2 : kLight;
  const int bw = w() - light - 2;
  DrawBar(x(), bw, now);
  const bool clipped = slot_ >= 0 && SlotMeters[slot_].clipped > 0;
  const int ly = loudness_ ? y() : y() + (h() - light) / 2;
  fl_rectf(x() + bw + 2, ly, light, loudness_ ? h() : light, clipped ? kBarRed : kLightOff);
  if (!loudness_) return;
  // the momentary loudness in LUFS over the bar, while there is one
  const double m = MomentaryShown(now);
  if (std::isnan(m) || m < -99) return;
  char b[32];
  // The sign is written apart, so that -0.04 reads 0.0 and not a negative zero.
  std::snprintf(b, sizeof b, "%s%.1f", m < -0.05 ? "\xe2\x88\x92" : "", std::fabs(m));
  fl_font(FL_HELVETICA_BOLD, 10);
  fl_color(FL_BLACK);
  fl_draw(b, x() + 1, y() + 1, bw, h(), FL_ALIGN_CENTER);
  fl_color(FL_WHITE);
  fl_draw(b, x(), y(), bw, h(), FL_ALIGN_CENTER);
}

int LevelMeter::handle(int event) {
  if (event == FL_PUSH && Fl::event_button() == FL_LEFT_MOUSE) {
    // Clearing starts no timer, so a meter at rest needs its own redraw.
    MeterClear(slot_);
    redraw();
    return 1;
  }
  return Fl_Widget::handle(event);
}
