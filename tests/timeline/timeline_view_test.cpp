// How far the Timeline's axis reaches and which part of it is in view: the
// tracks' length as a mix renders it, the paging after the playhead, and
// the horizontal scrollbar's steps.
#include "timeline/timeline_view.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "model/model.h"
#include "support/test_support.h"

namespace {

using TimelineView = ProjectTest;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

TEST_F(TimelineView, TheAxisReachesAsFarAsAMixRenders) {
  // One point at 0:00 (the automation's axis ends at 2 s) and a 20 s track.
  const std::vector<TrackLength> track = {{20 * 44100, 44100}};
  EXPECT_DOUBLE_EQ(ProjectAxisEnd(2, track), 20);
  EXPECT_DOUBLE_EQ(ProjectAxisEnd(2, {}), 2) << "no track: the automation's end";
  EXPECT_DOUBLE_EQ(ProjectAxisEnd(31, track), 31) << "automation past the tracks";
  // The longest track by its clock time, whatever the rates.
  EXPECT_DOUBLE_EQ(ProjectAxisEnd(2, {{30 * 8000, 8000}, {20 * 96000, 96000}}), 30);
  // Tracks of no length or rate count for nothing.
  EXPECT_DOUBLE_EQ(ProjectAxisEnd(2, {{0, 44100}, {44100 * 90, 0}}), 2);
  EXPECT_DOUBLE_EQ(ProjectAxisEnd(kNaN, track), 20);

  HeadTailArray[1] = 3;  // the tail rings out past the end
  EXPECT_DOUBLE_EQ(ProjectAxisEnd(2, track), 23);
  // A preview renders less, but the whole project stays in view ...
  PreviewOn = 1;
  PreviewArray[1] = 5;
  PreviewArray[3] = 4;
  EXPECT_DOUBLE_EQ(ProjectAxisEnd(2, track), 23);
  // ... and one that runs past the tracks is rendered to its end.
  PreviewArray[1] = 18;
  PreviewArray[3] = 10;
  EXPECT_DOUBLE_EQ(ProjectAxisEnd(2, track), 31);
  // A range the settings leave empty still shows the tracks.
  PreviewArray[3] = 0;
  EXPECT_DOUBLE_EQ(ProjectAxisEnd(2, track), 23);
}

TEST_F(TimelineView, TheViewPagesAfterThePlayhead) {
  struct Case {
    const char* what;
    TimeSpan span;
    double playhead;
    TimeSpan followed;
  };
  const Case cases[] = {
      {"in view: kept", {10, 15}, 12, {10, 15}},
      {"at the left edge: kept", {10, 15}, 10, {10, 15}},
      {"at the right edge: the next page", {10, 15}, 15, {15, 20}},
      {"far on: the page from the playhead", {10, 15}, 42.5, {42.5, 47.5}},
      {"before the view: the page from the playhead", {10, 15}, 3, {3, 8}},
      {"near the end: the last page", {10, 15}, 58, {55, 60}},
      {"no playhead: kept", {10, 15}, kNaN, {10, 15}},
      {"a playhead past the end: the last page", {10, 15}, 1e9, {55, 60}},
  };
  for (const Case& c : cases) {
    const TimeSpan s = FollowPlayhead(c.span, c.playhead, 60);
    EXPECT_DOUBLE_EQ(s.t0, c.followed.t0) << c.what;
    EXPECT_DOUBLE_EQ(s.t1, c.followed.t1) << c.what;
  }
  EXPECT_TRUE(PlayheadInSpan({10, 15}, 10));
  EXPECT_FALSE(PlayheadInSpan({10, 15}, 15));
  EXPECT_FALSE(PlayheadInSpan({10, 15}, kNaN));
}

TEST_F(TimelineView, TheScrollbarShowsWhereTheViewIs) {
  const ScrollSteps all = TimeScrollSteps({0, 20}, 20);
  EXPECT_EQ(all.pos, 0);
  EXPECT_EQ(all.size, SCROLL_STEPS);
  const ScrollSteps half = TimeScrollSteps({10, 20}, 20);
  EXPECT_EQ(half.pos, SCROLL_STEPS / 2);
  EXPECT_EQ(half.size, SCROLL_STEPS / 2);
  // A view of 10 ms in ten hours keeps a slider of one step.
  const ScrollSteps tiny = TimeScrollSteps({100, 100.01}, 36000);
  EXPECT_EQ(tiny.size, 1);
  EXPECT_EQ(TimeScrollSteps({0, 1}, kNaN).size, SCROLL_STEPS);

  // The slider moved to a step: the span of the same width from there,
  // kept inside.
  const TimeSpan moved = SpanAtScrollStep(SCROLL_STEPS / 4, {10, 15}, 20);
  EXPECT_DOUBLE_EQ(moved.t0, 5);
  EXPECT_DOUBLE_EQ(moved.t1, 10);
  const TimeSpan end = SpanAtScrollStep(SCROLL_STEPS, {10, 15}, 20);
  EXPECT_DOUBLE_EQ(end.t0, 15);
  EXPECT_DOUBLE_EQ(end.t1, 20);
  const TimeSpan start = SpanAtScrollStep(-7, {10, 15}, 20);
  EXPECT_DOUBLE_EQ(start.t0, 0);
}

}  // namespace
