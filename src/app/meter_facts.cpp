/*
 * Passes the engine's peak and clip facts to the strips' meters, either one at a time during
 * playback, stamped with the caller's time, or from a whole mix report after the old readings are
 * cleared.
 */
#include "app/meter_facts.h"

#include <cstring>

#include "app/mix_report.h"
#include "widgets/meters.h"

bool TakeMeterFact(const Fact& fact, double now) {
  const char* key = fact.entry ? fact.entry->key : "";
  if (std::strcmp(key, "play.#.peak") == 0) {
    MeterTake(fact.number, fact.level, 0, now);
  } else if (std::strcmp(key, "play.#.clipped") == 0) {
    // A clip fact brings a count and no level, so -1e9 stands in, far below any real peak.
    MeterTake(fact.number, -1e9, fact.count, now);
  } else if (std::strcmp(key, "play.momentary") == 0) {
    MeterTakeMomentary(fact.level, now);
  } else {
    return false;
  }
  return true;
}

bool TakeMeterLine(const std::string& line, double now) {
  Fact fact;
  return ParseFactLine(line, fact) && TakeMeterFact(fact, now);
}

void TakeMixMeters(const MixReport& report) {
  MeterClearAll();
  for (const Fact& f : report.facts) {
    if (std::strcmp(f.entry->key, "slot.#.peak") == 0)
      MeterTakeMix(f.number, f.level, 0);
    else if (std::strcmp(f.entry->key, "slot.#.clipped") == 0)
      MeterTakeMix(f.number, -1e9, f.count);
  }
}
