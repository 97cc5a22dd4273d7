// The render as the engine's stages: plan the output, open the tracks,
// work out the range, set up the console (channels, submixes, reverbs and
// master), open the output; then the blocks; then the meters' figures and
// the file put in place.
#include "render.h"

#include <chrono>
#include <cmath>
#include <cstdio>

#include "block_loop.h"
#include "cancel.h"
#include "console.h"
#include "meters.h"
#include "output_file.h"
#include "plan.h"
#include "wav_sink.h"
#include "workers.h"

namespace sonbus {

namespace {

// Everything up to the first sample: false with the reason when the render
// cannot be made. Nothing is written yet.
bool Prepare(const RenderOptions& options, RenderPlan& plan, Console& console,
             RenderSummary& summary, std::string& error) {
  Tracks tracks;
  if (Cancelled(error) || !PlanOutput(options, plan, error) ||
      !OpenTracks(plan, tracks, summary, error) || !ComputeRange(tracks, options, plan, error))
    return false;
  return console.Setup(std::move(tracks), plan, error) && !Cancelled(error);
}

}  // namespace

bool RenderMix(const RenderOptions& options, RenderSummary& summary, std::string& error) {
  const auto t_start = std::chrono::steady_clock::now();
  CancelScope cancel_scope;
  ResetOutputState();
  summary = RenderSummary();
  DisableDenormals();

  RenderPlan plan;
  Console console;
  if (!Prepare(options, plan, console, summary, error)) return false;
  WavFileSink sink(plan);
  if (!sink.Open(error)) return false;
  summary.path = plan.path;
  summary.channels = plan.out_channels;
  summary.bits = plan.bits;
  summary.rf64 = plan.container == SF_FORMAT_RF64;
  summary.start_seconds = static_cast<double>(plan.start - plan.head) / plan.fs;

  Meters meters(plan.out_channels, plan.rate);
  Progress progress(options.progress, plan.Total());
  {
    BlockLoop loop(plan, console, sink, meters, progress);
    if (!loop.Run(error)) return false;
  }
  meters.Finish(summary);
  summary.frames = sink.Frames();
  summary.clipped = sink.Clipped();
  console.Report(summary);
  if (Cancelled(error) || !sink.Finish(error)) return false;
  summary.wall_seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - t_start).count();
  return true;
}

std::string ClockText(double seconds) {
  const long long ms = std::isfinite(seconds) && seconds > 0 ? std::llround(seconds * 1000) : 0;
  char b[48];
  std::snprintf(b, sizeof b, "%lld:%02lld.%03lld", ms / 60000, ms / 1000 % 60, ms % 1000);
  return b;
}

std::string SummaryLine(const RenderSummary& s) {
  const double seconds = s.rate > 0 ? static_cast<double>(s.frames) / s.rate : 0;
  const double speed = s.wall_seconds > 0 ? seconds / s.wall_seconds : 0;
  auto db = [](double v, const char* unit) {
    char b[48];
    if (std::isfinite(v))
      std::snprintf(b, sizeof b, "%.1f %s", v, unit);
    else
      std::snprintf(b, sizeof b, "-inf %s", unit);
    return std::string(b);
  };
  char head[96];
  std::snprintf(head, sizeof head, " (%d Hz, %d-bit %s%s)", s.rate, s.bits,
                s.channels == 1 ? "mono" : "stereo", s.rf64 ? ", RF64" : "");
  char tail[160];
  std::snprintf(tail, sizeof tail, "%lld clipped samples, ", s.clipped);
  // -inf LUFS means silence; a mix shorter than one gating block has no
  // figure at all
  const bool too_short = s.rate > 0 && seconds < MIN_LOUDNESS_SECONDS;
  const std::string loudness = too_short            ? std::string("loudness too short to measure")
                               : std::isnan(s.lufs) ? std::string("n/a LUFS")
                                                    : db(s.lufs, "LUFS");
  std::string line = "Mixed " + s.path + ": " + ClockText(seconds) + head + ", peak " +
                     db(s.peak_db, "dBFS") + ", " + loudness + ", true peak " +
                     db(s.true_peak_db, "dBTP") + ", " + tail;
  if (s.nonfinite > 0) line += std::to_string(s.nonfinite) + " damaged samples replaced by 0, ";
  std::snprintf(tail, sizeof tail, "%.1fx real time", speed);
  return line + tail;
}

}  // namespace sonbus
