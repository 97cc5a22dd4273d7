// What part of the project the Timeline shows: how far its time axis
// reaches (the automation and everything a mix renders), the paging that
// keeps the playhead in view, and the horizontal scrollbar's numbers. Plain
// logic without FLTK.
#pragma once

#include <vector>

#include "timeline/timeline.h"

// The length of a track as read: frames at its rate.
struct TrackLength {
  long long frames = 0;
  int rate = 0;
};
// The end of the time axis (seconds): the automation's end (TimelineEnd)
// or the end of the project as a mix renders it with tracks of these
// lengths, whichever is later: the longest track plus the tail, and the
// range the settings render (a preview may run past the tracks) plus the
// tail. Tracks of no length or rate count for nothing.
double ProjectAxisEnd(double automation_end, const std::vector<TrackLength>& tracks);

// The view while playing: kept when the playhead is in it, else the page
// that starts at the playhead (so that the view moves on a page at a time
// as the playhead reaches its right edge), kept inside [0, end].
TimeSpan FollowPlayhead(TimeSpan span, double playhead, double end);
// Whether the playhead (seconds) is inside the span; NaN never is.
bool PlayheadInSpan(TimeSpan span, double playhead);

// The horizontal scrollbar in whole steps: the view [t0, t1] of [0, end]
// as a slider at `pos` of `size` steps out of `total`.
struct ScrollSteps {
  int pos, size, total;
};
constexpr int SCROLL_STEPS = 1000000;
ScrollSteps TimeScrollSteps(TimeSpan span, double end);
// The span of the same width whose left edge is at scrollbar step pos.
TimeSpan SpanAtScrollStep(int pos, TimeSpan span, double end);
