// The strips' meters as the engine's facts feed them (plain logic, no
// FLTK): per slot the level last heard, falling back when nothing new
// comes, the highest since the meter was cleared (its peak hold) and its
// clip light (samples beyond full scale since cleared); the master's
// momentary loudness while playing. Times are seconds of a steady clock
// (MeterNow).
#pragma once

#include "model/model.h"

// A bar falls back at this rate once no new level comes (a console's
// peak meter falls some 20 dB a second).
constexpr double METER_FALL_DB_PER_SECOND = 24;
// The bottom of the scale: a bar at or below it shows nothing.
constexpr double METER_FLOOR_DB = -60;
constexpr double METER_TOP_DB = 6;

struct SlotMeter {
  double level_db = -1e9;  // the last level heard
  double level_time = 0;   // when it came
  double hold_db = -1e9;   // the highest since cleared
  long long clipped = 0;   // samples beyond full scale since cleared
};

extern SlotMeter SlotMeters[NUM_SLOTS];
// The master's momentary loudness (LUFS) and when it came; NaN when none.
extern double MasterMomentary;
extern double MasterMomentaryTime;

double MeterNow();
// A level heard: the bar jumps to it (or stays when it is higher and has
// not fallen below it yet), the hold and the light take it.
void MeterTake(int slot, double peak_db, long long clipped, double now);
// A whole mix's figures: the hold and the light show them, the bar
// nothing (what a mix found, not what is heard).
void MeterTakeMix(int slot, double peak_db, long long clipped);
void MeterTakeMomentary(double lufs, double now);
// The bar's level now, falling since its level came; METER_FLOOR_DB and
// below show nothing.
double MeterShown(int slot, double now);
// The momentary loudness now; NaN once half a second has passed without
// a new one (playback has stopped).
double MomentaryShown(double now);
// A click on a meter: its hold and light go out.
void MeterClear(int slot);
void MeterClearAll();
// Whether some bar still moves (above the floor) or a momentary figure is
// shown: the meters need drawing again.
bool MetersMoving(double now);
// A bar's level as a fraction 0..1 of the meter's length (METER_FLOOR_DB
// to METER_TOP_DB, linear in dB).
double MeterFraction(double db);
