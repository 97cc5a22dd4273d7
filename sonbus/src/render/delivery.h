// The output stage of a render: the loudness target's one gain, the
// true-peak limiter on the mix when that gain would break the ceiling, and
// the files: the mix and, with stems, one per bus, all written or none.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "dsp/tp_limiter.h"
#include "output/sink.h"
#include "plan/plan.h"
#include "render/meters.h"
#include "render/wav_sink.h"

namespace sonbus {

// What the first pass found and what the second applies.
struct DeliveryGain {
  double gain_db = 0;  // the loudness target's gain
  bool limit = false;  // the true-peak limiter runs on the mix
  // gain only: the gain was lowered below the target's (wanted_db) to hold
  // the ceiling, instead of limiting
  bool lowered = false;
  double wanted_db = 0;
  double threshold = 1;     // its threshold, linear
  double predicted_db = 0;  // the true peak the gain alone would give, dBTP
  // after the limiter, on the mix and its stems: a lossy file encoded again
  // lower because its decoded true peak broke the ceiling (0 or below)
  double trim_db = 0;
};

// The gain that brings a mix measured at lufs (integrated, NaN: too short,
// -inf: silent) with true peak tp_db to the plan's target, and whether the
// limiter must hold the ceiling; with gain only, never the limiter: the
// gain is lowered to the largest that keeps the true peak under the
// ceiling.
DeliveryGain PlanGain(const RenderPlan& plan, double lufs, double tp_db);

// Checks the stems' files beside the mix (never an input, never anything
// but a regular file, no two the same file, none the mix itself); their
// paths into targets.
bool ChooseStemFiles(const RenderPlan& plan, const std::vector<std::string>& names,
                     std::vector<std::string>& paths, std::vector<std::string>& targets,
                     std::string& error);

// The CUE sheet beside the mix ("<mix>.cue"), checked as the stems are and
// never one of them; its path into path and target.
bool ChooseCueFile(const RenderPlan& plan, const std::vector<std::string>& stem_targets,
                   std::string& path, std::string& target, std::string& error);

// One block of the second pass on its way through the output stage: the
// first pass's frames and stems (with the gain applied), the gains the
// limiter's detector found the mix's frames need, and the mix's frames out
// of the limiter, of which `count` from `offset` are written (the
// limiter's first frames are its delay filling).
struct DeliveryBlock {
  OutputBlock in;
  std::vector<float> need, limited;
  int offset = 0, count = 0;
};

class DeliverySink : public MixSink {
 public:
  DeliverySink(const RenderPlan& plan, const DeliveryGain& gain);
  // Opens the mix's file and the stems' (paths as named, targets checked).
  bool Open(const std::vector<std::string>& stem_paths,
            const std::vector<std::string>& stem_targets, std::string& error);
  // Writes the CUE sheet of the mix (see MakeCueSheet) under its hidden
  // name, to be put in place with the other files.
  bool OpenCueSheet(const std::string& path, const std::string& target, std::string& error);
  // Frames without stems (the head's silence): the stems get silence too.
  bool Write(const float* frames, int n, std::string& error) override;
  bool WriteBlock(const OutputBlock& out, std::string& error) override;
  // The steps of WriteBlock, each with state of its own, so that steps of
  // consecutive blocks can run side by side (each block through every step
  // in order, every step through the blocks in order): the gain on the mix
  // and the stems, in place; the limiter's detector on the mix; the
  // limiter's gain on it; the mix written (dither, file, meters); stem i
  // written.
  void Gain(OutputBlock& block) const;
  void Detect(DeliveryBlock& block);
  void Limit(DeliveryBlock& block);
  bool WriteMixOf(const DeliveryBlock& block, std::string& error);
  bool WriteStemOf(std::size_t i, const DeliveryBlock& block, std::string& error);
  std::size_t Stems() const { return stems_.size(); }
  // Lets the limiter's delay out, then puts every file in place; with a
  // target or a ceiling only when the written mix honours the ceiling.
  bool Finish(std::string& error) override { return Seal(error) && Commit(error); }
  // Finish in two steps, so that the report can go out in between: the
  // last frames and the ceiling's check (false, with every file removed,
  // when the written mix breaks it), then every file put in place.
  // metered: the figures of the mix as written when the sink does not
  // meter it itself (no target nor ceiling), for the WAV file's broadcast
  // chunk.
  bool Seal(std::string& error, const RenderSummary* metered = nullptr);
  bool Commit(std::string& error);
  // Removes every file; none is put in place.
  void Abandon();
  // After Finish: the mix's frames, clipping, the limiter's work, the
  // written figures (with a target) and each stem's into the summary.
  void Report(RenderSummary& summary);
  // The mix as written, when it is the frames given (no gain, no limiter).
  bool Written(std::vector<float>& into) const override;
  // After Seal, for an MP3 or Opus mix whose ceiling is held: by how many dB
  // the decoded file's true peak is above the ceiling (0 when it is not).
  double OverCeiling() const { return over_db_; }

 private:
  std::vector<OutputFile*> Files();
  bool WriteStem(std::size_t i, const float* frames, int n, std::string& error);
  bool MeasureDecoded(std::string& error);
  bool CheckCeiling(std::string& error);
  bool StampLoudness(const RenderSummary* metered, std::string& error);

  const RenderPlan& plan_;
  DeliveryGain gain_;
  float linear_ = 1;
  Meters written_;  // the mix as written (with a target)
  RenderSummary written_figures_;
  WavFileSink mix_;
  std::vector<std::string> stem_paths_;
  std::vector<std::unique_ptr<Meters>> stem_meters_;
  std::vector<std::unique_ptr<WavFileSink>> stems_;
  std::vector<RenderSummary> stem_figures_;  // after Seal
  OutputFile cue_;
  std::string cue_path_;
  int cue_tracks_ = 0;
  std::vector<std::string> cue_warnings_;
  TruePeakLimiter limiter_;
  long long to_drop_ = 0;  // the limiter's delay, not yet trimmed
  DeliveryBlock one_;      // WriteBlock's
  std::vector<float> limited_, silence_;
  // a lossy mix: its file decoded and measured
  RenderSummary decoded_;
  long long decoded_frames_ = 0, beyond_full_scale_ = 0;
  double over_db_ = 0;
};

}  // namespace sonbus
