// The render as the engine's stages: plan the output, open the tracks,
// work out the range, set up the console (channels, submixes, reverbs and
// master), open the output; then the blocks; then the meters' figures and
// the file put in place.
#include "render/render.h"

#include <chrono>
#include <cmath>
#include <cstdio>

#include "console/console.h"
#include "model/model.h"
#include "output/commit.h"
#include "output/output_file.h"
#include "plan/plan.h"
#include "render/block_loop.h"
#include "render/cancel.h"
#include "render/delivery.h"
#include "render/float_cache.h"
#include "render/meters.h"
#include "render/wav_sink.h"
#include "render/workers.h"

namespace sonbus {

namespace {

double SecondsSince(std::chrono::steady_clock::time_point t) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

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

// The stems' files as named and as written (links followed).
struct StemFiles {
  std::vector<std::string> paths, targets;
};

std::string Directory(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string(".") : path.substr(0, slash + 1);
}

// The first pass of a loudness target: the mix (and its stems) rendered as
// it would be written into the cache, metered before dither; the gain to
// apply.
bool MeasurePass(const RenderOptions& options, const RenderPlan& plan, Console& console,
                 FloatCache& cache, DeliveryGain& gain, RenderSummary& summary,
                 std::string& error) {
  const auto t_start = std::chrono::steady_clock::now();
  if (!cache.Open(Directory(plan.target), plan.Total(), plan.out_channels,
                  static_cast<int>(console.StemNames().size()), error))
    return false;
  Meters meters(plan.out_channels, plan.rate, plan.dual_mono);
  Progress progress(options.progress, 2 * plan.Total());
  {
    BlockLoop loop(plan, console, cache, &meters, progress);
    if (!loop.Run(error) || !cache.Finish(error)) return false;
  }
  RenderSummary measured;
  meters.Finish(measured);
  summary.measured_lufs = measured.lufs;
  summary.measured_true_peak_db = measured.true_peak_db;
  gain = PlanGain(plan, measured.lufs, measured.true_peak_db);
  summary.measure_seconds = SecondsSince(t_start);
  return !Cancelled(error);
}

// The second pass: the first pass's blocks into the output stage.
bool Replay(FloatCache& cache, MixSink& sink, Progress& progress, std::string& error) {
  OutputBlock block;
  long long done = 0;
  while (cache.Next(block, error)) {
    if (Cancelled(error) || !sink.WriteBlock(block, error)) return false;
    done += block.n;
    if (!progress.Report(done, error)) return false;
  }
  return error.empty();
}

// The pass that writes: the blocks through the output stage into the
// files, from the console, or from the first pass's cache when there was
// one (the progress then goes on from half way).
bool WritePass(const RenderOptions& options, const RenderPlan& plan, Console& console,
               const StemFiles& stems, FloatCache* cache, const DeliveryGain& gain,
               RenderSummary& summary, std::string& error) {
  DeliverySink sink(plan, gain);
  if (!sink.Open(stems.paths, stems.targets, error)) return false;
  summary.path = plan.path;
  summary.channels = plan.out_channels;
  summary.dual_mono = plan.dual_mono;
  summary.bits = plan.bits;
  summary.rf64 = plan.container == SF_FORMAT_RF64;
  summary.start_seconds = static_cast<double>(plan.start - plan.head) / plan.fs;
  if (cache) {
    Progress progress(options.progress, 2 * plan.Total(), plan.Total());
    if (!Replay(*cache, sink, progress, error)) return false;
  } else {
    Meters meters(plan.out_channels, plan.rate, plan.dual_mono);
    Progress progress(options.progress, plan.Total());
    {
      BlockLoop loop(plan, console, sink, &meters, progress);
      if (!loop.Run(error)) return false;
    }
    meters.Finish(summary);
  }
  console.Report(summary);
  if (Cancelled(error) || !sink.Finish(error)) return false;
  sink.Report(summary);
  return true;
}

}  // namespace

std::string LoudnessMode(const RenderSummary& s) {
  if (s.channels != 1) return "";
  return s.dual_mono ? "measured as dual mono" : "measured as mono";
}

bool RenderMix(const RenderOptions& options, RenderSummary& summary, std::string& error) {
  const auto t_start = std::chrono::steady_clock::now();
  CancelScope cancel_scope;
  ResetOutputState();
  summary = RenderSummary();
  DisableDenormals();

  RenderPlan plan;
  Console console;
  StemFiles stems;
  if (!Prepare(options, plan, console, summary, error) ||
      !ChooseStemFiles(plan, console.StemNames(), stems.paths, stems.targets, error))
    return false;
  // a render killed while it placed its files left the set half placed:
  // the earlier files go back before this render writes new ones
  FinishInterruptedPlacements(FolderOfPath(plan.target), summary.warnings);
  // a loudness target takes two passes: one renders and measures, one
  // writes what the first kept
  FloatCache cache;
  DeliveryGain gain;
  if (plan.loudness && !MeasurePass(options, plan, console, cache, gain, summary, error))
    return false;
  if (!WritePass(options, plan, console, stems, plan.loudness ? &cache : nullptr, gain, summary,
                 error))
    return false;
  summary.wall_seconds = SecondsSince(t_start);
  return true;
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
                s.channels == 1 ? "mono" : "stereo",
                s.flac   ? ", FLAC"
                : s.rf64 ? ", RF64"
                         : "");
  char tail[160];
  std::snprintf(tail, sizeof tail, "%lld clipped samples, ", s.clipped);
  // -inf LUFS means silence; a mix shorter than one gating block has no
  // figure at all
  const bool too_short = s.rate > 0 && seconds < MIN_LOUDNESS_SECONDS;
  const std::string loudness = too_short            ? std::string("loudness too short to measure")
                               : std::isnan(s.lufs) ? std::string("n/a LUFS")
                                                    : db(s.lufs, "LUFS");
  const std::string mode = LoudnessMode(s);
  const bool figure = !too_short && !std::isnan(s.lufs);
  const std::string measured = figure && !mode.empty() ? loudness + " " + mode : loudness;
  std::string line = "Mixed " + s.path + ": " + ClockText(seconds) + head + ", peak " +
                     db(s.peak_db, "dBFS") + ", " + measured + ", true peak " +
                     db(s.true_peak_db, "dBTP") + ", " + tail;
  if (s.nonfinite > 0) line += std::to_string(s.nonfinite) + " damaged samples replaced by 0, ";
  std::snprintf(tail, sizeof tail, "%.1fx real time", speed);
  return line + tail;
}

}  // namespace sonbus

namespace sonbus {

namespace {

std::string Figure(const char* fmt, double v, const char* none = "-inf") {
  char b[64];
  if (std::isfinite(v))
    std::snprintf(b, sizeof b, fmt, v);
  else
    std::snprintf(b, sizeof b, "%s", std::isnan(v) ? "n/a" : none);
  return b;
}

// What the first pass found and what was done with it.
std::string MethodText(const RenderSummary& s) {
  std::string t = "measured " + Figure("%.1f LUFS", s.measured_lufs) + ", true peak " +
                  Figure("%.1f dBTP", s.measured_true_peak_db) + "; ";
  if (std::isnan(s.measured_lufs))
    t += "too short to measure (under 0.4 s there is no gated block): no gain";
  else if (!std::isfinite(s.measured_lufs))
    t += "silent: no gain";
  else
    t += "gain " + Figure("%+.1f dB", s.gain_db);
  if (!s.limited) return t + ", no limiting";
  return t + ", which would put the true peak at " + Figure("%+.1f dBTP", s.predicted_db) +
         ": the true-peak limiter held the ceiling, reducing the mix by up to " +
         Figure("%.1f dB", s.limit_db) + " during " + Figure("%.1f s", s.limited_seconds) +
         (s.stems.empty() ? "" : " (the stems are not limited)");
}

}  // namespace

bool TargetMissed(const RenderSummary& s) {
  return s.target && !(std::fabs(s.lufs - s.target_lufs) <= 0.1);
}

std::vector<std::string> DeliveryLines(const RenderSummary& s) {
  std::vector<std::string> lines;
  for (const StemSummary& stem : s.stems)
    lines.push_back(
        "Stem " + stem.path + ": peak " + Figure("%.1f dBFS", stem.peak_db) + ", " +
        Figure("%.1f LUFS", stem.lufs) + ", true peak " + Figure("%.1f dBTP", stem.true_peak_db) +
        (stem.clipped > 0
             ? ", " + std::to_string(stem.clipped) + " clipped samples (stems are not limited)"
             : std::string()));
  if (!s.target) return lines;
  std::string line = "Delivery: target " + Figure("%.1f LUFS", s.target_lufs) + ", ceiling " +
                     Figure("%.1f dBTP", s.ceiling_db) +
                     (LoudnessMode(s).empty() ? "" : ", loudness " + LoudnessMode(s)) + "; " +
                     MethodText(s) + "; written " + Figure("%.1f LUFS", s.lufs) + ", true peak " +
                     Figure("%.1f dBTP", s.true_peak_db);
  if (TargetMissed(s))
    line += "; MISSED the target by " +
            (std::isfinite(s.lufs) ? Figure("%.1f LU", std::fabs(s.lufs - s.target_lufs))
                                   : std::string("an unknown amount")) +
            (s.limited ? ", because the limiter had to reduce the peaks"
                       : ", because the mix has no measurable loudness");
  lines.push_back(line);
  return lines;
}

}  // namespace sonbus
