#include "playback/play_mix.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "console/console.h"
#include "dsp/dsp.h"
#include "model/model.h"
#include "plan/plan.h"
#include "playback/level_report.h"
#include "playback/playback.h"
#include "render/block_loop.h"
#include "render/cancel.h"
#include "render/wav_sink.h"

namespace sonbus {

namespace {

// The device as the output stage's sink: the samples quantised (and
// dithered) as for the file, then played. The frames before the first one
// to be heard are the render's run-up: computed like every other, so that
// each effect's memory is what it is in the file, then dropped unplayed.
class PlaybackSink : public MixSink {
 public:
  // first: the clock frame of the first frame played; run_up: how many
  // frames come before it.
  // file_head: the frames of silence the file holds before the range's
  // start, which a noise-shaped quantiser has run over by then.
  PlaybackSink(const RenderPlan& plan, Player& player, long long first, long long run_up,
               long long file_head)
      : channels_(plan.out_channels),
        shaped_(plan.shaped_dither),
        quantizer_(plan.bits, plan.dither, plan.out_channels, Quantizer::DITHER_SEED,
                   plan.shaped_dither),
        player_(player),
        frame_(plan.start - file_head),
        run_up_(run_up) {
    if (shaped_) RunShapingOver(nullptr, file_head);
    frame_ = first - run_up;
  }
  bool Write(const float* frames, int n, std::string& error) override {
    const int skip = static_cast<int>(std::min<long long>(run_up_, n));
    run_up_ -= skip;
    // the shaping filter's state is the file's at the first frame heard
    if (shaped_)
      RunShapingOver(frames, skip);
    else
      frame_ += skip;
    frames += static_cast<std::size_t>(skip) * channels_;
    n -= skip;
    if (n == 0) return true;
    const std::size_t count = static_cast<std::size_t>(n) * channels_;
    if (ints_.size() < count) ints_.resize(count);
    quantizer_.Run(frames, ints_.data(), n, frame_);
    frame_ += n;
    return player_.Write(ints_.data(), n, error);
  }
  bool Finish(std::string& error) override { return player_.Finish(error); }

 private:
  // Quantises n frames (silence when null) that are not heard, for the
  // state they leave.
  void RunShapingOver(const float* frames, long long n) {
    std::vector<float> silence;
    for (long long done = 0; done < n;) {
      const int m = static_cast<int>(std::min<long long>(n - done, 4096));
      const std::size_t count = static_cast<std::size_t>(m) * channels_;
      if (ints_.size() < count) ints_.resize(count);
      if (!frames) silence.assign(count, 0.0f);
      quantizer_.Run(frames ? frames + done * channels_ : silence.data(), ints_.data(), m, frame_);
      frame_ += m;
      done += m;
    }
  }
  int channels_;
  bool shaped_;
  Quantizer quantizer_;
  Player& player_;
  std::vector<int> ints_;
  long long frame_, run_up_;
};

// The clock frame to play from: the requested time, or the range's start
// when it asks for none or an earlier one; false when it lies past the end
// of the tail. The render still starts at the range's start (playback has
// no head of silence).
bool StartAt(double from, RenderPlan& plan, long long& first, std::string& error) {
  plan.head = 0;
  first = plan.start;
  if (from < 0) return true;
  const long long frame = std::llround(std::min(from * plan.fs, 1e15));
  if (frame >= plan.end + plan.tail) {
    // a time of a million seconds or more in six digits ("1e+30 s")
    char asked[32], ends[64];
    std::snprintf(asked, sizeof asked, from < 1e6 ? "%.3f" : "%.6g", from);
    std::snprintf(ends, sizeof ends, "%.3f", static_cast<double>(plan.end + plan.tail) / plan.fs);
    error = std::string("nothing to play from ") + asked + " s: the range ends at " + ends + " s";
    return false;
  }
  first = std::max(plan.start, frame);
  return true;
}

// file_head: the head of silence that a render to a file would write.
bool Prepare(const RenderOptions& options, const PlayRequest& request, RenderPlan& plan,
             Console& console, long long& first, long long& file_head, RenderSummary& summary,
             std::string& error) {
  if (!PlanProcessing(options, plan, error)) return false;
  Tracks tracks;
  if (Cancelled(error) || !OpenTracks(plan, tracks, summary, error) ||
      !ComputeRange(tracks, options, plan, error))
    return false;
  file_head = plan.head;
  if (!StartAt(request.from, plan, first, error)) return false;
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
  long long first = 0, file_head = 0;
  if (!Prepare(options, request, plan, console, first, file_head, render, error)) {
    summary.stopped = PlaybackStopRequested();
    return summary.stopped;
  }
  summary.warnings = render.warnings;
  summary.rate = plan.rate;
  summary.channels = plan.out_channels;
  summary.bits = plan.bits;
  summary.started_at = summary.ended_at = static_cast<double>(first) / plan.fs;

  Player player;
  if (!player.Open(request.device, plan.out_channels, plan.rate, plan.bits, summary.started_at,
                   request.positions, error))
    return false;
  summary.device_format = player.FormatName();
  // the whole range is rendered, the run-up as fast as it goes (nothing
  // waits for the device before the first frame heard)
  PlaybackSink sink(plan, player, first, first - plan.start, file_head);
  Progress progress(nullptr, plan.Total());
  std::unique_ptr<LevelReport> levels;
  if (request.facts && request.facts->On()) {
    levels = std::make_unique<LevelReport>(*request.facts, plan.rate, plan.out_channels, first,
                                           summary.started_at);
    console.SetLevelTap(levels.get());
    player.SetHeardHook([&levels](long long heard) {
      if (!levels->Heard(heard)) RequestPlaybackStop();
    });
  }
  bool ok;
  {
    BlockLoop loop(plan, console, sink, nullptr, progress);
    ok = loop.Run(error) && sink.Finish(error);
  }
  if (ok && levels) levels->Heard(plan.end + plan.tail - first, true);
  summary.ended_at = player.Position();
  summary.underruns = player.Underruns();
  summary.stopped = PlaybackStopRequested();
  if (!player.OutputError().empty()) {
    player.Stop();
    summary.stopped = false;
    error = player.OutputError();
    return false;
  }
  if (summary.stopped) {
    player.Stop();
    error.clear();
    return true;
  }
  return ok;
}

}  // namespace sonbus
