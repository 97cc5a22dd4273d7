// Who is heard and where a channel goes: mute, solo-in-place and the
// submix assignments; and the files of the tracks and of the mix.
#pragma once

#include <string>

namespace sonbus {

// Whether regular channel c (1..127) is assigned to submix k (1..8).
bool Feeds(int c, int k);

// Mute and solo-in-place: whether regular channel c (1..127) or submix k
// (1..8) is heard.
bool ChannelHeard(int c);
bool SubmixHeard(int k);

// Path of the audio file of regular channel c, or empty when it has none
// ("----" or no name).
std::string TrackPath(int c);
// Path of the output file from the mix name and mix directory.
std::string DefaultOutputPath();

}  // namespace sonbus
