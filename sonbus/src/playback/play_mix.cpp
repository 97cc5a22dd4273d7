#include "playback/play_mix.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "console/console.h"
#include "dsp/dsp.h"
#include "model/model.h"
#include "plan/plan.h"
#include "playback/playback.h"
#include "render/block_loop.h"
#include "render/cancel.h"
#include "render/meters.h"
#include "render/wav_sink.h"

namespace sonbus {

namespace {

// The device as the output stage's sink: the samples quantised (and
// dithered) as for the file, then played.
class PlaybackSink : public MixSink {
 public:
  PlaybackSink(const RenderPlan& plan, Player& player)
      : channels_(plan.out_channels), quantizer_(plan.bits, plan.dither), player_(player) {}
  bool Write(const float* frames, int n, std::string& error) override {
    const std::size_t count = static_cast<std::size_t>(n) * channels_;
    if (ints_.size() < count) ints_.resize(count);
    quantizer_.Run(frames, ints_.data(), static_cast<int>(count));
    return player_.Write(ints_.data(), n, error);
  }
  bool Finish(std::string& error) override { return player_.Finish(error); }

 private:
  int channels_;
  Quantizer quantizer_;
  Player& player_;
  std::vector<int> ints_;
};

// Moves the range's start to the requested clock time; playback has no
// head of silence.
bool StartAt(double from, RenderPlan& plan, std::string& error) {
  plan.head = 0;
  if (from < 0) return true;
  const long long frame = std::llround(std::min(from * plan.fs, 1e15));
  if (frame >= plan.end + plan.tail) {
    char b[200];
    std::snprintf(b, sizeof b, "nothing to play from %.3f s: the range ends at %.3f s", from,
                  static_cast<double>(plan.end + plan.tail) / plan.fs);
    error = b;
    return false;
  }
  if (frame > plan.end) {
    // inside the tail: the tracks have ended, the tail still rings on
    plan.tail -= frame - plan.end;
    plan.end = frame;
  }
  plan.start = std::max(plan.start, frame);
  return true;
}

bool Prepare(const RenderOptions& options, const PlayRequest& request, RenderPlan& plan,
             Console& console, RenderSummary& summary, std::string& error) {
  if (!PlanProcessing(options, plan, error)) return false;
  Tracks tracks;
  if (Cancelled(error) || !OpenTracks(plan, tracks, summary, error) ||
      !ComputeRange(tracks, options, plan, error) || !StartAt(request.from, plan, error))
    return false;
  return console.Setup(std::move(tracks), plan, error) && !Cancelled(error);
}

}  // namespace

bool PlayMix(const RenderOptions& options, const PlayRequest& request, PlaySummary& summary,
             std::string& error) {
  CancelScope cancel_scope;
  summary = PlaySummary();
  DisableDenormals();
  RenderPlan plan;
  Console console;
  RenderSummary render;
  if (!Prepare(options, request, plan, console, render, error)) {
    summary.stopped = PlaybackStopRequested();
    return summary.stopped;
  }
  summary.warnings = render.warnings;
  summary.rate = plan.rate;
  summary.channels = plan.out_channels;
  summary.bits = plan.bits;
  summary.started_at = summary.ended_at = static_cast<double>(plan.start) / plan.fs;

  Player player;
  if (!player.Open(request.device, plan.out_channels, plan.rate, plan.bits, summary.started_at,
                   request.positions, error))
    return false;
  summary.device_format = player.FormatName();
  PlaybackSink sink(plan, player);
  Meters meters(plan.out_channels, plan.rate, plan.dual_mono);
  Progress progress(nullptr, plan.Total());
  bool ok;
  {
    BlockLoop loop(plan, console, sink, &meters, progress);
    ok = loop.Run(error) && sink.Finish(error);
  }
  summary.ended_at = player.Position();
  summary.underruns = player.Underruns();
  summary.stopped = PlaybackStopRequested();
  if (summary.stopped) {
    player.Stop();
    error.clear();
    return true;
  }
  return ok;
}

}  // namespace sonbus
