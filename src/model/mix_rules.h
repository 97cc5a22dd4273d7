// What a mix hears and which stretch of time it renders: the rules the
// engine mixes by, read from the project's tables, so that the editor shows
// exactly what the engine does (the Timeline's range, its dimmed lanes).
#pragma once

#include <string>
#include <vector>

// Whether regular channel c (1..127) is assigned to submix k (1..8).
bool Feeds(int c, int k);

// Mute and solo-in-place: whether regular channel c (1..127) or submix k
// (1..8) is heard. When anything is soloed, a channel is heard only if it
// is soloed or feeds a soloed submix, a submix only if it is soloed or
// carries a soloed channel; mute wins, except over a channel's own solo.
bool ChannelHeard(int c);
bool SubmixHeard(int k);

// Why a slot is or is not heard in the mix.
enum class Hearing {
  Heard,
  Muted,         // its own mute, or every submix it feeds is muted
  NotHeardSolo,  // something else is soloed
};
// The hearing of any slot: a channel that feeds submixes reaches the
// master only through those that are heard; the master and the VCAs (which
// carry no audio of their own) are always heard.
Hearing SlotHearing(int slot);
// The word for it on the screen: "", "muted" or "not heard (solo)".
const char* HearingText(Hearing h);

// The regular channels that are heard and have an audio file, in order:
// the tracks a mix reads.
std::vector<int> HeardTrackChannels();

// The stretch of project time a mix renders, in frames at its rate:
// [start, end), `tail` frames past it, `head` frames of silence before.
// `longest` is the whole project: the longest heard track.
struct MixRange {
  long long longest = 0;
  long long start = 0, end = 0, head = 0, tail = 0;
};
// Frames of a length in seconds at rate fs (0 for a length that is not
// positive; held far below the range of long long).
long long SecondsToFrames(double seconds, double fs);
// The range of a mix whose longest heard track has `longest` frames at fs:
// all of it, or in preview mode [start, start + length) of the settings;
// Xin and Xout, when set, bound it; head and tail from the settings. False
// with the reason when nothing is left to render.
bool ComputeMixRange(long long longest, double fs, MixRange& range, std::string& error);
