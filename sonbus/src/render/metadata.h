// What a mix file says of itself besides its sound: the broadcast chunk of
// a WAV file (EBU Tech 3285: description, originator, date and time, time
// reference, loudness figures) and the CUE sheet of its time indices.
#pragma once

#include <sndfile.h>

#include <ctime>
#include <string>
#include <vector>

#include "plan/summary.h"

namespace sonbus {

// The originator named in every broadcast chunk.
inline constexpr const char* ORIGINATOR = "Faderwerk sonbus";

// The time a render is stamped with: now, or SOURCE_DATE_EPOCH (seconds
// since 1970) when that is set to a number, so that a render can be made
// byte for byte again (the reproducible-builds convention).
std::time_t RenderTime();

// The chunk of a mix named `description` (cut to its 256 bytes) whose
// first frame is `first_frame` of the project's clock (0 before it),
// stamped with `when` in local time; version 2, every loudness figure
// "not given" (0x7fff) until SetBroadcastLoudness.
SF_BROADCAST_INFO BroadcastInfo(const std::string& description, long long first_frame,
                                std::time_t when);

// The written file's figures into the chunk, in hundredths; a figure that
// is not there (silence, a mix too short) stays "not given".
void SetBroadcastLoudness(SF_BROADCAST_INFO& info, const RenderSummary& figures);

}  // namespace sonbus
