#include "render/delivery.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>

#include "console/stems.h"
#include "dsp/dsp.h"
#include "output/output_file.h"
#include "render/metadata.h"

namespace sonbus {

namespace {

// Held below the ceiling: the limiter's gain moves a little within the
// interpolator's reach, and the dither and rounding add their own peaks.
constexpr double CEILING_MARGIN_DB = 0.05;
// A decoded MP3 or Opus file is held this much below the ceiling: decoders
// and true-peak meters differ by a few hundredths of a dB.
constexpr double DECODED_MARGIN_DB = 0.05;

// Peak the quantiser may add to a sample: the dither and half a step,
// through the interpolator's largest gain.
double QuantiserPeak(const RenderPlan& plan) {
  if (plan.float_out) return 0;  // written as it is
  float h[TRUE_PEAK_PHASES - 1][TRUE_PEAK_TAPS];
  const double reach = TruePeakTaps(h);
  return reach * (plan.dither + 0.5) * std::ldexp(1.0, 1 - plan.bits);
}

bool SameNode(const std::string& a, const std::string& b) {
  struct stat sa, sb;
  return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
         sa.st_ino == sb.st_ino;
}

std::string Folder(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? "." : path.substr(0, slash + 1);
}

std::string BaseName(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Whether two outputs (links already followed) are one file: the same file
// on the disk, or, for files still to be written, the same name in the
// same folder ("./out.wav" and "out.wav").
bool SameFile(const std::string& a, const std::string& b) {
  if (a == b) return true;
  struct stat st;
  const bool a_is = ::stat(a.c_str(), &st) == 0, b_is = ::stat(b.c_str(), &st) == 0;
  if (a_is || b_is) return a_is && b_is && SameNode(a, b);
  return BaseName(a) == BaseName(b) && SameNode(Folder(a), Folder(b));
}

// A stem's title tag: its file's name without the extension ("Song -
// Drums").
std::string StemTitle(const std::string& path) {
  const std::string base = BaseName(path);
  const std::size_t dot = base.rfind('.');
  return dot == std::string::npos ? base : base.substr(0, dot);
}

// A file as a decoder reads it back: its frames through meters; false with
// the reason when it cannot be read or is not what was written.
bool MeasureFile(const std::string& path, const RenderPlan& plan, RenderSummary& figures,
                 long long& frames, long long& beyond, std::string& error) {
  SF_INFO info{};
  SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
  if (!f) {
    error = "cannot read back the encoded mix: " + std::string(sf_strerror(nullptr));
    return false;
  }
  Meters meters(plan.out_channels, plan.rate, plan.dual_mono);
  std::vector<float> block(static_cast<std::size_t>(4096) * std::max(1, info.channels));
  frames = beyond = 0;
  for (sf_count_t got; (got = sf_readf_float(f, block.data(), 4096)) > 0;) {
    if (info.channels == plan.out_channels) meters.Add(block.data(), static_cast<int>(got));
    for (sf_count_t i = 0; i < got * info.channels; ++i) beyond += std::fabs(block[i]) > 1.0f;
    frames += got;
  }
  sf_close(f);
  if (info.channels != plan.out_channels || info.samplerate != plan.rate) {
    error = "the encoded mix reads back as " + std::to_string(info.channels) + " channels at " +
            std::to_string(info.samplerate) + " Hz, not as it was written";
    return false;
  }
  meters.Finish(figures);
  return true;
}

}  // namespace

DeliveryGain PlanGain(const RenderPlan& plan, double lufs, double tp_db) {
  DeliveryGain g;
  if (!plan.Delivers()) return g;
  // too short or silent: no gain can reach the target; a ceiling of its
  // own takes no gain
  if (plan.loudness && std::isfinite(lufs)) g.gain_db = plan.target_lufs - lufs;
  g.predicted_db = tp_db + g.gain_db;
  g.threshold = DbToGain(plan.ceiling_db - CEILING_MARGIN_DB) - QuantiserPeak(plan);
  g.limit = std::isfinite(g.predicted_db) && DbToGain(g.predicted_db) > g.threshold;
  if (g.limit && plan.gain_only) {
    // the true peak follows the gain: the threshold's gain over the peak
    // is the largest that keeps it there
    g.lowered = true;
    g.wanted_db = g.gain_db;
    g.gain_db = GainToDb(g.threshold) - tp_db;
    g.predicted_db = tp_db + g.gain_db;
    g.limit = false;
  }
  return g;
}

bool ChooseStemFiles(const RenderPlan& plan, const std::vector<std::string>& names,
                     std::vector<std::string>& paths, std::vector<std::string>& targets,
                     std::string& error) {
  for (const std::string& name : names) {
    const std::string path = StemPath(plan.path, name);
    std::string target;
    if (!ChooseOutput(path, target, error) || !ReplaceAllowed(target, plan.force, error))
      return false;
    if (SameFile(target, plan.target)) {
      error = "the stem " + path + " would be the mix itself; rename the bus \"" + name + "\"";
      return false;
    }
    for (std::size_t i = 0; i < targets.size(); ++i)
      if (SameFile(target, targets[i])) {
        error = "the stems of \"" + names[i] + "\" and \"" + name + "\" would both be " + path +
                "; give the buses names of their own";
        return false;
      }
    paths.push_back(path);
    targets.push_back(target);
  }
  return true;
}

bool ChooseCueFile(const RenderPlan& plan, const std::vector<std::string>& stem_targets,
                   std::string& path, std::string& target, std::string& error) {
  const std::string base = BaseName(plan.path);
  const std::size_t dot = base.rfind('.');
  path = plan.path.substr(0, plan.path.size() - base.size()) +
         (dot == std::string::npos || dot == 0 ? base : base.substr(0, dot)) + ".cue";
  if (!ChooseOutput(path, target, error) || !ReplaceAllowed(target, plan.force, error))
    return false;
  bool taken = SameFile(target, plan.target);
  for (const std::string& stem : stem_targets) taken = taken || SameFile(target, stem);
  if (!taken) return true;
  error = "the CUE sheet " + path + " would be the mix or one of its stems";
  return false;
}

bool DeliverySink::OpenCueSheet(const std::string& path, const std::string& target,
                                std::string& error) {
  const CueSheet sheet =
      MakeCueSheet(BaseName(plan_.path), plan_.format, plan_.title, plan_.start - plan_.head,
                   plan_.Total(), plan_.fs, cue_warnings_);
  cue_path_ = path;
  cue_tracks_ = sheet.tracks;
  return cue_.OpenText(target, sheet.text, error);
}

DeliverySink::DeliverySink(const RenderPlan& plan, const DeliveryGain& gain)
    : plan_(plan),
      gain_(gain),
      linear_(static_cast<float>(DbToGain(gain.gain_db))),
      written_(plan.out_channels, plan.rate, plan.dual_mono),
      mix_(plan, plan.target, Quantizer::DITHER_SEED, plan.Delivers() ? &written_ : nullptr),
      cue_(plan.force) {
  if (gain_.limit) {
    limiter_.Setup(plan.out_channels, plan.fs, gain_.threshold);
    to_drop_ = limiter_.Latency();
  }
}

bool DeliverySink::Open(const std::vector<std::string>& stem_paths,
                        const std::vector<std::string>& stem_targets, std::string& error) {
  const float trim = static_cast<float>(DbToGain(gain_.trim_db));
  mix_.SetTrim(trim);
  if (!mix_.Open(error, plan_.title)) return false;
  stem_paths_ = stem_paths;
  for (std::size_t i = 0; i < stem_targets.size(); ++i) {
    stem_meters_.push_back(
        std::make_unique<Meters>(plan_.out_channels, plan_.rate, plan_.dual_mono));
    // each stem dithered from its own seed, so that their noise is not
    // one and the same
    stems_.push_back(std::make_unique<WavFileSink>(
        plan_, stem_targets[i], Quantizer::DITHER_SEED + 1 + i, stem_meters_.back().get()));
    stems_.back()->SetTrim(trim);
    if (!stems_.back()->Open(error, StemTitle(stem_paths[i]))) return false;
  }
  return true;
}

void DeliverySink::Gain(OutputBlock& block) const {
  if (linear_ == 1.0f) return;
  for (float& x : block.frames) x *= linear_;
  for (std::vector<float>& stem : block.stems)
    for (float& x : stem) x *= linear_;
}

void DeliverySink::Detect(DeliveryBlock& block) {
  if (gain_.limit) limiter_.Detect(block.in.frames.data(), block.in.n, block.need);
}

void DeliverySink::Limit(DeliveryBlock& block) {
  block.offset = 0;
  block.count = block.in.n;
  if (!gain_.limit) return;
  limiter_.Apply(block.in.frames.data(), block.need.data(), block.in.n, block.limited);
  // the limiter's first frames are its delay filling: trimmed
  const int drop = static_cast<int>(std::min<long long>(to_drop_, block.in.n));
  to_drop_ -= drop;
  block.offset = drop;
  block.count = block.in.n - drop;
}

bool DeliverySink::WriteMixOf(const DeliveryBlock& block, std::string& error) {
  const float* frames = gain_.limit ? block.limited.data() : block.in.frames.data();
  return block.count == 0 ||
         mix_.Write(frames + static_cast<std::size_t>(block.offset) * plan_.out_channels,
                    block.count, error);
}

bool DeliverySink::WriteStem(std::size_t i, const float* frames, int n, std::string& error) {
  if (static_cast<int>(i) == plan_.failing_stem) {
    error = "cannot write " + stem_paths_[i] + ": No space left on device";
    return false;
  }
  return stems_[i]->Write(frames, n, error);
}

bool DeliverySink::WriteStemOf(std::size_t i, const DeliveryBlock& block, std::string& error) {
  return WriteStem(i, block.in.stems[i].data(), block.in.n, error);
}

bool DeliverySink::Written(std::vector<float>& into) const {
  return linear_ == 1.0f && !gain_.limit && mix_.Written(into);
}

bool DeliverySink::Write(const float* frames, int n, std::string& error) {
  const std::size_t count = static_cast<std::size_t>(n) * plan_.out_channels;
  OutputBlock block;
  block.frames.assign(frames, frames + count);
  block.n = n;
  block.stems.assign(stems_.size(), std::vector<float>(count, 0.0f));
  return WriteBlock(block, error);
}

bool DeliverySink::WriteBlock(const OutputBlock& out, std::string& error) {
  if (linear_ == 1.0f && !gain_.limit) {
    // as it comes: nothing to apply
    if (!mix_.Write(out.frames.data(), out.n, error)) return false;
    for (std::size_t i = 0; i < stems_.size(); ++i)
      if (!WriteStem(i, out.stems[i].data(), out.n, error)) return false;
    return true;
  }
  one_.in = out;
  Gain(one_.in);
  Detect(one_);
  Limit(one_);
  if (!WriteMixOf(one_, error)) return false;
  for (std::size_t i = 0; i < stems_.size(); ++i)
    if (!WriteStemOf(i, one_, error)) return false;
  return true;
}

std::vector<OutputFile*> DeliverySink::Files() {
  std::vector<OutputFile*> files{&mix_.File()};
  for (auto& s : stems_) files.push_back(&s->File());
  if (!cue_path_.empty()) files.push_back(&cue_);
  return files;
}

void DeliverySink::Abandon() {
  for (OutputFile* f : Files()) f->Abandon();
}

bool DeliverySink::Commit(std::string& error) {
  std::vector<OutputFile*> files = Files();
  return CommitAll(files.data(), static_cast<int>(files.size()), error);
}

bool DeliverySink::Seal(std::string& error, const RenderSummary* metered) {
  if (gain_.limit) {
    // the frames still in the limiter's delay, pushed out by silence
    const int n = limiter_.Latency();
    silence_.assign(static_cast<std::size_t>(n) * plan_.out_channels, 0.0f);
    limiter_.Process(silence_.data(), n, limited_);
    const int keep = n - static_cast<int>(to_drop_);
    if (keep > 0 && !mix_.Write(limited_.data() + (n - keep) * plan_.out_channels, keep, error))
      return false;
  }
  if (plan_.lossy && !MeasureDecoded(error)) {
    Abandon();
    return false;
  }
  if (!CheckCeiling(error)) return false;
  if (StampLoudness(metered, error)) return true;
  Abandon();
  return false;
}

// The figures of each file as written into its broadcast chunk (WAV): the
// mix's from its own meters or those of the render, each stem's from its
// meters.
bool DeliverySink::StampLoudness(const RenderSummary* metered, std::string& error) {
  stem_figures_.assign(stems_.size(), RenderSummary());
  for (std::size_t i = 0; i < stems_.size(); ++i) {
    stem_meters_[i]->Finish(stem_figures_[i]);
    if (!stems_[i]->SetLoudness(stem_figures_[i], error)) return false;
  }
  if (plan_.lossy) return true;
  if (plan_.Delivers()) return mix_.SetLoudness(written_figures_, error);
  return metered == nullptr || mix_.SetLoudness(*metered, error);
}

// An MP3 or Opus mix is closed and decoded: the figures of what a player
// gets back, which the encoder's filters and quantisation shape anew.
bool DeliverySink::MeasureDecoded(std::string& error) {
  OutputFile& file = mix_.File();
  if (!file.Close(error) || !MeasureFile(file.TemporaryPath(), plan_, decoded_, decoded_frames_,
                                         beyond_full_scale_, error))
    return false;
  if (plan_.Delivers()) written_.Finish(written_figures_);
  written_figures_.peak_db = decoded_.peak_db;
  written_figures_.lufs = decoded_.lufs;
  written_figures_.true_peak_db = decoded_.true_peak_db;
  written_figures_.loudness = decoded_.loudness;
  return true;
}

// With a target or a ceiling, the written mix keeps under the ceiling: a
// lossy one that does not is noted (OverCeiling) to be encoded again
// lower; any other fails the render and nothing is written.
bool DeliverySink::CheckCeiling(std::string& error) {
  if (!plan_.Delivers()) return true;
  RenderSummary& figures = written_figures_;
  if (!plan_.lossy) written_.Finish(figures);
  if (plan_.lossy) {
    // held a little below, so that another decoder's meter agrees
    const double over = figures.true_peak_db - (plan_.ceiling_db - DECODED_MARGIN_DB);
    over_db_ = over > 0 ? over : 0;
    return true;
  }
  if (!(figures.true_peak_db > plan_.ceiling_db)) return true;
  char b[200];
  std::snprintf(b, sizeof b,
                "the written mix's true peak %.2f dBTP is above the ceiling of %.1f dBTP; "
                "nothing is written",
                figures.true_peak_db, plan_.ceiling_db);
  error = b;
  Abandon();
  return false;
}

void DeliverySink::Report(RenderSummary& s) {
  s.frames = mix_.Frames();
  s.clipped = mix_.Clipped();
  s.flac = plan_.flac;
  s.format = plan_.format;
  s.vbr = plan_.vbr;
  s.cue_path = cue_path_;
  s.cue_tracks = cue_tracks_;
  s.warnings.insert(s.warnings.end(), cue_warnings_.begin(), cue_warnings_.end());
  if (plan_.lossy) {
    // what a player gets back
    s.peak_db = decoded_.peak_db;
    s.lufs = decoded_.lufs;
    s.true_peak_db = decoded_.true_peak_db;
    s.loudness = decoded_.loudness;
    s.clipped = beyond_full_scale_;
    s.decoded_frames = decoded_frames_;
    s.encoded_lower_db = -gain_.trim_db;
  }
  if (plan_.Delivers()) {
    s.target = plan_.loudness;
    s.hold_ceiling = plan_.hold_ceiling;
    s.target_lufs = plan_.target_lufs;
    s.ceiling_db = plan_.ceiling_db;
    s.gain_db = gain_.gain_db;
    s.predicted_db = gain_.predicted_db;
    s.limited = gain_.limit;
    s.gain_only = plan_.gain_only;
    s.gain_lowered = gain_.lowered;
    s.wanted_gain_db = gain_.wanted_db;
    s.limit_db = gain_.limit ? -GainToDb(limiter_.LowestGain()) : 0;
    s.limited_seconds = static_cast<double>(limiter_.LimitedFrames()) / plan_.fs;
    s.peak_db = written_figures_.peak_db;
    s.lufs = written_figures_.lufs;
    s.true_peak_db = written_figures_.true_peak_db;
    s.loudness = written_figures_.loudness;
  }
  for (std::size_t i = 0; i < stems_.size() && i < stem_figures_.size(); ++i) {
    const RenderSummary& figures = stem_figures_[i];
    s.stems.push_back({stem_paths_[i], figures.peak_db, figures.lufs, figures.true_peak_db,
                       stems_[i]->Clipped(), figures.loudness});
  }
}

}  // namespace sonbus
