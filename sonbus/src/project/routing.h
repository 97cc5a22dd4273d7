// Who is heard and where a channel goes: mute, solo-in-place and the
// submix assignments; and the files of the tracks and of the mix.
#pragma once

#include <string>

#include "model/mix_rules.h"

namespace sonbus {

// Who is heard: the rules the editor shows too (model/mix_rules.h).
using ::ChannelHeard;
using ::Feeds;
using ::SubmixHeard;

// Path of the audio file of regular channel c, or empty when it has none
// ("----" or no name).
std::string TrackPath(int c);
// Path of the output file from the mix name and mix directory.
std::string DefaultOutputPath();

}  // namespace sonbus
