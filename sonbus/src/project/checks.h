// Values of a project that no control of the editor can set (a damaged or
// hand-edited file): refused or held to the control's range before a render.
#pragma once

#include <string>
#include <vector>

namespace sonbus {

// Checks the values that the render uses. A level or gain beyond its
// control's range (fader and VCA levels, EQ gains, effects gain, send and
// return levels) refuses the project: false with a message naming the key,
// the slot and the value. Every other setting beyond its control's range
// (frequencies, Q, dynamics, pan, ramp and its shape, reverb room, pan law,
// dither)
// is held to that range, with one warning each in warnings.
bool CheckProjectValues(std::vector<std::string>& warnings, std::string& error);

// A render longer than this is refused before anything is written.
constexpr double MAX_RENDER_SECONDS = 24 * 3600.0;
// Tracks faster than this are refused: the delay lines, reverbs and
// limiters are sized by the rate, and a damaged header can give any.
constexpr int MAX_TRACK_RATE = 768000;
// Tracks slower than this are refused: no sound file is, and a header that
// says so (1 Hz) is damaged.
constexpr int MIN_TRACK_RATE = 1000;
// Whether head + body + tail frames at rate fs stay within
// MAX_RENDER_SECONDS; else false with a message giving the parts.
bool RenderLengthAllowed(long long head, long long body, long long tail, double fs,
                         std::string& error);

}  // namespace sonbus
