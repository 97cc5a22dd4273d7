// The strips' meters fed from the engine's facts (plain logic, no FLTK).
#pragma once

#include <string>

#include "model/facts.h"

struct MixReport;

// A level heard while playing ("play.3.peak", "play.3.clipped",
// "play.momentary") into the meters; false for any other fact.
bool TakeMeterFact(const Fact& fact, double now);
// A line of the engine's facts while it plays; false when it is no
// level (or is refused).
bool TakeMeterLine(const std::string& line, double now);
// After a mix: the holds and clip lights show what the mix found in each
// strip, and nothing of before.
void TakeMixMeters(const MixReport& report);
