// The strips' meters as the engine's levels feed them: the bar jumps up
// and falls back, the hold keeps the highest, the light counts what went
// beyond full scale until a click clears it; a mix's figures light the
// strips that clipped in it and nothing of before.
#include "widgets/meters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "app/meter_facts.h"
#include "app/mix_report.h"

namespace {

class MetersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (SlotMeter& m : SlotMeters) m = SlotMeter();
    MasterMomentary = NAN;
    MasterMomentaryTime = 0;
  }
};

TEST_F(MetersTest, BarFallsBackHoldStaysLightCountsUntilCleared) {
  MeterTake(3, -6.0, 0, 100.0);
  EXPECT_DOUBLE_EQ(MeterShown(3, 100.0), -6.0);
  // a lower level while the bar is above it: the bar keeps falling
  MeterTake(3, -20.0, 0, 100.25);
  EXPECT_DOUBLE_EQ(MeterShown(3, 100.25), -6.0 - METER_FALL_DB_PER_SECOND * 0.25);
  // a higher one lifts it at once
  MeterTake(3, 2.0, 12, 100.5);
  EXPECT_DOUBLE_EQ(MeterShown(3, 100.5), 2.0);
  EXPECT_DOUBLE_EQ(SlotMeters[3].hold_db, 2.0);
  EXPECT_EQ(SlotMeters[3].clipped, 12);
  MeterTake(3, -INFINITY, 3, 101.0);
  EXPECT_EQ(SlotMeters[3].clipped, 15);
  // nothing new: the bar is gone after a few seconds, hold and light stay
  EXPECT_TRUE(MetersMoving(101.0));
  EXPECT_LE(MeterShown(3, 104.0), METER_FLOOR_DB);
  EXPECT_FALSE(MetersMoving(104.0));
  EXPECT_DOUBLE_EQ(SlotMeters[3].hold_db, 2.0);
  MeterClear(3);
  EXPECT_EQ(SlotMeters[3].clipped, 0);
  EXPECT_LT(SlotMeters[3].hold_db, METER_FLOOR_DB);
  // slots outside the table change nothing
  MeterTake(-1, 0, 5, 100);
  MeterTake(NUM_SLOTS, 0, 5, 100);
  MeterClear(NUM_SLOTS);
}

TEST_F(MetersTest, ScaleAndMomentary) {
  EXPECT_DOUBLE_EQ(MeterFraction(METER_FLOOR_DB), 0);
  EXPECT_DOUBLE_EQ(MeterFraction(METER_TOP_DB), 1);
  EXPECT_DOUBLE_EQ(MeterFraction(40), 1);
  EXPECT_DOUBLE_EQ(MeterFraction(NAN), 0);
  EXPECT_DOUBLE_EQ(MeterFraction((METER_FLOOR_DB + METER_TOP_DB) / 2), 0.5);
  MeterTakeMomentary(-14.2, 10.0);
  EXPECT_DOUBLE_EQ(MomentaryShown(10.3), -14.2);
  EXPECT_TRUE(MetersMoving(10.3));
  EXPECT_TRUE(std::isnan(MomentaryShown(11.0)));
}

// The engine's lines while it plays feed the meters; other facts and
// broken lines do not.
TEST_F(MetersTest, PlaybackLinesFeedTheMeters) {
  EXPECT_TRUE(TakeMeterLine("play.12.peak: -3.5", 5.0));
  EXPECT_TRUE(TakeMeterLine("play.12.clipped: 40", 5.0));
  EXPECT_TRUE(TakeMeterLine("play.0.peak: -inf", 5.0));
  EXPECT_TRUE(TakeMeterLine("play.momentary: -16.0", 5.0));
  EXPECT_DOUBLE_EQ(MeterShown(12, 5.0), -3.5);
  EXPECT_EQ(SlotMeters[12].clipped, 40);
  EXPECT_DOUBLE_EQ(MomentaryShown(5.0), -16.0);
  EXPECT_LE(MeterShown(0, 5.0), METER_FLOOR_DB);
  for (const char* line : {"play.at: 5.000", "play.200.peak: -3.0", "play.12.peak: loud",
                           "peak: -1.0", "slot.12.peak: 0.0"})
    EXPECT_FALSE(TakeMeterLine(line, 5.0)) << line;
  EXPECT_DOUBLE_EQ(MeterShown(12, 5.0), -3.5);
}

// After a mix the lights show the strips that clipped in it, and the
// holds its peaks; lights of before go out; the bars show nothing.
TEST_F(MetersTest, MixLightsTheStripsThatClippedInIt) {
  MeterTake(7, 3.0, 99, 1.0);
  MixReport report;
  for (const char* line : {"facts: 1", "file: m.wav", "slot.1.peak: 10.8", "slot.1.clipped: 890520",
                           "slot.2.peak: -15.6", "slot.2.clipped: 0", "slot.0.peak: -0.5",
                           "slot.0.clipped: 0", "end: mixed"})
    ASSERT_TRUE(report.Take(line)) << line;
  TakeMixMeters(report);
  EXPECT_EQ(SlotMeters[1].clipped, 890520);
  EXPECT_DOUBLE_EQ(SlotMeters[1].hold_db, 10.8);
  EXPECT_EQ(SlotMeters[2].clipped, 0);
  EXPECT_DOUBLE_EQ(SlotMeters[0].hold_db, -0.5);
  EXPECT_EQ(SlotMeters[7].clipped, 0);
  EXPECT_LE(MeterShown(1, 1000.0), METER_FLOOR_DB);
}

}  // namespace
