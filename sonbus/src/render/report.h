// The lines that report a render: the summary, the delivery's line and one
// per stem, each figure spelt one way wherever it stands.
#pragma once

#include <string>
#include <vector>

#include "plan/summary.h"

namespace sonbus {

// What an analysis prints: a line per stem, what the delivery would do
// (with a loudness target or a ceiling), the loudness report, and a last
// line like the summary's ("Analyzed ... (nothing written): ...").
std::vector<std::string> AnalysisLines(const RenderSummary& s);
// "Converted to 48000 Hz: track 1 "a.wav" (44100 Hz), ...": the tracks
// read at the mix's rate through a converter; empty when none was.
std::string ConversionLine(const RenderSummary& s);
// The summary line printed at the end of a render.
std::string SummaryLine(const RenderSummary& s);
// The lines printed before it: one per stem, then the delivery's (with a
// loudness target or a ceiling).
std::vector<std::string> DeliveryLines(const RenderSummary& s);
// The loudness report beyond the summary's figures, printed just before it: "Loudness: range
// 6.3 LU, max momentary -9.1 LUFS, max short-term -11.8 LUFS", each
// "not measurable (why)" where there is no figure.
std::string LoudnessReportLine(const RenderSummary& s);
// How a mono mix's loudness was metered ("measured as mono" or "measured
// as dual mono"); empty for a stereo mix, whose metering has no choice.
std::string LoudnessMode(const RenderSummary& s);
// Why the written mix misses its target: the limiter, the gain lowered to
// hold the ceiling (gain only), or no loudness to measure.
std::string MissedReason(const RenderSummary& s);
// Whether the written mix misses its loudness target by more than 0.1 LU.
bool TargetMissed(const RenderSummary& s);
// An integrated loudness of a mix of s's rate and length as the lines give
// it: "-14.0 LUFS", or, where there is no figure (silence, nothing above
// the gate, a mix too short or a rate too low to measure), "loudness not
// measurable" and, with_reason, why in brackets.
std::string LoudnessText(const RenderSummary& s, double lufs, bool with_reason);

}  // namespace sonbus
