/*
 * Keeps each slot's level, hold and clip count in shared state and works out on demand what to
 * show. Nothing is updated as time passes: the bar's fall and the momentary figure's expiry come
 * from comparing now with a stored time. Callers must therefore pass times of one clock,
 * MeterNow's.
 */
#include "widgets/meters.h"

#include <algorithm>
#include <chrono>
#include <cmath>

SlotMeter SlotMeters[NUM_SLOTS];
double MasterMomentary = NAN;
double MasterMomentaryTime = 0;

namespace {

// How long a momentary figure stays without a new one.
constexpr double kMomentaryStays = 0.5;

bool ValidSlot(int slot) { return slot >= 0 && slot < NUM_SLOTS; }

// NaN and -inf read as nothing at all.
double Finite(double db) { return std::isfinite(db) ? db : (db > 0 ? 1e9 : -1e9); }

}  // namespace

double MeterNow() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

double MeterShown(int slot, double now) {
  if (!ValidSlot(slot)) return -1e9;
  const SlotMeter& m = SlotMeters[slot];
  // A now earlier than level_time counts as no time passed, so the level is never raised.
  return m.level_db - METER_FALL_DB_PER_SECOND * std::max(0.0, now - m.level_time);
}

void MeterTake(int slot, double peak_db, long long clipped, double now) {
  if (!ValidSlot(slot)) return;
  SlotMeter& m = SlotMeters[slot];
  const double db = Finite(peak_db);
  // The new level is compared with the fallen one: -10 dB shows as -22 after half a second, so a
  // -20 is then taken while a -25 leaves the fall running.
  if (db >= MeterShown(slot, now)) {
    m.level_db = db;
    m.level_time = now;
  }
  m.hold_db = std::max(m.hold_db, db);
  if (clipped > 0) m.clipped += clipped;
}

void MeterTakeMix(int slot, double peak_db, long long clipped) {
  if (!ValidSlot(slot)) return;
  SlotMeter& m = SlotMeters[slot];
  m.hold_db = std::max(m.hold_db, Finite(peak_db));
  if (clipped > 0) m.clipped += clipped;
}

void MeterTakeMomentary(double lufs, double now) {
  MasterMomentary = lufs;
  MasterMomentaryTime = now;
}

double MomentaryShown(double now) {
  if (now - MasterMomentaryTime > kMomentaryStays) return NAN;
  return MasterMomentary;
}

void MeterClear(int slot) {
  if (!ValidSlot(slot)) return;
  SlotMeters[slot].hold_db = -1e9;
  SlotMeters[slot].clipped = 0;
}

void MeterClearAll() {
  for (int s = 0; s < NUM_SLOTS; ++s) MeterClear(s);
}

bool MetersMoving(double now) {
  // Hold and clip light stand still, so they do not count as movement.
  if (!std::isnan(MomentaryShown(now))) return true;
  for (int s = 0; s < NUM_SLOTS; ++s)
    if (MeterShown(s, now) > METER_FLOOR_DB) return true;
  return false;
}

double MeterFraction(double db) {
  // Written as a negation so that NaN gives 0 too.
  if (!(db > METER_FLOOR_DB)) return 0;
  return std::min(1.0, (db - METER_FLOOR_DB) / (METER_TOP_DB - METER_FLOOR_DB));
}
