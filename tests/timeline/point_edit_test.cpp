// The Timeline's gestures on the point tables without a display: which
// index a time uses or activates, moves of offsets against moves of index
// times, snapping, selection by rectangle, paste onto lanes and indices,
// and stepping through the indices in time.
#include "timeline/point_edit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "model/model.h"
#include "support/test_support.h"

namespace {

using PointEdit = ProjectTest;

const PointTable& L() { return LevelPoints(); }

void ActivateAt(int index, double seconds) {
  IndexActiveArray[index] = 1;
  SetIndexTime(index, seconds);
}

void PointAt(int slot, int index, float db, float offset = 0, float ramp = 0) {
  const int cell = TimelineCell(slot, index);
  ChanActive[cell] = 1;
  Volume[cell] = db;
  Offset[cell] = offset;
  Ramp[cell] = ramp;
}

PointRef P(int slot, int index) { return {&L(), slot, index}; }

// Indices 0, 1, 2 at 0, 5 and 10 s.
void ThreeIndices() {
  ActivateAt(0, 0);
  ActivateAt(1, 5);
  ActivateAt(2, 10);
}

TEST_F(PointEdit, ATimeUsesTheNearestIndexWithinReachElseActivatesTheFirstFree) {
  ThreeIndices();
  IndexActiveArray[4] = 1;  // index 5 at 0 s as well: nearest first wins a tie
  SetIndexTime(4, 0);
  struct Case {
    double t, tolerance;
    int index;
    bool activate;
  };
  const Case cases[] = {
      {5.0, 0.1, 1, false},   // on a line
      {5.08, 0.1, 1, false},  // within reach
      {4.95, 0.1, 1, false},  // before it
      {5.2, 0.1, 3, true},    // too far: first free is 3
      {7.5, 2.5, 1, false},   // between two, both 2.5 s away: the first
      {0.0, 0.1, 0, false},   // two lines at 0: the first
      {100, 0.1, 3, true},    // past every line
      {5.0, -1, 3, true},     // no reach at all
  };
  for (const Case& c : cases) {
    const IndexChoice got = IndexForTime(c.t, c.tolerance);
    EXPECT_EQ(got.index, c.index) << c.t;
    EXPECT_EQ(got.activate, c.activate) << c.t;
  }
  for (int i = 0; i < NUM_INDICES; ++i) IndexActiveArray[i] = 1;
  EXPECT_EQ(IndexForTime(1234, 0.1).index, -1) << "all 512 in use";
}

TEST_F(PointEdit, IndexTimesAreMinutesAndSecondsToTheMillisecond) {
  struct Case {
    double t;
    float min, sec;
  };
  const Case cases[] = {{0, 0, 0},  {5.25, 0, 5.25f}, {75.25, 1, 15.25f},    {59.9996, 1, 0},
                        {-3, 0, 0}, {NAN, 0, 0},      {3600.001, 60, 0.001f}};
  for (const Case& c : cases) {
    SetIndexTime(7, c.t);
    EXPECT_EQ(IndexMin[7], c.min) << c.t;
    EXPECT_FLOAT_EQ(IndexSec[7], c.sec) << c.t;
    EXPECT_EQ(IndexMsec[7], 0) << c.t;
  }
}

TEST_F(PointEdit, AddTakesTheCurvesLevelAndAnIndex) {
  ThreeIndices();
  PointAt(3, 0, -20);
  PointAt(3, 2, 0, 0, 0);
  // A ramp from -20 at 0 s to -10 over 4 s at index 1 (5 s).
  PointAt(3, 1, -10, 0, 4);
  struct Case {
    int slot;
    double t;
    int index;
    double level;
    int changed;
  };
  const Case cases[] = {
      {3, 7.0, 3, -15, 1},  // halfway up the ramp: a new index at 7 s
      {3, 10.02, 2, 0, 0},  // on index 3's line, where channel 3 has its point already
      {4, 10.02, 2, 0, 1},  // the same line, another channel: uses it with an offset
      {5, 2.0, 4, 0, 1},    // no point at all: 0 dB at a new index
  };
  for (const Case& c : cases) {
    const EditResult r = AddPoint(L(), c.slot, c.t, 0.05);
    EXPECT_EQ(r.changed, c.changed) << c.slot << " at " << c.t;
    EXPECT_EQ(r.index, c.index) << c.slot << " at " << c.t;
    if (c.changed) {
      EXPECT_NEAR(Volume[TimelineCell(c.slot, c.index)], c.level, 0.005) << c.t;
      EXPECT_NEAR(PointStart(P(c.slot, c.index)), std::round(c.t * 1000) / 1000, 1e-6) << c.t;
    }
  }
  EXPECT_EQ(AddPoint(L(), 4, 7.0, 0.05).name, "add level point to channel 4");
  EXPECT_NEAR(Offset[TimelineCell(4, 2)], 0.02, 1e-6);
  EXPECT_EQ(IndexActiveArray[3], 1);
}

TEST_F(PointEdit, AnActivatedIndexBringsBackNothingItHeldWhileInactive) {
  ThreeIndices();
  PointAt(9, 3, -30);  // a point left at inactive index 3
  std::snprintf(CueNameBuffer[3], CUE_CELL, "old");
  const EditResult r = AddPoint(L(), 2, 20, 0.05);
  EXPECT_EQ(r.index, 3);
  EXPECT_EQ(ChanActive[TimelineCell(9, 3)], 0);
  EXPECT_STREQ(CueNameBuffer[3], "");
  EXPECT_DOUBLE_EQ(automation::IndexSeconds(3), 20);
}

TEST_F(PointEdit, AddWithEveryIndexInUseSaysSoAndChangesNothing) {
  for (int i = 0; i < NUM_INDICES; ++i) ActivateAt(i, i * 0.5);
  const EditResult r = AddPoint(L(), 1, 1000, 0.05);
  EXPECT_EQ(r.changed, 0);
  EXPECT_EQ(r.refused, 1);
  EXPECT_EQ(r.report, "No point added: all 512 time indices are in use");
  for (int i = 0; i < NUM_INDICES; ++i) ASSERT_EQ(ChanActive[TimelineCell(1, i)], 0);
  // Near a line it still uses that one.
  EXPECT_EQ(AddPoint(L(), 1, 10.01, 0.05).index, 20);
}

TEST_F(PointEdit, ALonePointMovesItsIndexAndASharedOneItsOffset) {
  ThreeIndices();
  PointAt(1, 1, -6);  // alone at index 1
  PointAt(1, 2, -3);  // channel 2 shares index 2
  PointAt(2, 2, -9);
  PointAt(5, 0, 0);  // and channel 5 is alone at index 0
  struct Case {
    std::vector<PointRef> points;
    double dt, dv;
    double applied;
    std::vector<double> index_times;  // of indices 0, 1, 2 after the move
    std::vector<float> offsets;       // of the moved points
  };
  const Case cases[] = {
      {{P(1, 1)}, 1.5, 0, 1.5, {0, 6.5, 10}, {0}},
      {{P(1, 2)}, 1.5, 0, 1.5, {0, 5, 10}, {1.5f}},
      {{P(1, 2), P(2, 2)}, -2, 0, -2, {0, 5, 8}, {0, 0}},    // every point of it: the index
      {{P(1, 2)}, -12, 0, -10, {0, 5, 10}, {-10}},           // not before 0
      {{P(5, 0)}, -1, 0, 0, {0, 5, 10}, {0}},                // at 0 already
      {{P(1, 1), P(1, 2)}, -7, 0, -5, {0, 0, 10}, {0, -5}},  // the earliest holds them
      {{P(1, 1)}, 0.0004, 0, 0, {0, 5, 10}, {0}},            // to the millisecond
  };
  for (const Case& c : cases) {
    const PointMove m = BeginMove(c.points);
    EXPECT_DOUBLE_EQ(ApplyMove(m, c.dt, c.dv), c.applied) << MoveName(m) << " by " << c.dt;
    for (int i = 0; i < 3; ++i)
      EXPECT_NEAR(automation::IndexSeconds(i), c.index_times[i], 1e-5) << MoveName(m) << " " << i;
    for (std::size_t k = 0; k < c.points.size(); ++k)
      EXPECT_NEAR(Offset[TimelineCell(c.points[k].slot, c.points[k].index)], c.offsets[k], 1e-5)
          << MoveName(m) << " " << k;
    CancelMove(m);
    for (int i = 0; i < 3; ++i) ASSERT_NEAR(automation::IndexSeconds(i), i * 5.0, 1e-6);
    for (const PointRef& p : c.points) ASSERT_EQ(Offset[TimelineCell(p.slot, p.index)], 0);
  }
}

TEST_F(PointEdit, AMoveChangesValuesWithinTheTablesRangeAndIsAppliedFromItsStart) {
  ThreeIndices();
  PointAt(1, 1, -6);
  PointAt(2, 1, 10);
  PointAt(3, 1, -143);
  const PointMove m = BeginMove({P(1, 1), P(2, 1), P(3, 1), P(4, 1)});  // 4 has no point
  EXPECT_EQ(m.points.size(), 3u);
  EXPECT_EQ(MoveName(m), "move 3 points");
  ApplyMove(m, 0, 5);
  ApplyMove(m, 0, -3);  // from the start, not from the last step
  EXPECT_FLOAT_EQ(Volume[TimelineCell(1, 1)], -9);
  EXPECT_FLOAT_EQ(Volume[TimelineCell(2, 1)], 7);
  EXPECT_FLOAT_EQ(Volume[TimelineCell(3, 1)], -144);
  ApplyMove(m, 0, 50);
  EXPECT_FLOAT_EQ(Volume[TimelineCell(2, 1)], 12);
  ApplyMove(m, 0, 0);
  EXPECT_FLOAT_EQ(Volume[TimelineCell(1, 1)], -6) << "back where it began: the value as it was";
  EXPECT_EQ(MoveName(BeginMove({P(1, 1)})), "move level point of channel 1");
  EXPECT_EQ(MoveName(BeginMove({P(0, 1)})), "move 0 points");
}

TEST_F(PointEdit, DraggedTimesSnapToLinesPointsAndTheGrid) {
  ThreeIndices();
  PointAt(1, 0, 0, 0, 2);  // its ramp ends at 2 s
  PointAt(2, 1, 0, 0.3);   // it starts at 5.3 s
  PointAt(3, 2, 0);        // the one being moved, alone at 10 s
  const SnapTargets with_grid = SnapTargetsExcept({P(3, 2)}, 1.0);
  const SnapTargets no_grid = SnapTargetsExcept({P(3, 2)}, 0);
  struct Case {
    const SnapTargets* targets;
    double t, reach, snapped;
  };
  const Case cases[] = {
      {&no_grid, 4.9, 0.2, 5.0},      // an index line
      {&no_grid, 2.1, 0.2, 2.0},      // a ramp's end
      {&no_grid, 5.25, 0.2, 5.3},     // a point's mark, nearer than its line
      {&no_grid, 7.4, 0.2, 7.4},      // nothing near
      {&no_grid, 10.05, 0.2, 10.05},  // its own line does not hold it
      {&with_grid, 7.1, 0.2, 7.0},    // the grid
      {&with_grid, 7.5, 0.2, 7.5},    // between grid lines, out of reach
      {&with_grid, 4.95, 0.2, 5.0},   // a line and the grid agree
      {&no_grid, NAN, 0.2, NAN},
  };
  for (const Case& c : cases) {
    const double got = SnapTime(c.t, *c.targets, c.reach);
    if (std::isnan(c.snapped))
      EXPECT_TRUE(std::isnan(got));
    else
      EXPECT_NEAR(got, c.snapped, 1e-6) << c.t;
  }
  EXPECT_DOUBLE_EQ(SnapTime(4.9, no_grid, 0), 4.9) << "snapping off";
}

TEST_F(PointEdit, ARectangleSelectsTheMarksInsideItEdgesIncluded) {
  const std::vector<PointMark> marks = {
      {1, 0, 0, 10, 10}, {2, 0, 0, 20, 20}, {3, 1, 0, 30, 10}, {1, 1, 0, 100, 100}};
  struct Case {
    int x0, y0, x1, y1;
    std::vector<int> inside;
  };
  const Case cases[] = {
      {0, 0, 25, 25, {0, 1}},           {25, 25, 0, 0, {0, 1}},  // either corner first
      {10, 10, 30, 10, {0, 2}},         {11, 11, 19, 19, {}},    // edges count; a gap holds none
      {0, 0, 1000, 1000, {0, 1, 2, 3}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(MarksInRect(marks, c.x0, c.y0, c.x1, c.y1), c.inside) << c.x0 << "," << c.y0;
}

TEST_F(PointEdit, PasteGoesOntoLanesAndIndicesAsCopied) {
  ThreeIndices();
  PointAt(1, 1, -6, 0, 0.5);  // channel 1: 5 s and 10 s
  PointAt(1, 2, -3);
  PointAt(3, 1, -12, 0.25);  // channel 3: 5.25 s, two lanes further
  const Clip clip = CopyPoints({P(1, 1), P(1, 2), P(3, 1)}, {0, 0, 2});
  ASSERT_EQ(clip.Points(), 3);
  ASSERT_EQ(clip.lanes.size(), 2u);
  EXPECT_EQ(clip.lanes[1].lane, 2);
  const std::vector<PasteLane> lanes = {{&L(), 6}, {&L(), 7}, {&L(), 8}, {&L(), 9}};
  struct Case {
    double t;
    int first;
    int changed;
    std::vector<std::pair<int, double>> starts;  // slot and start of each point expected
  };
  const Case cases[] = {
      // At 20 s onto lane 0 (channel 6) and lane 2 (channel 8): new indices.
      {20, 0, 3, {{6, 20}, {6, 25}, {8, 20.25}}},
      // At 10 s: the first point takes index 2's line; 15 s a new one.
      {10, 1, 3, {{7, 10}, {7, 15}, {9, 10.25}}},
      // From the last lane: the third lane is past the end and left out.
      {0, 3, 2, {{9, 0}, {9, 5}}},
  };
  for (const Case& c : cases) {
    const EditResult r = PastePoints(clip, c.t, lanes, c.first, 0.05);
    EXPECT_EQ(r.changed, c.changed) << c.t;
    for (const auto& [slot, start] : c.starts) {
      std::vector<int> idx;
      const std::vector<automation::Point> pts = TablePoints(L(), slot, &idx);
      bool found = false;
      for (std::size_t k = 0; k < pts.size(); ++k)
        found = found || std::fabs(pts[k].time + pts[k].offset - start) < 1e-5;
      EXPECT_TRUE(found) << "slot " << slot << " at " << start << " (paste at " << c.t << ")";
    }
  }
  // What was copied kept its ramp and shape; the name says what and where.
  std::vector<int> idx;
  const std::vector<automation::Point> six = TablePoints(L(), 6, &idx);
  ASSERT_EQ(six.size(), 2u);
  EXPECT_FLOAT_EQ(six[0].ramp, 0.5);
  EXPECT_FLOAT_EQ(six[0].level, -6);
  EXPECT_EQ(PastePoints(clip, 40, lanes, 3, 0.05).name, "paste 2 points to channel 9");
  EXPECT_EQ(PastePoints(clip, 50, lanes, 0, 0.05).name, "paste 3 points to 2 lanes");
}

TEST_F(PointEdit, PasteTwoPointsNearOneLineGivesEachAnIndexAndCountsWhatFindsNone) {
  ThreeIndices();
  PointAt(1, 1, -6);
  PointAt(1, 0, -1);
  SetIndexTime(0, 4.99);  // 10 ms before index 1
  const Clip clip = CopyPoints({P(1, 0), P(1, 1)}, {0, 0});
  const std::vector<PasteLane> lanes = {{&L(), 2}};
  EXPECT_EQ(PastePoints(clip, 10, lanes, 0, 0.05).changed, 2);
  EXPECT_EQ(ChanActive[TimelineCell(2, 2)], 1);
  EXPECT_EQ(TablePoints(L(), 2).size(), 2u) << "not one on top of the other";
  // Every index in use: nothing pasted away from the lines, and it says so.
  for (int i = 0; i < NUM_INDICES; ++i)
    if (IndexActiveArray[i] != 1) ActivateAt(i, 100 + i);
  const EditResult r = PastePoints(clip, 3000, lanes, 0, 0.05);
  EXPECT_EQ(r.changed, 0);
  EXPECT_EQ(r.refused, 2);
  EXPECT_EQ(r.report, "Pasted 0 points; 2 points were not pasted: all 512 time indices are in use");
}

TEST_F(PointEdit, DeleteTurnsPointsOffAndKeepsTheirIndices) {
  ThreeIndices();
  PointAt(1, 1, -6);
  PointAt(2, 1, -6);
  EXPECT_EQ(DeletePoints({P(1, 1)}).name, "delete level point of channel 1");
  EXPECT_EQ(ChanActive[TimelineCell(1, 1)], 0);
  EXPECT_EQ(IndexActiveArray[1], 1);
  EXPECT_EQ(DeletePoints({P(1, 1), P(2, 1), P(3, 1)}).changed, 1) << "only active points count";
}

TEST_F(PointEdit, IndicesAreSteppedInTimeOrder) {
  ActivateAt(0, 10);
  ActivateAt(1, 0);
  ActivateAt(2, 5);
  ActivateAt(4, 5);  // same time as 2: by number after it
  struct Case {
    int from;
    IndexStep step;
    int to;
  };
  const Case cases[] = {
      {2, IndexStep::First, 1},    {2, IndexStep::Last, 0}, {0, IndexStep::Previous, 4},
      {4, IndexStep::Previous, 2}, {2, IndexStep::Next, 4}, {1, IndexStep::Previous, 1},
      {0, IndexStep::Next, 0},     {3, IndexStep::Next, 1}, {3, IndexStep::Previous, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(StepIndexInTime(c.from, c.step), c.to) << c.from;
  for (int i = 0; i < NUM_INDICES; ++i) IndexActiveArray[i] = 0;
  EXPECT_EQ(StepIndexInTime(0, IndexStep::Next), -1);
}

}  // namespace

namespace {

// A point of another kind at the same index keeps a level point from being
// alone there; moves and pastes take the other kinds' ranges and lanes.
TEST_F(PointEdit, PanAndSendPointsShareTheIndicesWithLevelPoints) {
  ThreeIndices();
  PointAt(1, 1, -6);
  PanPoints().active[TimelineCell(1, 1)] = 1;  // the same channel's pan point there
  PanPoints().value[TimelineCell(1, 1)] = 40;
  EXPECT_FALSE(MovesIndexTime(BeginMove({P(1, 1)}), 1));
  // Both together are all of it: the index moves, and the pan keeps its range.
  const PointMove both = BeginMove({P(1, 1), {&PanPoints(), 1, 1}});
  EXPECT_TRUE(MovesIndexTime(both, 1));
  ApplyMove(both, 1, 80);
  EXPECT_FLOAT_EQ(PanPoints().value[TimelineCell(1, 1)], 100);
  EXPECT_DOUBLE_EQ(automation::IndexSeconds(1), 6);
  // Send 1 points pasted onto a lane of send 2.
  SendPoints(1).active[TimelineCell(2, 2)] = 1;
  SendPoints(1).value[TimelineCell(2, 2)] = -10;
  const Clip clip = CopyPoints({{&SendPoints(1), 2, 2}}, {0});
  EXPECT_EQ(PastePoints(clip, 3, {{&SendPoints(2), 5}}, 0, 0.05).name,
            "paste 1 point to channel 5");
  const std::vector<automation::Point> pasted = TablePoints(SendPoints(2), 5);
  ASSERT_EQ(pasted.size(), 1u);
  EXPECT_FLOAT_EQ(pasted[0].level, -10);
}

}  // namespace

namespace {

TEST_F(PointEdit, RampsLengthenAndReshapeFromWhereTheyBegan) {
  ThreeIndices();
  PointAt(1, 1, -20, 0, 2);  // 5 s .. 7 s
  PointAt(2, 1, -20, 0.5);   // no ramp
  struct Case {
    double t;
    int index;  // of the ramp running through t, -1 for none
  };
  const Case at[] = {{6, 1}, {5, -1}, {7, -1}, {4.9, -1}, {6.99, 1}};
  for (const Case& c : at) EXPECT_EQ(RampAt(L(), 1, c.t).index, c.index) << c.t;
  EXPECT_EQ(RampAt(L(), 2, 5.6).index, -1) << "a point without a ramp";
  const PointMove m = BeginMove({P(1, 1)});
  struct Lengthen {
    double dr, ramp;
  };
  const Lengthen ramps[] = {{1.5, 3.5}, {-0.5, 1.5}, {-5, 0}, {0.0004, 2}, {0, 2}};
  for (const Lengthen& c : ramps) {
    ApplyRamp(m, c.dr);
    EXPECT_NEAR(Ramp[TimelineCell(1, 1)], c.ramp, 1e-6) << c.dr;
  }
  struct Reshape {
    double factor, shape;
  };
  const Reshape shapes[] = {{2, 2}, {0.5, 0.5}, {100, 8}, {0.001, 0.125}, {NAN, 1}, {1, 1}};
  for (const Reshape& c : shapes) {
    ApplyShape(m, c.factor);
    EXPECT_FLOAT_EQ(Shape[TimelineCell(1, 1)], c.shape) << c.factor;
  }
  ApplyRamp(m, 3);
  ApplyShape(m, 4);
  CancelMove(m);
  EXPECT_FLOAT_EQ(Ramp[TimelineCell(1, 1)], 2);
  EXPECT_FLOAT_EQ(Shape[TimelineCell(1, 1)], 1);
}

}  // namespace
