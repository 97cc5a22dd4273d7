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

// A CUE sheet of the mix file `audio_file` (its name beside the sheet),
// written as `format` (FORMAT_WAV ...), titled `title`: one track for each
// active time index with a cue name whose time lies within the file (its
// first frame `first_frame` on the project's clock, `frames` long, at
// `fs`), in time order, its index in minutes, seconds and CD frames (1/75
// s). A CUE sheet holds 99 tracks at most: past that, a warning names what
// was left out.
struct CueSheet {
  std::string text;
  int tracks = 0;
};
CueSheet MakeCueSheet(const std::string& audio_file, int format, const std::string& title,
                      long long first_frame, long long frames, double fs,
                      std::vector<std::string>& warnings);

}  // namespace sonbus
