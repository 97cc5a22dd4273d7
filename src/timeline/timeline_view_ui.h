// The Timeline's view of the time axis, shared by the window's files: the
// span in view (all of the project, or what the user zoomed and scrolled
// to), the paging after the playhead, the horizontal scrollbar with its
// "follow" button, and the lengths of the tracks that the axis reaches to.
#pragma once

#include <vector>

#include "timeline/timeline.h"
#include "timeline/timeline_view.h"

namespace overview {
class Store;
}
class Fl_Button;
class Fl_Scrollbar;

extern Fl_Scrollbar* TimelineTimeScroll;  // where the view is on the time axis
extern Fl_Button* TimelineFollow;         // "follow": the view after the playhead again

// The overviews of the files the Timeline draws and measures, read by a
// thread of their own.
overview::Store& TimelineOverviews();
// The lengths of the channels' tracks as far as their overviews are read
// (the window redraws as more become known): those a mix reads and those
// muted or silenced by a solo alike, so that the view stays put when a
// channel is muted and its lane keeps all of its audio in view.
std::vector<TrackLength> TrackLengths();

// The span in view for an axis that ends at end: all of it in "fit", else
// the user's span kept inside.
TimeSpan ViewedSpan(double end);
// Before the view is drawn: the span moved on a page when the playhead
// left it, while the view follows it. Only a drawing moves it, so that a
// zoom or scroll starts from the span on the screen.
void PageAfterPlayhead(double end);
// The user zoomed or scrolled to span: "fit" when it holds all of [0, end];
// the view stops following a playhead it no longer shows.
void ViewChangedByUser(TimeSpan span, double end);
// "fit": the whole project in view, following it as it grows.
void FitTimelineView();
bool TimelineViewFits();
// The view after the playhead again, at once (the "follow" button, F).
void FollowPlayheadAgain();
// Whether the view follows the playhead (every playback starts so).
bool TimelineFollows();

// Builds the row below the plot at x, y (w wide): the "follow" button in
// the left margin, the scrollbar under the plot.
void BuildTimeScrollRow(int x, int y, int w, int h, int left, int right);
// Shows the span in view on the scrollbar and the button's state.
void ShowTimeScroll(TimeSpan span, double end);

// The master lane's loudness of the last mix (audio: the lane's mix): its
// short-term loudness as a line, and the loudness target when one is set.
void DrawMixLoudness(const LaneAudio& audio, const TimelineMap& map);
