// How far the Timeline's axis reaches and which part of it is in view.
#include "timeline/timeline_view.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "model/mix_rules.h"
#include "model/model.h"

double ProjectAxisEnd(double automation_end, const std::vector<TrackLength>& tracks) {
  // The longest track by its clock time; its own rate keeps its frames
  // exact for the range rule.
  const TrackLength* longest = nullptr;
  for (const TrackLength& t : tracks) {
    if (t.frames <= 0 || t.rate <= 0) continue;
    if (!longest || static_cast<double>(t.frames) / t.rate >
                        static_cast<double>(longest->frames) / longest->rate)
      longest = &t;
  }
  double end = std::isfinite(automation_end) ? automation_end : 0;
  if (!longest) return end;
  const double fs = longest->rate;
  MixRange range;
  std::string error;
  const bool rendered = ComputeMixRange(longest->frames, fs, range, error);
  // A range the settings leave empty still has its tail setting.
  const double tail = SecondsToFrames(HeadTailArray[1], fs) / fs;
  end = std::max(end, longest->frames / fs + tail);
  if (rendered) end = std::max(end, (range.end + range.tail) / fs);
  return std::min(end, 1e7);  // as far as the axis takes times
}

bool PlayheadInSpan(TimeSpan span, double playhead) {
  return std::isfinite(playhead) && playhead >= span.t0 && playhead < span.t1;
}

TimeSpan FollowPlayhead(TimeSpan span, double playhead, double end) {
  if (!std::isfinite(playhead) || PlayheadInSpan(span, playhead)) return span;
  const double width = span.t1 - span.t0;
  if (!(width > 0) || !std::isfinite(width)) return span;
  return ScrollSpan(span, playhead - span.t0, end);
}

ScrollSteps TimeScrollSteps(TimeSpan span, double end) {
  if (!(end > 0) || !std::isfinite(end)) return {0, SCROLL_STEPS, SCROLL_STEPS};
  auto step = [&](double t) {
    const double s = std::round(std::clamp(t / end, 0.0, 1.0) * SCROLL_STEPS);
    return static_cast<int>(std::isfinite(s) ? s : 0);
  };
  const int pos = step(span.t0);
  // never narrower than one step, so that the slider can be taken
  const int size = std::max(1, std::min(step(span.t1) - pos, SCROLL_STEPS - pos));
  return {pos, size, SCROLL_STEPS};
}

TimeSpan SpanAtScrollStep(int pos, TimeSpan span, double end) {
  if (!(end > 0) || !std::isfinite(end)) return span;
  const double t0 = static_cast<double>(std::clamp(pos, 0, SCROLL_STEPS)) / SCROLL_STEPS * end;
  return ScrollSpan(span, t0 - span.t0, end);
}
