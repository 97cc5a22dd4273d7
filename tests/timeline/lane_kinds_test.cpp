// The pan and send lanes without a display: which kinds a lane steps
// through, the pan scale of a lane (left at the top), a drag on it, their
// curves and read-outs, and the point edits on the pan and send tables.
#include "timeline/lane_kinds.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "model/model.h"
#include "support/test_support.h"
#include "timeline/point_edit.h"

namespace {

using LaneKinds = ProjectTest;

TEST_F(LaneKinds, ALaneStepsThroughTheKindsItsSlotTakes) {
  ResetLaneKinds();
  EXPECT_EQ(NextLaneKind(3, PointParam::Level), PointParam::Pan);
  EXPECT_EQ(NextLaneKind(3, PointParam::Pan), PointParam::Send1);
  EXPECT_EQ(NextLaneKind(SubmixSlot(2), PointParam::Send1), PointParam::Send2);
  EXPECT_EQ(NextLaneKind(3, PointParam::Send2), PointParam::Level);
  // VCAs and the master have levels only
  EXPECT_EQ(NextLaneKind(VcaSlot(1), PointParam::Level), PointParam::Level);
  EXPECT_EQ(NextLaneKind(MASTER_SLOT, PointParam::Level), PointParam::Level);
  SetLaneKind(12, PointParam::Pan);
  EXPECT_EQ(LaneKind(12, VcaSlot(1)), PointParam::Level) << "the VCA strip shows its level";
  EXPECT_EQ(LaneKind(12, 12), PointParam::Pan) << "strip 12 of a bank past 8 is a channel";
  ResetLaneKinds();
  EXPECT_EQ(LaneKind(12, 12), PointParam::Level);
}

TEST_F(LaneKinds, APanLaneRunsFromLeftAtTheTopToRightAtTheBottom) {
  const TimelineMap map = TimelineMap(10, 100, 500, 63, 0, 10).WithScale(ValueScale::Pan);
  EXPECT_EQ(map.DbToY(-100), 100);
  EXPECT_EQ(map.DbToY(0), 131);
  EXPECT_EQ(map.DbToY(100), 162);
  EXPECT_EQ(map.DbToY(400), 162);
  EXPECT_EQ(map.DbToY(NAN), 131);
  EXPECT_DOUBLE_EQ(map.YToDb(131), 0);
  EXPECT_DOUBLE_EQ(map.YToDb(90), -100);
  // down is right; a fine drag moves a tenth per pixel; values stay in range
  EXPECT_DOUBLE_EQ(DraggedLevel(map, 0, 31, false, -100, 100), 100);
  EXPECT_DOUBLE_EQ(DraggedLevel(map, 20, -3, true, -100, 100), 19.7);
  EXPECT_DOUBLE_EQ(DraggedLevel(map, 90, 40, false, -100, 100), 100);
  EXPECT_DOUBLE_EQ(DraggedLevel(map, -35, 0, false, -100, 100), -35);
  // a level lane as before
  const TimelineMap level(10, 100, 500, 63, 0, 10);
  EXPECT_DOUBLE_EQ(DraggedLevel(level, -6, 0, false, -144, 12), -6);
  EXPECT_DOUBLE_EQ(DraggedLevel(level, 0, -3, true, -144, 12), 0.3);
}

TEST_F(LaneKinds, CurvesAndValuesOfPanAndSendLanes) {
  Pan[3] = -30;
  const TimelineStrip strip{3, 3};
  // without points the static pan and send hold
  EXPECT_EQ(LaneValues(LaneCurve(strip, PointParam::Pan, false), PointParam::Pan, {0, 5}),
            (std::vector<double>{-30, -30}));
  EXPECT_EQ(LaneValues(LaneCurve(strip, PointParam::Send1, false), PointParam::Send1, {1})[0],
            SILENCE_DB);
  Prev[3][0] = 1;
  Prev[3][1] = -12;
  EXPECT_EQ(LaneValues(LaneCurve(strip, PointParam::Send1, false), PointParam::Send1, {1})[0], -12);
  // with points, the automation arithmetic: a ramp from -100 to 100 over 2 s
  IndexActiveArray[1] = 1;
  IndexSec[1] = 1;
  PanActive[TimelineCell(3, 0)] = 1;
  PanPoint[TimelineCell(3, 0)] = -100;
  PanActive[TimelineCell(3, 1)] = 1;
  PanPoint[TimelineCell(3, 1)] = 100;
  PanRamp[TimelineCell(3, 1)] = 2;
  const TimelineCurve pan = LaneCurve(strip, PointParam::Pan, true);
  EXPECT_EQ(pan.indices, (std::vector<int>{0, 1}));
  EXPECT_TRUE(pan.vcas.empty());
  EXPECT_EQ(LaneValues(pan, PointParam::Pan, {0, 1, 2, 3, 4}),
            (std::vector<double>{-100, -100, 0, 100, 100}));
  EXPECT_EQ(LaneValueText(PointParam::Pan, -40), "L 40.0");
  EXPECT_EQ(LaneValueText(PointParam::Pan, 0.04), "C");
  EXPECT_EQ(LaneValueText(PointParam::Pan, 25.24), "R 25.2");
  EXPECT_EQ(LaneValueText(PointParam::Send2, -6.5), "-6.5 dB");
}

// The gestures' edits on the new tables: a point added on a pan or send
// lane takes the value there (the static one before any point), rounded as
// the file writes it; a VCA's pan lane takes none.
TEST_F(LaneKinds, PointsAddedOnPanAndSendLanes) {
  Pan[4] = 33.33f;
  EditResult r = AddPoint(PanPoints(), 4, 0, 0.01);
  EXPECT_EQ(r.changed, 1);
  EXPECT_EQ(PanActive[TimelineCell(4, 0)], 1);
  EXPECT_FLOAT_EQ(PanPoint[TimelineCell(4, 0)], 33.3f);
  EXPECT_EQ(r.name, "add pan point to channel 4");
  r = AddPoint(SendPoints(2), 4, 0, 0.01);
  EXPECT_EQ(Send2Active[TimelineCell(4, 0)], 1);
  EXPECT_EQ(Send2Level[TimelineCell(4, 0)], SILENCE_DB) << "the send is off: silence";
  r = AddPoint(PanPoints(), VcaSlot(2), 0, 0.01);
  EXPECT_EQ(r.changed, 0);
  EXPECT_EQ(r.report, "No point added: VCA 2 has no pan points");
  EXPECT_EQ(PanActive[TimelineCell(VcaSlot(2), 0)], 0);
  // a fresh index clears every kind of point it held while unused
  PanActive[TimelineCell(4, 7)] = 1;
  Send1Active[TimelineCell(4, 7)] = 1;
  ActivateIndex(7, 3);
  EXPECT_EQ(PanActive[TimelineCell(4, 7)], 0);
  EXPECT_EQ(Send1Active[TimelineCell(4, 7)], 0);
}

// A pan ramp that runs on past the last index is part of the axis, as a
// level ramp is.
TEST_F(LaneKinds, TheAxisReachesTheEndOfAPanOrSendRamp) {
  const double plain = TimelineEnd({3});
  PanActive[TimelineCell(3, 0)] = 1;
  PanRamp[TimelineCell(3, 0)] = 30;
  EXPECT_GT(TimelineEnd({3}), 30);
  EXPECT_EQ(TimelineEnd({4}), plain);
  PanActive[TimelineCell(3, 0)] = 0;
  Send2Active[TimelineCell(3, 0)] = 1;
  Send2Offset[TimelineCell(3, 0)] = 40;
  EXPECT_GT(TimelineEnd({3}), 40);
}

}  // namespace
