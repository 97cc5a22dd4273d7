// The mix report and the status line's digest from the engine's facts: a
// clean mix, one that clips and misses its target, and streams a reader
// must not trust.
#include "app/mix_report.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

// Feeds an engine's "key: value" lines one by one into a MixReport and checks what comes out: the
// captioned rows, the one-line digest, the verdict of Mixed() and the count of refused lines.
// ReportOf builds the report and RowText picks one row by its caption. Most streams start from a
// copy of kClean with facts added or changed. The order of lines matters: the version line comes
// before the facts, and without an end line the stream is no mix.
MixReport ReportOf(const std::vector<std::string>& lines) {
  MixReport r;
  for (const std::string& line : lines) r.Take(line);
  return r;
}

// Tests edit copies of this by position: index 1 must stay the file line and the last entry the
// end line, or their edits hit the wrong fact.
const std::vector<std::string> kClean = {
    "facts: 1",
    "file: Demo-Mix.wav",
    "seconds: 22.057",
    "rate: 44100",
    "channels: 2",
    "bits: 24",
    "samples: integer",
    "container: wav",
    "peak: -2.9",
    "loudness: -17.0",
    "true-peak: -2.9",
    "loudness-range: 5.5",
    "max-momentary: -12.4",
    "max-short-term: none",
    "clipped: 0",
    "damaged: 0",
    "end: mixed",
};

// Returns the first row with the caption, so a later row of the same caption goes unseen. A
// missing row gives a marker text naming the caption, which lets a test assert that a row is
// absent.
std::string RowText(const MixReport& r, const std::string& caption) {
  for (const ReportRow& row : MixReportRows(r))
    if (row.caption == caption) return row.text;
  return "(no row " + caption + ")";
}

TEST(MixReport, CleanMixSaysItsFiguresAndNoTrouble) {
  const MixReport r = ReportOf(kClean);
  EXPECT_TRUE(r.Mixed());
  EXPECT_EQ(r.refused, 0);
  // The minus signs are U+2212, not the ASCII hyphen the engine writes, so an expectation typed
  // with "-" would fail.
  EXPECT_EQ(MixDigest(r), "Mixed Demo-Mix.wav: \u221217.0 LUFS, \u22122.9 dBTP");
  EXPECT_TRUE(MixTroubles(r).empty());
  EXPECT_EQ(RowText(r, "Length"), "0:22.057");
  EXPECT_EQ(RowText(r, "Format"), "44100 Hz, 24-bit stereo, WAV");
  EXPECT_EQ(RowText(r, "Clipped"), "none");
  EXPECT_EQ(RowText(r, "Delivery"), "(no row Delivery)");
  EXPECT_EQ(RowText(r, "Loudness range"), "5.5 LU");
  EXPECT_EQ(RowText(r, "Max momentary"), "\u221212.4 LUFS");
  // "none" is a valid value for this fact: it becomes words in the row and is not counted in
  // refused, which is 0 above.
  EXPECT_EQ(RowText(r, "Max short-term"), "not measurable");
  for (const ReportRow& row : MixReportRows(r))
    EXPECT_EQ(row.caption.find("loudness range"), std::string::npos) << "shown twice";
}

// Gain only: the limiter row says it never ran, and the miss its reason.
TEST(MixReport, GainOnlySaysTheLimiterNeverRan) {
  std::vector<std::string> lines = kClean;
  // Takes off "end: mixed" so that the delivery facts come before the end; the loop below puts it
  // back as its last line.
  lines.pop_back();
  // The gain stops where the true peak meets the ceiling: -6.0 + 5.0 = -1.0. The miss is shown as
  // the engine gives it, 4.4; working it out from these rounded figures, -12.0 - (-21.3 + 5.0),
  // would give 4.3.
  for (const char* l :
       {"delivery.target: -12.0", "delivery.ceiling: -1.0", "delivery.gain-only: yes",
        "delivery.measured-loudness: -21.3", "delivery.measured-true-peak: -6.0",
        "delivery.gain: 5.0", "delivery.limited: no", "delivery.missed: 4.4",
        "delivery.missed-why: the target's gain would put the true peak above the ceiling (gain "
        "only: never limited)",
        "end: mixed"})
    lines.push_back(l);
  const MixReport r = ReportOf(lines);
  EXPECT_EQ(RowText(r, "Limiter"), "never (gain only)");
  EXPECT_EQ(RowText(r, "Target"),
            "MISSED by 4.4 LU, because the target's gain would put the true peak above the "
            "ceiling (gain only: never limited)");
}

TEST(MixReport, ClippedMissedTargetAndWarningsAreFlagged) {
  std::vector<std::string> lines = kClean;
  lines.pop_back();
  // kClean already holds "clipped: 0"; this second line replaces it, since the later value of a
  // fact counts.
  for (const char* l : {"clipped: 1040",
                        "delivery.target: -6.0",
                        "delivery.ceiling: -1.0",
                        "delivery.measured-loudness: -17.0",
                        "delivery.measured-true-peak: -2.9",
                        "delivery.gain: 11.0",
                        "delivery.limited: yes",
                        "delivery.limit: 9.1",
                        "delivery.limited-seconds: 10.291",
                        "delivery.missed: 2.6",
                        "delivery.missed-why: the limiter had to reduce the peaks",
                        "stem.1.file: Demo-Mix - direct.wav",
                        "stem.1.peak: 0.0",
                        "stem.1.loudness: -6.8",
                        "stem.1.true-peak: 2.3",
                        "stem.1.clipped: 10057",
                        "slot.1.peak: 10.8",
                        "slot.1.clipped: 890520",
                        "slot.2.peak: -15.6",
                        "slot.2.clipped: 0",
                        "warning: the mix name \"../escaped mix\" is not a safe file name",
                        "end: mixed"})
    lines.push_back(l);
  const MixReport r = ReportOf(lines);
  // Stems are summed up in samples but strips by their number: slot.1 counts as one strip, and
  // slot.2 with 0 clipped samples does not count.
  EXPECT_EQ(MixDigest(r),
            "Mixed Demo-Mix.wav: \u221217.0 LUFS, \u22122.9 dBTP \u2014 1,040 clipped samples, "
            "MISSED the target by 2.6 LU, stems clipped (10,057 samples), 1 strip clipped, 1 "
            "warning: see the report");
  EXPECT_EQ(RowText(r, "Strip clipped"),
            "channel 1: 890,520 samples beyond full scale, peak +10.8 dBFS");
  EXPECT_EQ(RowText(r, "Clipped"), "1,040 samples");
  EXPECT_EQ(RowText(r, "Target"), "MISSED by 2.6 LU, because the limiter had to reduce the peaks");
  EXPECT_EQ(RowText(r, "Gain"), "+11.0 dB");
  // 10.291 seconds are rounded to 10.3.
  EXPECT_EQ(RowText(r, "Limiter"),
            "held the ceiling, reducing the mix by up to 9.1 dB, by more than 0.5 dB during "
            "10.3 s");
  EXPECT_EQ(RowText(r, "Stem 1"),
            "Demo-Mix - direct.wav: peak 0.0 dBFS, \u22126.8 LUFS, true peak +2.3 dBTP, 10,057 "
            "samples clipped");
  EXPECT_EQ(RowText(r, "Warning"), "the mix name \"../escaped mix\" is not a safe file name");
}

// A failed mix: no digest (the status line tells the failure), the reason
// and the warnings in the report.
TEST(MixReport, FailureHasNoDigestButItsReasonAndWarnings) {
  // The warning's text holds a colon of its own: the key ends at the first colon and the rest
  // stays whole.
  const MixReport r = ReportOf({"facts: 1", "warning: prefs.txt: a value was out of range",
                                "error: cannot read track 3", "end: failed"});
  EXPECT_FALSE(r.Mixed());
  EXPECT_EQ(MixDigest(r), "");
  EXPECT_EQ(RowText(r, "Error"), "cannot read track 3");
  EXPECT_EQ(RowText(r, "Warning"), "prefs.txt: a value was out of range");
}

// Lines before the version line, of another version, or broken are not
// taken, and the report says so; a stream cut before its end is no mix.
TEST(MixReport, UntrustedStreams) {
  // The two facts after the version line are refused, yet the version itself is kept, as the Facts
  // row names it.
  MixReport other = ReportOf({"facts: 2", "file: x.wav", "end: mixed"});
  EXPECT_FALSE(other.Mixed());
  EXPECT_EQ(other.refused, 2);
  EXPECT_EQ(RowText(other, "Facts").rfind("the engine gives its facts in version 2", 0), 0u);
  MixReport headless = ReportOf({"file: x.wav", "end: mixed"});
  EXPECT_FALSE(headless.Mixed());
  // One unreadable value costs that line alone: the end line is still taken, so the mix counts as
  // done and the digest carries the notice.
  MixReport broken = ReportOf({"facts: 1", "file: x.wav", "clipped: lots", "end: mixed"});
  EXPECT_TRUE(broken.Mixed());
  EXPECT_EQ(broken.refused, 1);
  EXPECT_NE(MixDigest(broken).find("facts unread"), std::string::npos) << MixDigest(broken);
  std::vector<std::string> cut = kClean;
  cut.pop_back();
  EXPECT_FALSE(ReportOf(cut).Mixed());
}

// A name as long as a cell gives way in the digest: what was found is
// seen whole.
TEST(MixReport, LongNameGivesWayInTheDigest) {
  std::vector<std::string> lines = kClean;
  lines[1] = "file: " + std::string(300, 'n') + ".wav";
  // Inserted before the last entry, so "end: mixed" still closes the stream.
  lines.insert(lines.end() - 1, "clipped: 5");
  const std::string digest = MixDigest(ReportOf(lines));
  // The limit is in bytes, where a U+2212 minus takes three. The name alone has 304, so it must be
  // shortened for the findings at the end to fit.
  EXPECT_LE(digest.size(), 255u);
  EXPECT_NE(digest.find("5 clipped samples: see the report"), std::string::npos) << digest;
}

TEST(MixReport, FiguresAsTheReportWritesThem) {
  // A value that rounds to zero loses its minus sign, and zero gets no plus even when a sign is
  // asked for.
  EXPECT_EQ(ReportLevel(-0.04), "0.0");
  EXPECT_EQ(ReportLevel(0.0, true), "0.0");
  EXPECT_EQ(ReportLevel(2.34, true), "+2.3");
  EXPECT_EQ(ReportLevel(-INFINITY), "\u2212\u221e");
  EXPECT_EQ(ReportCount(0), "0");
  EXPECT_EQ(ReportCount(999), "999");
  EXPECT_EQ(ReportCount(1000), "1,000");
  EXPECT_EQ(ReportCount(1234567), "1,234,567");
}

}  // namespace
