// The render as the engine's stages: plan the output, open the tracks,
// work out the range, set up the console (channels, submixes, reverbs and
// master), open the output; then the blocks; then the meters' figures and
// the file put in place.
#include "render/render.h"

#include <chrono>
#include <memory>

#include "console/console.h"
#include "console/stems.h"
#include "model/model.h"
#include "output/commit.h"
#include "output/output_file.h"
#include "plan/plan.h"
#include "render/block_loop.h"
#include "render/cancel.h"
#include "render/delivery.h"
#include "render/float_cache.h"
#include "render/loudness_profile.h"
#include "render/meters.h"
#include "render/mix_levels.h"
#include "render/second_pass.h"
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
  std::string cue_path, cue_target;  // the CUE sheet, when one is written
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
  summary.measured = measured.loudness;
  gain = PlanGain(plan, measured.lufs, measured.true_peak_db);
  summary.measure_seconds = SecondsSince(t_start);
  return !Cancelled(error);
}

// The pass that writes: the blocks through the output stage into the
// files, from the console, or from the first pass's cache when there was
// one (the progress then goes on from half way).
bool WritePass(const RenderOptions& options, const RenderPlan& plan, Console& console,
               FloatCache* cache, DeliverySink& sink, RenderSummary& summary, std::string& error) {
  summary.path = plan.path;
  summary.channels = plan.out_channels;
  summary.dual_mono = plan.dual_mono;
  summary.bits = plan.bits;
  summary.float_samples = plan.float_out;
  summary.rf64 = plan.container == SF_FORMAT_RF64;
  summary.start_seconds = static_cast<double>(plan.start - plan.head) / plan.fs;
  if (cache) {
    Progress progress(options.progress, 2 * plan.Total(), plan.Total());
    SecondPass pass(plan, *cache, sink, progress);
    if (!pass.Run(error)) return false;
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
  if (Cancelled(error) || !sink.Seal(error, cache ? nullptr : &summary)) return false;
  sink.Report(summary);
  return true;
}

// A mix name that is no safe file name (a directory separator, a leading
// dot) is written under a name made safe: the user is told which.
void WarnOfSafeName(const RenderOptions& options, const RenderPlan& plan, RenderSummary& summary) {
  if (!options.output.empty() || MixName[0] == '\0' || SafeFileName(MixName) == MixName) return;
  const std::size_t slash = plan.path.rfind('/');
  summary.warnings.push_back("the mix name \"" + std::string(MixName) +
                             "\" is not a safe file name: the mix is written as \"" +
                             plan.path.substr(slash == std::string::npos ? 0 : slash + 1) + "\"");
}

// Noise-shaped dither asked for a mix that is not 16-bit: said, not done
// unsaid.
void WarnOfUnshapedDither(const RenderPlan& plan, RenderSummary& summary) {
  if (DitherShape != DITHER_SHAPED || plan.shaped_dither) return;
  summary.warnings.push_back(
      plan.float_out
          ? "noise-shaped dither is for 16-bit output: this mix has float samples and no "
            "dither"
          : "noise-shaped dither is for 16-bit output: this " + std::to_string(plan.bits) +
                "-bit mix is dithered flat");
}

// The sink of an analysis: meters every stem (the block loop meters the
// mix) and keeps no sample.
class MeterSink : public MixSink {
 public:
  MeterSink(const RenderPlan& plan, int stems) : channels_(plan.out_channels) {
    for (int i = 0; i < stems; ++i)
      meters_.push_back(std::make_unique<Meters>(plan.out_channels, plan.rate, plan.dual_mono));
  }
  bool Write(const float* frames, int n, std::string&) override {
    silence_.assign(static_cast<std::size_t>(n) * channels_, 0.0f);
    for (auto& m : meters_) m->Add(silence_.data(), n);
    frames_ += n;
    (void)frames;
    return true;
  }
  bool WriteBlock(const OutputBlock& out, std::string&) override {
    for (std::size_t i = 0; i < meters_.size(); ++i) meters_[i]->Add(out.stems[i].data(), out.n);
    frames_ += out.n;
    return true;
  }
  bool Finish(std::string&) override { return true; }
  long long Frames() const { return frames_; }
  void Report(const std::vector<std::string>& paths, RenderSummary& s) {
    for (std::size_t i = 0; i < meters_.size(); ++i) {
      RenderSummary figures;
      meters_[i]->Finish(figures);
      s.stems.push_back(
          {paths[i], figures.peak_db, figures.lufs, figures.true_peak_db, 0, figures.loudness});
    }
  }

 private:
  int channels_;
  std::vector<std::unique_ptr<Meters>> meters_;
  std::vector<float> silence_;
  long long frames_ = 0;
};

// What the delivery of a mix measured at `measured` would do: the summary's
// delivery figures, as a render's first pass fills them.
void AnalyzeDelivery(const RenderPlan& plan, const RenderSummary& measured, RenderSummary& s) {
  if (!plan.Delivers()) return;
  const DeliveryGain gain = PlanGain(plan, measured.lufs, measured.true_peak_db);
  s.target = plan.loudness;
  s.hold_ceiling = plan.hold_ceiling;
  s.target_lufs = plan.target_lufs;
  s.ceiling_db = plan.ceiling_db;
  s.measured_lufs = measured.lufs;
  s.measured_true_peak_db = measured.true_peak_db;
  s.measured = measured.loudness;
  s.gain_db = gain.gain_db;
  s.predicted_db = gain.predicted_db;
  s.limited = gain.limit;
  s.gain_only = plan.gain_only;
  s.gain_lowered = gain.lowered;
  s.wanted_gain_db = gain.wanted_db;
}

// Times an MP3 or Opus mix is encoded at most: each time its decoded true
// peak breaks the ceiling, it is encoded again that much lower (and a
// little more, for what the encoder does anew).
constexpr int MAX_ENCODES = 4;
constexpr double ENCODE_MARGIN_DB = 0.1;

// The pass that writes, into a sink of its own (in `sink`); for an MP3 or
// Opus mix whose ceiling is held, again from the first pass's data, lower,
// until the decoded file keeps under the ceiling.
bool EncodeUnderTheCeiling(const RenderOptions& options, const RenderPlan& plan, Console& console,
                           FloatCache& cache, const StemFiles& stems, DeliveryGain& gain,
                           std::unique_ptr<DeliverySink>& sink, RenderSummary& summary,
                           std::string& error) {
  const RenderSummary before = summary;
  for (int encodes = 1;; ++encodes) {
    sink = std::make_unique<DeliverySink>(plan, gain);
    if (!sink->Open(stems.paths, stems.targets, error) ||
        (plan.cue_sheet && !sink->OpenCueSheet(stems.cue_path, stems.cue_target, error)) ||
        !WritePass(options, plan, console, plan.Delivers() ? &cache : nullptr, *sink, summary,
                   error))
      return false;
    summary.encodes = encodes;
    const double over = sink->OverCeiling();
    if (over <= 0) return true;
    sink->Abandon();
    if (encodes == MAX_ENCODES) {
      char b[200];
      std::snprintf(b, sizeof b,
                    "the decoded mix's true peak stays %.2f dB above the ceiling of %.1f dBTP "
                    "after %d encodings; nothing is written",
                    over, plan.ceiling_db, encodes);
      error = b;
      return false;
    }
    gain.trim_db -= over + ENCODE_MARGIN_DB;
    summary = before;
    if (!cache.Rewind(error)) return false;
  }
}

}  // namespace

bool AnalyzeMix(const RenderOptions& options, RenderSummary& summary, std::string& error) {
  const auto t_start = std::chrono::steady_clock::now();
  CancelScope cancel_scope;
  ResetOutputState();
  summary = RenderSummary();
  DisableDenormals();
  RenderOptions asked = options;
  asked.analyze = true;
  RenderPlan plan;
  Console console;
  if (!Prepare(asked, plan, console, summary, error)) return false;
  std::vector<std::string> stem_paths;
  for (const std::string& name : console.StemNames())
    stem_paths.push_back(StemPath(plan.path, name));
  MeterSink sink(plan, static_cast<int>(stem_paths.size()));
  Meters meters(plan.out_channels, plan.rate, plan.dual_mono);
  {
    Progress progress(options.progress, plan.Total());
    BlockLoop loop(plan, console, sink, &meters, progress);
    if (!loop.Run(error)) return false;
  }
  summary.path = plan.path;
  summary.channels = plan.out_channels;
  summary.dual_mono = plan.dual_mono;
  summary.bits = plan.bits;
  summary.flac = plan.flac;
  summary.format = plan.format;
  summary.vbr = plan.vbr;
  summary.start_seconds = static_cast<double>(plan.start - plan.head) / plan.fs;
  summary.frames = sink.Frames();
  meters.Finish(summary);
  console.Report(summary);
  sink.Report(stem_paths, summary);
  AnalyzeDelivery(plan, summary, summary);
  summary.wall_seconds = SecondsSince(t_start);
  return !Cancelled(error);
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
      !ChooseStemFiles(plan, console.StemNames(), stems.paths, stems.targets, error) ||
      (plan.cue_sheet &&
       !ChooseCueFile(plan, stems.targets, stems.cue_path, stems.cue_target, error)))
    return false;
  WarnOfSafeName(options, plan, summary);
  WarnOfUnshapedDither(plan, summary);
  MixLevels levels;
  if (options.levels) console.SetLevelTap(&levels);
  // a render killed while it placed its files left the set half placed:
  // the earlier files go back before this render writes new ones
  FinishInterruptedPlacements(FolderOfPath(plan.target), summary.warnings);
  // a loudness target takes two passes: one renders and measures, one
  // writes what the first kept
  FloatCache cache;
  DeliveryGain gain;
  if (plan.Delivers() && !MeasurePass(options, plan, console, cache, gain, summary, error))
    return false;
  std::unique_ptr<DeliverySink> sink;
  if (!EncodeUnderTheCeiling(options, plan, console, cache, stems, gain, sink, summary, error))
    return false;
  summary.wall_seconds = SecondsSince(t_start);
  if (options.levels) levels.Into(summary);
  // the report goes out before the files are put in place: one that cannot
  // be written fails the render as a progress line that cannot does
  if (options.report && !options.report(summary, error)) {
    sink->Abandon();
    return false;
  }
  if (!sink->Commit(error)) return false;
  KeepLoudnessProfile(plan.target, summary.loudness);
  return true;
}

}  // namespace sonbus
