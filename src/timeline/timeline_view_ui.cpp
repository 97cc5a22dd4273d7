// The Timeline's view of the time axis: the span in view, the paging after
// the playhead, the horizontal scrollbar and its "follow" button, and the
// tracks' lengths that the axis reaches to (from their overviews, so
// that the window never waits for a file).
#include "timeline/timeline_view_ui.h"

#include <FL/Fl.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Group.H>
#include <FL/Fl_Scrollbar.H>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <string>
#include <utility>

#include "model/model.h"
#include "overview/overview.h"
#include "timeline/timeline_ui.h"
#include "widgets/widgets_ui.h"

Fl_Scrollbar* TimelineTimeScroll = nullptr;
Fl_Button* TimelineFollow = nullptr;

namespace {

// All of the project ("fit", which follows the project as it grows), or a
// span the user zoomed to; and whether the view follows the playhead.
bool g_fit = true;
TimeSpan g_span = {0, 1};
bool g_follow = true;
double g_scroll_end = 1;  // the axis end the scrollbar shows

void Redraw() {
  if (TimelineWindow) TimelineWindow->redraw();
}

// The lengths of the tracks, looked at again when the tracks change,
// when an overview becomes ready, and twice a second (a file replaced).
struct LengthCache {
  std::string paths;
  long generation = -1;
  std::chrono::steady_clock::time_point when;
  std::vector<TrackLength> lengths;
};
LengthCache g_lengths;

// While an overview the axis waits for is read, the window looks again a
// few times a second.
void PollLengths(void*) {
  if (!TimelineWindow || !TimelineWindow->shown()) return;
  overview::Store& store = TimelineOverviews();
  if (store.Generation() != g_lengths.generation) Redraw();
  if (store.Busy()) Fl::repeat_timeout(0.2, PollLengths);
}

}  // namespace

overview::Store& TimelineOverviews() {
  static overview::Store store(overview::CacheFolder());
  return store;
}

std::vector<TrackLength> TrackLengths() {
  std::vector<std::string> paths;
  std::string key;
  for (int c = 1; c <= NUM_CHANNELS; ++c) {
    std::string path = TrackFilePath(c);
    if (path.empty()) continue;
    key += path + '\n';
    paths.push_back(std::move(path));
  }
  overview::Store& store = TimelineOverviews();
  const auto now = std::chrono::steady_clock::now();
  if (key == g_lengths.paths && store.Generation() == g_lengths.generation &&
      now - g_lengths.when < std::chrono::milliseconds(500))
    return g_lengths.lengths;
  g_lengths.paths = key;
  g_lengths.generation = store.Generation();
  g_lengths.when = now;
  g_lengths.lengths.clear();
  bool reading = false;
  for (const std::string& path : paths) {
    const overview::Store::Entry e = store.Get(path);
    if (e.state == overview::Store::State::Reading) reading = true;
    if (e.state == overview::Store::State::Ready)
      g_lengths.lengths.push_back({e.overview->frames, e.overview->rate});
  }
  if (reading && !Fl::has_timeout(PollLengths)) Fl::add_timeout(0.2, PollLengths);
  return g_lengths.lengths;
}

TimeSpan ViewedSpan(double end) {
  if (g_fit) return {0, end};
  g_span = ScrollSpan(g_span, 0, end);  // kept inside a project that shrank
  return g_span;
}

void PageAfterPlayhead(double end) {
  if (g_fit || !g_follow) return;
  g_span = FollowPlayhead(ScrollSpan(g_span, 0, end), Playhead(), end);
}

void ViewChangedByUser(TimeSpan span, double end) {
  g_span = span;
  g_fit = span.t0 <= 0 && span.t1 >= end;
  // Scrolled or zoomed away from the playhead: it is left where it is
  // until the user asks for it again.
  if (!g_fit && std::isfinite(Playhead()) && !PlayheadInSpan(span, Playhead())) g_follow = false;
  Redraw();
}

void FitTimelineView() {
  g_fit = true;
  Redraw();
}

bool TimelineViewFits() { return g_fit; }

void FollowPlayheadAgain() {
  g_follow = true;
  Redraw();
}

bool TimelineFollows() { return g_follow; }

void BuildTimeScrollRow(int x, int y, int w, int h, int left, int right) {
  auto* row = new Fl_Group(x, y, w, h);
  TimelineFollow = new Fl_Button(x + 2, y, left - 4, h, "follow");
  TimelineFollow->labelsize(11);
  TimelineFollow->tooltip("Shows the playhead again and follows it page by page (F)");
  TimelineFollow->callback([](Fl_Widget*, void*) { FollowPlayheadAgain(); });
  TimelineFollow->clear_visible_focus();
  TimelineFollow->deactivate();
  TimelineTimeScroll = new Fl_Scrollbar(x + left, y, w - left - right, h);
  TimelineTimeScroll->type(FL_HORIZONTAL);
  TimelineTimeScroll->tooltip("Where the view is in the project");
  TimelineTimeScroll->clear_visible_focus();
  TimelineTimeScroll->callback([](Fl_Widget* wgt, void*) {
    const int pos = static_cast<Fl_Scrollbar*>(wgt)->value();
    const TimeSpan span = ViewedSpan(g_scroll_end);
    if (g_fit) return;  // all of it is in view
    ViewChangedByUser(SpanAtScrollStep(pos, span, g_scroll_end), g_scroll_end);
  });
  row->resizable(TimelineTimeScroll);
  row->end();
}

void ShowTimeScroll(TimeSpan span, double end) {
  g_scroll_end = end;
  if (TimelineTimeScroll) {
    const ScrollSteps s = TimeScrollSteps(span, end);
    TimelineTimeScroll->linesize(std::max(1, s.size / 10));
    TimelineTimeScroll->value(s.pos, s.size, 0, s.total);
  }
  if (TimelineFollow) {
    const bool offer = std::isfinite(Playhead()) && !g_follow;
    if (offer && !TimelineFollow->active()) TimelineFollow->activate();
    if (!offer && TimelineFollow->active()) TimelineFollow->deactivate();
  }
}
