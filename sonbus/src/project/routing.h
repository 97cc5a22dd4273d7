// Who is heard and where a channel goes: mute, solo-in-place and the
// submix assignments (ChannelHeard and SubmixHeard are in render.h).
#pragma once

namespace sonbus {

// Whether regular channel c (1..127) is assigned to submix k (1..8).
bool Feeds(int c, int k);

}  // namespace sonbus
