// The short-term loudness of the mix as written, kept in the user's cache
// folder for the editor's Timeline (beside the overviews, never beside the
// mix).
#pragma once

#include <string>

#include "plan/summary.h"

namespace sonbus {

// Writes the profile of the mix file at `target` (as it is now, after it
// was put in place) from its loudness figures. Nothing comes of a cache
// that cannot be written: the mix is what matters.
void KeepLoudnessProfile(const std::string& target, const LoudnessFigures& figures);

}  // namespace sonbus
