// Rendering the project held in the editor's tables into a mix file (WAV,
// RF64 or FLAC) and its stems, and the lines that report the result.
#pragma once

#include <string>
#include <vector>

#include "plan/options.h"
#include "plan/summary.h"

namespace sonbus {

// Renders the mix that the tables describe (the project read into them
// before), with the working directory as the project folder. On failure
// returns false with a message naming the cause, and writes nothing.
bool RenderMix(const RenderOptions& options, RenderSummary& summary, std::string& error);

// The summary line printed at the end of a render.
std::string SummaryLine(const RenderSummary& s);
// The lines printed before it: the delivery's (with a loudness target) and
// one per stem.
std::vector<std::string> DeliveryLines(const RenderSummary& s);
// How a mono mix's loudness was metered ("measured as mono" or "measured
// as dual mono"); empty for a stereo mix, whose metering has no choice.
std::string LoudnessMode(const RenderSummary& s);
// Whether the written mix misses its loudness target by more than 0.1 LU.
bool TargetMissed(const RenderSummary& s);

}  // namespace sonbus
