/*
 * Puts a render summary into lines of text, both for a render that wrote files and for an analysis
 * that wrote none. The public functions join each line from small helpers, which share one way of
 * printing a number and give words or a reason where a figure is missing. Nothing is measured or
 * changed here: the functions only read the summary, so it has to be filled in first. The test for
 * a missed target and the reason for it also serve the mix facts, so that both reports agree.
 */
#include "render/report.h"

#include <cmath>
#include <cstdio>

#include "model/model.h"
#include "render/meters.h"

namespace sonbus {

namespace {

// A figure in fmt (one decimal); "-inf" when it has none (the peak of
// silence). A value that rounds to nought is shown as 0.0, never "-0.0": a
// peak a hair below full scale is a peak at full scale.
std::string Figure(const char* fmt, double v) {
  // This has to come before the next test, which turns the other values that are not finite, NaN
  // among them, into "-inf".
  if (v == INFINITY) return "+inf";
  if (!std::isfinite(v)) return "-inf";
  // One decimal would print -0.04 as "-0.0"; set to 0 it reads "0.0", or "+0.0" in the signed
  // format.
  if (std::fabs(v) < 0.05) v = 0;
  char b[64];
  std::snprintf(b, sizeof b, fmt, v);
  return b;
}

std::string Db(double v, const char* unit) { return Figure("%.1f", v) + " " + unit; }

// Why there is no loudness figure.
const char* NoLoudnessReason(const RenderSummary& s, double lufs) {
  // An infinite loudness was measured but found nothing above the gate; NaN goes on to the causes
  // for which no figure was taken at all.
  if (std::isinf(lufs)) return "silent or below the gate";
  if (s.rate > 0 && s.rate < Meters::MIN_LOUDNESS_RATE)
    return "the loudness filter needs a sample rate of 4000 Hz or more";
  return "under 0.4 s there is no gated block";
}

// How long the limiter reduced the mix by more than 0.5 dB; nothing when
// it never did (its deepest reduction says so), and never "0.0 s" for a
// time it did.
std::string LimitedTime(double seconds) {
  // Written as a negation so that NaN gives no text either.
  if (!(seconds > 0)) return "";
  // Below 0.05 one decimal would round down to nought: 0.03 s reads "less than 0.1 s", 0.26 s
  // reads "0.3 s".
  return ", by more than 0.5 dB during " +
         (seconds < 0.05 ? std::string("less than 0.1") : Figure("%.1f", seconds)) + " s";
}

// What the first pass found and the gain it chose.
std::string MeasuredText(const RenderSummary& s) {
  std::string t = "measured " + LoudnessText(s, s.measured_lufs, true) + ", true peak " +
                  Db(s.measured_true_peak_db, "dBTP") + "; ";
  // The lowered gain is asked first since it needs its own wording with or without a target; what
  // the target asks for is added only when there is one and the loudness it starts from is finite.
  if (s.gain_lowered)
    t += "gain " + Figure("%+.1f", s.gain_db) + " dB (gain only: the most the ceiling allows" +
         (s.target && std::isfinite(s.measured_lufs)
              ? "; the target asks for " + Figure("%+.1f", s.wanted_gain_db) + " dB"
              : "") +
         ")";
  else if (!s.target)
    t += "no target: no gain";
  else if (!std::isfinite(s.measured_lufs))
    t += "no gain";
  else
    t += "gain " + Figure("%+.1f", s.gain_db) + " dB";
  return t;
}

// The delivery line's start: the target, the ceiling and how a mono mix
// is measured.
std::string DeliveryHead(const RenderSummary& s) {
  return std::string("Delivery: ") +
         (s.target ? "target " + Db(s.target_lufs, "LUFS") : "no target") + ", ceiling " +
         Db(s.ceiling_db, "dBTP") + (s.gain_only ? ", gain only" : "") +
         (LoudnessMode(s).empty() ? "" : ", loudness " + LoudnessMode(s)) + "; ";
}

// What the first pass found and what was done with it.
std::string MethodText(const RenderSummary& s) {
  const std::string t = MeasuredText(s);
  // The predicted peak and the limiter's figures are told only when the limiter ran; otherwise the
  // gain alone explains the result.
  if (!s.limited) return t + ", no limiting";
  return t + ", which would put the true peak at " + Figure("%+.1f", s.predicted_db) +
         " dBTP: the true-peak limiter held the ceiling, reducing the mix by up to " +
         Db(s.limit_db, "dB") + LimitedTime(s.limited_seconds) +
         (s.stems.empty() ? "" : " (the stems are not limited)");
}

// A figure of the loudness report, or "not measurable" and why.
std::string ReportFigure(const RenderSummary& s, double v, const char* unit, double needs_seconds) {
  // -inf is a measured result and is printed as a figure; NaN goes on to find its reason.
  if (std::isfinite(v) || v == -INFINITY) return Db(v, unit);
  const double seconds = s.rate > 0 ? static_cast<double>(s.frames) / s.rate : 0;
  if (s.rate > 0 && s.rate < Meters::MIN_LOUDNESS_RATE) return "not measurable (rate too low)";
  // Each figure brings the length it needs: a mix of 2 s has a highest momentary loudness (0.4 s),
  // but its range reads "under 3.0 s".
  if (seconds < needs_seconds)
    return "not measurable (under " + Figure("%.1f", needs_seconds) + " s)";
  // What is left was long enough and had a sufficient rate, such as the range of a mix whose
  // integrated loudness is -inf.
  return "not measurable (silent or below the gate)";
}

}  // namespace

std::string LoudnessReportLine(const RenderSummary& s) {
  const LoudnessFigures& f = s.loudness;
  return "Loudness: range " + ReportFigure(s, f.range, "LU", SHORT_TERM_SECONDS) +
         ", max momentary " + ReportFigure(s, f.max_momentary, "LUFS", MIN_LOUDNESS_SECONDS) +
         ", max short-term " + ReportFigure(s, f.max_short_term, "LUFS", SHORT_TERM_SECONDS);
}

std::string LoudnessText(const RenderSummary& s, double lufs, bool with_reason) {
  if (std::isfinite(lufs)) return Db(lufs, "LUFS");
  std::string text = "loudness not measurable";
  if (with_reason) text += std::string(" (") + NoLoudnessReason(s, lufs) + ")";
  return text;
}

std::string LoudnessMode(const RenderSummary& s) {
  // Only a mix of one channel can be measured in two ways; for others the empty text lets callers
  // leave the remark out.
  if (s.channels != 1) return "";
  return s.dual_mono ? "measured as dual mono" : "measured as mono";
}

std::string MissedReason(const RenderSummary& s) {
  // To be asked only after TargetMissed has said yes: the last reason is given for whatever the
  // first two do not explain, without a look at the loudness itself.
  if (s.limited) return "the limiter had to reduce the peaks";
  if (s.gain_lowered)
    return "the target's gain would put the true peak above the ceiling (gain only: never "
           "limited)";
  return "the mix has no measurable loudness";
}

bool TargetMissed(const RenderSummary& s) {
  // The negated comparison makes a NaN loudness count as missed, where a plain "> 0.1" would let
  // it pass. For a target of -14, -14.05 is met and -14.2 is missed.
  return s.target && !(std::fabs(s.lufs - s.target_lufs) <= 0.1);
}

namespace {

// One stem's line: its file and its figures.
std::string StemLine(const RenderSummary& s, const StemSummary& stem) {
  // The clip count shows only when it is above 0, unlike the mix's own in SummaryLine, which is
  // printed even at 0.
  return "Stem " + stem.path + ": peak " + Db(stem.peak_db, "dBFS") + ", " +
         LoudnessText(s, stem.lufs, false) + ", true peak " + Db(stem.true_peak_db, "dBTP") +
         (stem.clipped > 0
              ? ", " + std::to_string(stem.clipped) + " clipped samples (stems are not limited)"
              : std::string());
}

// The mix's length and format, as the summary gives them: "0:12.000
// (48000 Hz, 24-bit stereo)".
std::string LengthAndFormat(const RenderSummary& s) {
  const double seconds = s.rate > 0 ? static_cast<double>(s.frames) / s.rate : 0;
  char head[96];
  // For MP3 and Opus the codec takes the place of the bit depth, and vbr matters for MP3 alone.
  if (s.format == FORMAT_MP3 || s.format == FORMAT_OPUS) {
    const char* codec = s.format == FORMAT_OPUS ? "Opus" : s.vbr ? "MP3 VBR" : "MP3 320 kbit/s";
    std::snprintf(head, sizeof head, " (%d Hz, %s %s)", s.rate, codec,
                  s.channels == 1 ? "mono" : "stereo");
    return HoursClockText(seconds) + head;
  }
  std::snprintf(head, sizeof head, " (%d Hz, %d-bit %s%s%s)", s.rate, s.bits,
                s.float_samples ? "float " : "", s.channels == 1 ? "mono" : "stereo",
                s.flac   ? ", FLAC"
                : s.rf64 ? ", RF64"
                         : "");
  return HoursClockText(seconds) + head;
}

// The summary's figures of the mix: peak, loudness (and how a mono mix
// was measured), true peak.
std::string MixFigures(const RenderSummary& s) {
  // How a mono mix was measured qualifies a figure, so it is dropped when there is no finite
  // loudness.
  const std::string mode = std::isfinite(s.lufs) ? LoudnessMode(s) : std::string();
  const std::string loudness = LoudnessText(s, s.lufs, true) + (mode.empty() ? "" : " " + mode);
  return "peak " + Db(s.peak_db, "dBFS") + ", " + loudness + ", true peak " +
         Db(s.true_peak_db, "dBTP");
}

std::string SpeedText(const RenderSummary& s) {
  const double seconds = s.rate > 0 ? static_cast<double>(s.frames) / s.rate : 0;
  char tail[64];
  // Seconds of mix per second of work: 180 s made in 6 s reads "30.0x real time". Without a
  // measured time it reads "0.0x".
  std::snprintf(tail, sizeof tail, "%.1fx real time",
                s.wall_seconds > 0 ? seconds / s.wall_seconds : 0);
  return tail;
}

}  // namespace

std::vector<std::string> AnalysisLines(const RenderSummary& s) {
  std::vector<std::string> lines;
  if (!s.converted.empty()) lines.push_back(ConversionLine(s));
  for (const StemSummary& stem : s.stems) lines.push_back(StemLine(s, stem));
  // The limiter has not run in an analysis, so the line ends at the peak it would have to hold;
  // MethodText, which tells how far it reduced the mix, is for written mixes.
  if (s.target || s.hold_ceiling)
    lines.push_back(DeliveryHead(s) + MeasuredText(s) +
                    (s.limited
                         ? ", which would put the true peak at " + Figure("%+.1f", s.predicted_db) +
                               " dBTP: the true-peak limiter would hold the ceiling"
                         : ", no limiting"));
  lines.push_back(LoudnessReportLine(s));
  std::string line = "Analyzed " + s.path + " (nothing written): " + LengthAndFormat(s) + ", " +
                     MixFigures(s) + ", ";
  if (s.nonfinite > 0) line += std::to_string(s.nonfinite) + " damaged samples replaced by 0, ";
  lines.push_back(line + SpeedText(s));
  return lines;
}

std::vector<std::string> DeliveryLines(const RenderSummary& s) {
  std::vector<std::string> lines;
  for (const StemSummary& stem : s.stems) lines.push_back(StemLine(s, stem));
  if (!s.cue_path.empty())
    lines.push_back("CUE sheet " + s.cue_path + ": " + std::to_string(s.cue_tracks) +
                    (s.cue_tracks == 1 ? " track" : " tracks") +
                    " (the active time indices with a cue name)");
  // Without a target or a ceiling there is no delivery to tell of, but the stem and CUE sheet
  // lines above still go out.
  if (!s.target && !s.hold_ceiling) return lines;
  const bool lossy = s.format == FORMAT_MP3 || s.format == FORMAT_OPUS;
  // The measured figures come from before the gain, those after "written" from the finished mix;
  // for MP3 and Opus they are marked as those of the decoded file.
  std::string line = DeliveryHead(s) + MethodText(s) + "; written " + (lossy ? "(decoded) " : "") +
                     LoudnessText(s, s.lufs, false) + ", true peak " + Db(s.true_peak_db, "dBTP");
  if (TargetMissed(s))
    line += "; MISSED the target by " +
            (std::isfinite(s.lufs) ? Figure("%.1f", std::fabs(s.lufs - s.target_lufs)) + " LU"
                                   : std::string("an unknown amount")) +
            ", because " + MissedReason(s);
  // The count includes the first encoding, so 1 means that the ceiling held at once and 3 means
  // two further tries.
  if (s.encodes > 1)
    line += "; decoded, the " + std::string(s.format == FORMAT_OPUS ? "Opus" : "MP3") +
            " file's true peak broke the ceiling, so it was encoded again " +
            Figure("%.1f", s.encoded_lower_db) + " dB lower (" + std::to_string(s.encodes) +
            " encodings)";
  lines.push_back(line);
  return lines;
}

std::string ConversionLine(const RenderSummary& s) {
  // Nothing converted gives an empty text, not a heading without tracks; AnalysisLines makes the
  // same test so as not to add an empty line.
  if (s.converted.empty()) return std::string();
  std::string line = "Converted to " + std::to_string(s.rate) + " Hz:";
  for (std::size_t i = 0; i < s.converted.size(); ++i) line += (i ? ", " : " ") + s.converted[i];
  return line;
}

std::string SummaryLine(const RenderSummary& s) {
  std::string line = "Mixed " + s.path + ": " + LengthAndFormat(s) + ", " + MixFigures(s) + ", " +
                     std::to_string(s.clipped) + " clipped samples, ";
  // Damaged samples are named only when there were some, whereas the clip count before them is
  // printed even at 0.
  if (s.nonfinite > 0) line += std::to_string(s.nonfinite) + " damaged samples replaced by 0, ";
  return line + SpeedText(s);
}

}  // namespace sonbus
