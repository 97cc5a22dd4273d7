// The Timeline's Lanes view and time zoom without a display: which lane a
// row of the screen is in, which point and index a click there takes, the
// zoom that keeps the time under the mouse, and the audio each lane draws.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/time.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "model/model.h"
#include "support/sample_projects.h"
#include "support/test_support.h"
#include "timeline/timeline.h"

namespace {

using Lanes = ProjectTest;

void ActivateAt(int index, double seconds) {
  IndexActiveArray[index] = 1;
  IndexMin[index] = static_cast<float>(std::floor(seconds / 60));
  IndexSec[index] = static_cast<float>(std::fmod(seconds, 60.0));
  IndexMsec[index] = 0;
}

// Lanes of 64 pixels from y 44, scrolled by scroll, in a plot from x 46.
LaneLayout Layout(int count, int scroll) { return LaneLayout{46, 44, 842, 334, 64, count, scroll}; }

TEST_F(Lanes, ARowOfTheScreenIsInOneLane) {
  struct Case {
    int scroll, y, lane;
  };
  const Case cases[] = {
      {0, 44, 0},  {0, 107, 0},  {0, 108, 1},  {0, 300, 4},
      {0, 377, 5}, {0, 43, -1},  {0, 378, -1},                  // above and below the area
      {64, 44, 1}, {64, 300, 5}, {498, 44, 7}, {498, 377, 12},  // scrolled to the end
  };
  for (const Case& c : cases) {
    const LaneLayout l = Layout(13, c.scroll);
    EXPECT_EQ(l.LaneAt(c.y), c.lane) << "scroll " << c.scroll << ", y " << c.y;
  }
  // Two lanes fill only part of the area: below them is no lane.
  EXPECT_EQ(Layout(2, 0).LaneAt(200), -1);
  EXPECT_EQ(Layout(2, 0).MaxScroll(), 0);
  EXPECT_EQ(Layout(13, 0).MaxScroll(), 13 * 64 - 334);
  // A lane's plot is its own rectangle less the pixel between lanes.
  const TimelineMap m = Layout(13, 64).LaneMap(4, {0, 17});
  EXPECT_EQ(m.y(), 44 + 3 * 64);
  EXPECT_EQ(m.h(), 63);
  EXPECT_DOUBLE_EQ(m.TimeToX(17), 46 + 842);
}

TEST_F(Lanes, AClickInALaneTakesThatLanesPointOrTheIndexLine) {
  // Indices at 0, 5, 10 and 15 s; channels 4 and 5 have points at each,
  // channel 4's at the very levels of channel 5's.
  const float levels[4] = {-6, -30, -30, 0};
  for (int i = 0; i < 4; ++i) {
    ActivateAt(i, 5.0 * i);
    SetPoint(4, i, levels[i]);
    SetPoint(5, i, levels[i]);
  }
  const std::vector<TimelineCurve> curves = TimelineCurves(1, false);
  ASSERT_EQ(curves[4].strip.slot, 5);
  const LaneLayout layout = Layout(static_cast<int>(curves.size()), 0);
  const TimeSpan span = {0, 17};
  const int lane = layout.LaneAt(330);
  ASSERT_EQ(lane, 4) << "y 330 is in lane 5";
  const TimelineMap map = layout.LaneMap(lane, span);
  const std::vector<PointMark> marks = PointMarks({curves[lane]}, map);
  ASSERT_EQ(marks.size(), 4u);

  const int x3 = static_cast<int>(std::lround(map.TimeToX(10)));
  const int y3 = static_cast<int>(std::lround(map.DbToY(-30)));
  struct Click {
    int x, y, selected;
    int index;  // stored index of the point taken, -1 for none
  };
  const Click clicks[] = {
      {x3, y3, 0, 2},          // on the mark of index 3
      {x3 + 6, y3 - 6, 0, 2},  // at the edge of its reach
      {x3 + 7, y3, 0, -1},     // just past it
      {x3, y3 + 20, 0, -1},    // below it, in the same lane
  };
  for (const Click& c : clicks) {
    const int k = PickMark(marks, c.x, c.y, c.selected, 6);
    EXPECT_EQ(k < 0 ? -1 : marks[k].index, c.index) << "click at " << c.x << ", " << c.y;
    if (k >= 0) {
      EXPECT_EQ(marks[k].strip, 5);
    }
  }
  // The line of index 3 is taken anywhere in the lane away from its points.
  const double reach = 5 * (span.t1 - span.t0) / map.w();
  EXPECT_EQ(IndexNearTime(map.XToTime(x3 + 3), reach, 0), 2);
  EXPECT_EQ(IndexNearTime(map.XToTime(x3 + 9), reach, 0), -1);

  // The same point in lane 4 stands at the same x but in its own rows.
  const TimelineMap map4 = layout.LaneMap(3, span);
  const std::vector<PointMark> marks4 = PointMarks({curves[3]}, map4);
  EXPECT_EQ(PickMark(marks4, x3, y3, 0, 6), -1) << "lane 4 took a click in lane 5";
  EXPECT_EQ(PickMark(marks4, x3, y3 - 64, 0, 6), 2);

  // Two marks in reach: the nearer, and of two as near the selected index's.
  std::vector<PointMark> two = {{5, 1, -30, 100, 100}, {5, 2, -30, 104, 100}};
  EXPECT_EQ(PickMark(two, 101, 100, 0, 6), 0);
  EXPECT_EQ(PickMark(two, 103, 100, 0, 6), 1);
  EXPECT_EQ(PickMark(two, 102, 100, 2, 6), 1);
  EXPECT_EQ(PickMark(two, 102, 100, 1, 6), 0);
}

TEST_F(Lanes, ZoomKeepsTheTimeUnderTheMouse) {
  const TimelineMap screen(46, 62, 842, 316, 0, 60);
  struct Case {
    TimeSpan span;
    double anchor, factor;
  };
  const Case cases[] = {
      {{0, 60}, 30, 0.5},    {{0, 60}, 12.5, 0.8},   {{10, 20}, 11, 1.25},
      {{10, 20}, 19.9, 0.1}, {{1, 1.02}, 1.01, 0.5}, {{20, 40}, 20, 1.5},
  };
  for (const Case& c : cases) {
    const TimelineMap before(screen.x(), screen.y(), screen.w(), screen.h(), c.span.t0, c.span.t1);
    const double mouse_x = before.TimeToX(c.anchor);
    const TimeSpan z = ZoomSpan(c.span, c.anchor, c.factor, 60);
    const TimelineMap after(screen.x(), screen.y(), screen.w(), screen.h(), z.t0, z.t1);
    EXPECT_NEAR(after.XToTime(mouse_x), c.anchor, 1e-9) << c.span.t0 << ".." << c.span.t1;
    EXPECT_NEAR(z.t1 - z.t0, std::max((c.span.t1 - c.span.t0) * c.factor, MIN_SPAN), 1e-9);
  }
  // At the ends of the project, out past all of it, and down to the least.
  struct Edge {
    TimeSpan span;
    double anchor, factor;
    TimeSpan want;
  };
  const Edge edges[] = {
      {{0, 10}, 1, 2, {0, 20}},                      // would start before 0: moved inside
      {{50, 60}, 59, 2, {40, 60}},                   // would end after the end
      {{10, 50}, 30, 4, {0, 60}},                    // wider than the project: all of it
      {{10, 10.02}, 10.01, 0.01, {10.005, 10.015}},  // no narrower than MIN_SPAN
  };
  for (const Edge& e : edges) {
    const TimeSpan z = ZoomSpan(e.span, e.anchor, e.factor, 60);
    EXPECT_NEAR(z.t0, e.want.t0, 1e-9) << e.span.t0 << ".." << e.span.t1;
    EXPECT_NEAR(z.t1, e.want.t1, 1e-9) << e.span.t0 << ".." << e.span.t1;
  }
  // Numbers no axis can use leave a usable view.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  for (const TimeSpan& z : {ZoomSpan({nan, 5}, 1, 0.5, 60), ZoomSpan({0, 60}, nan, nan, 60),
                            ZoomSpan({0, 60}, 1, 0.5, nan), ScrollSpan({0, 10}, nan, 60)}) {
    EXPECT_TRUE(std::isfinite(z.t0) && std::isfinite(z.t1) && z.t1 > z.t0);
  }
  // Scrolling moves the view and stops at both ends.
  EXPECT_NEAR(ScrollSpan({10, 20}, 5, 60).t0, 15, 1e-12);
  EXPECT_NEAR(ScrollSpan({10, 20}, -50, 60).t0, 0, 1e-12);
  EXPECT_NEAR(ScrollSpan({10, 20}, 100, 60).t1, 60, 1e-12);
}

void SetMtime(const std::string& path, long seconds) {
  struct timeval times[2] = {{seconds, 0}, {seconds, 0}};
  ASSERT_EQ(::utimes(path.c_str(), times), 0) << path;
}

TEST_F(Lanes, EachLaneDrawsTheAudioTheEngineUses) {
  std::strcpy(NameBuffer[1], "kick.wav");
  std::strcpy(NameBuffer[2], "----");
  std::strcpy(NameBuffer[3], "/abs/bass.wav");
  std::strcpy(WavDirName, "audio");
  EXPECT_EQ(LaneSource(1).path, "audio/kick.wav");
  EXPECT_EQ(LaneSource(2).path, "");
  EXPECT_EQ(LaneSource(2).note, "no track");
  EXPECT_EQ(LaneSource(3).path, "/abs/bass.wav");
  EXPECT_EQ(LaneSource(SubmixSlot(1)).path, "");
  EXPECT_EQ(LaneSource(SubmixSlot(1)).note, "");
  EXPECT_EQ(LaneSource(VcaSlot(1)).path, "");

  // The master: the rendered mix, when it is not older than the project files.
  std::strcpy(MixName, "My Mix");
  std::strcpy(MixDirName, "mixes");
  EXPECT_EQ(LaneSource(MASTER_SLOT).note, "not rendered");
  ASSERT_EQ(::mkdir("mixes", 0700), 0);
  WriteFileText("faders.txt", "x\n");
  WriteFileText("mixes/My Mix.wav", "RIFF");
  SetMtime("faders.txt", 1000);
  SetMtime("mixes/My Mix.wav", 2000);
  EXPECT_EQ(LaneSource(MASTER_SLOT).path, "mixes/My Mix.wav");
  EXPECT_EQ(LaneSource(MASTER_SLOT).note, "");
  // A project file stored after the mix: the mix no longer shows it.
  WriteFileText("tracks.txt", "x\n");
  SetMtime("tracks.txt", 3000);
  EXPECT_EQ(LaneSource(MASTER_SLOT).path, "");
  EXPECT_EQ(LaneSource(MASTER_SLOT).note, "not rendered");

  // A submix: its stem beside the mix, named as the engine names it, under
  // the same rule; without one the lane stays empty and says nothing.
  std::strcpy(NameBuffer[SubmixSlot(2)], "Drums");
  EXPECT_EQ(LaneSource(SubmixSlot(2)).path, "");
  WriteFileText("mixes/My Mix - Drums.wav", "RIFF");
  SetMtime("mixes/My Mix - Drums.wav", 4000);
  EXPECT_EQ(LaneSource(SubmixSlot(2)).path, "mixes/My Mix - Drums.wav");
  EXPECT_EQ(LaneSource(SubmixSlot(2)).note, "");
  SetMtime("mixes/My Mix - Drums.wav", 2500);  // older than tracks.txt
  EXPECT_EQ(LaneSource(SubmixSlot(2)).path, "");
  EXPECT_EQ(LaneSource(SubmixSlot(2)).note, "");
}

TEST_F(Lanes, TheMixStartsWhereItsRangeStartsLessTheHead) {
  struct Case {
    int preview;
    float preview_start[3], xin[3], head;
    double start;
  };
  const Case cases[] = {
      {0, {0, 0, 0}, {0, 0, 0}, 0, 0},
      {0, {0, 0, 0}, {0, 0, 0}, 2, -2},
      {1, {1, 5, 500}, {0, 0, 0}, 0, 65.5},
      {1, {0, 5, 0}, {0, 8, 0}, 1, 7},        // Xin later than the preview's start
      {1, {0, 9, 0}, {0, 8, 0}, 0, 9},        // Xin earlier: the preview's start
      {0, {0, 30, 0}, {0, 4, 250}, 0, 4.25},  // the preview's start unused
  };
  for (const Case& c : cases) {
    PreviewOn = c.preview;
    std::memcpy(PreviewArray, c.preview_start, sizeof c.preview_start);
    std::memcpy(XinArray, c.xin, sizeof c.xin);
    HeadTailArray[0] = c.head;
    EXPECT_NEAR(MixFileStart(), c.start, 1e-6);
  }
}

}  // namespace
