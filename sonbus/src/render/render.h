// Rendering the project held in the editor's tables into a mix file (WAV,
// RF64 or FLAC) and its stems, and the lines that report the result.
#pragma once

#include <string>
#include <vector>

#include "plan/options.h"
#include "plan/summary.h"
#include "render/report.h"

namespace sonbus {

// Renders the mix that the tables describe (the project read into them
// before), with the working directory as the project folder. On failure
// returns false with a message naming the cause, and writes nothing.
bool RenderMix(const RenderOptions& options, RenderSummary& summary, std::string& error);

// Renders the mix and its stems as RenderMix would, measuring them (before
// dither and the word length) and writing nothing: no file, no temporary,
// no journal; the earlier render's files are not touched either. With a
// loudness target or a ceiling the summary holds what the delivery would
// do (the gain, whether the limiter would run) and the figures are the
// mix's before that gain.
bool AnalyzeMix(const RenderOptions& options, RenderSummary& summary, std::string& error);

}  // namespace sonbus
