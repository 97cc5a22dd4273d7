/*
 * Turns the summary of a finished render into named facts for another program to read. PutMixFacts
 * is the way in: it puts the facts of the file and its meters first, hands the same output and
 * summary to the delivery and stem helpers, and ends with the slots. The summary is only read
 * here, so its figures must be complete before the call. The number passed along with a fact tells
 * one stem, or one slot, from the next.
 */
#include "render/mix_facts.h"

#include <cmath>

#include "model/facts.h"
#include "model/model.h"
#include "render/report.h"

namespace sonbus {

namespace {

// The FLAC flag is asked first and so wins over the format; RF64 and WAV are told apart only once
// MP3 and Opus are ruled out.
const char* Container(const RenderSummary& s) {
  if (s.flac) return "flac";
  if (s.format == FORMAT_MP3) return "mp3";
  if (s.format == FORMAT_OPUS) return "opus";
  return s.rf64 ? "rf64" : "wav";
}

// The loudness report beyond the integrated loudness: the mix's (number
// -1) or stem number's.
void PutLoudnessReport(FactsOut& f, const LoudnessFigures& l, int number) {
  const bool stem = number >= 0;
  f.Put(stem ? "stem.#.loudness-range" : "loudness-range", FactLevel(l.range), number);
  f.Put(stem ? "stem.#.max-momentary" : "max-momentary", FactLevel(l.max_momentary), number);
  f.Put(stem ? "stem.#.max-short-term" : "max-short-term", FactLevel(l.max_short_term), number);
}

void PutDelivery(FactsOut& f, const RenderSummary& s) {
  if (!s.target && !s.hold_ceiling) return;
  // With a ceiling but no target this is NaN, so that target_lufs is not read as a level somebody
  // asked for.
  f.Put("delivery.target", FactLevel(s.target ? s.target_lufs : NAN));
  f.Put("delivery.ceiling", FactLevel(s.ceiling_db));
  f.Put("delivery.gain-only", s.gain_only ? "yes" : "no");
  f.Put("delivery.measured-loudness", FactLevel(s.measured_lufs));
  f.Put("delivery.measured-true-peak", FactLevel(s.measured_true_peak_db));
  // The gain counts as a figure only when there was a target and a finite loudness to start from:
  // a mix measured at -inf puts NaN.
  const bool gain = s.target && std::isfinite(s.measured_lufs);
  f.Put("delivery.gain", FactLevel(gain ? s.gain_db : NAN));
  f.Put("delivery.limited", s.limited ? "yes" : "no");
  if (s.limited) {
    f.Put("delivery.limit", FactLevel(s.limit_db));
    f.Put("delivery.limited-seconds", FactSeconds(s.limited_seconds));
  }
  // Without a target this is false as well, so a delivery that only holds a ceiling ends here.
  if (!TargetMissed(s)) return;
  // The distance has no sign: -16 LUFS against a target of -14 puts 2, as -12 does.
  f.Put("delivery.missed",
        FactLevel(std::isfinite(s.lufs) ? std::fabs(s.lufs - s.target_lufs) : NAN));
  f.Put("delivery.missed-why", FactText(MissedReason(s)));
}

void PutStems(FactsOut& f, const RenderSummary& s) {
  int n = 0;
  for (const StemSummary& stem : s.stems) {
    // Stems count from 1, and those past the limit are left out.
    if (++n > MAX_FACT_STEMS) break;
    f.Put("stem.#.file", FactText(stem.path), n);
    f.Put("stem.#.peak", FactLevel(stem.peak_db), n);
    f.Put("stem.#.loudness", FactLevel(stem.lufs), n);
    f.Put("stem.#.true-peak", FactLevel(stem.true_peak_db), n);
    PutLoudnessReport(f, stem.loudness, n);
    f.Put("stem.#.clipped", FactCount(stem.clipped), n);
  }
}

}  // namespace

void PutMixFacts(FactsOut& f, const RenderSummary& s) {
  for (const std::string& track : s.converted) f.Put("converted", FactText(track));
  f.Put("file", FactText(s.path));
  // A rate of 0 gives a length of 0 instead of a division by zero.
  f.Put("seconds", FactSeconds(s.rate > 0 ? static_cast<double>(s.frames) / s.rate : 0));
  f.Put("rate", FactCount(s.rate));
  f.Put("channels", FactCount(s.channels));
  f.Put("bits", FactCount(s.bits));
  const bool lossy = s.format == FORMAT_MP3 || s.format == FORMAT_OPUS;
  f.Put("samples", lossy ? "lossy" : s.float_samples ? "float" : "integer");
  f.Put("container", Container(s));
  if (s.channels == 1) f.Put("loudness-mode", s.dual_mono ? "dual-mono" : "mono");
  f.Put("peak", FactLevel(s.peak_db));
  f.Put("loudness", FactLevel(s.lufs));
  f.Put("true-peak", FactLevel(s.true_peak_db));
  PutLoudnessReport(f, s.loudness, -1);
  f.Put("clipped", FactCount(s.clipped));
  if (!s.cue_path.empty()) {
    f.Put("cue-sheet", FactText(s.cue_path));
    f.Put("cue-tracks", FactCount(s.cue_tracks));
  }
  f.Put("damaged", FactCount(s.nonfinite));
  PutDelivery(f, s);
  PutStems(f, s);
  for (const SlotSummary& slot : s.slots) {
    // Numbered by the slot itself, not by its place in the list.
    f.Put("slot.#.peak", FactLevel(slot.peak_db), slot.slot);
    f.Put("slot.#.clipped", FactCount(slot.clipped), slot.slot);
  }
}

}  // namespace sonbus
