// The mix report and the status line's digest, composed from the engine's
// facts; every figure is the fact as the engine gave it.
#include "app/mix_report.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <set>

#include "model/model.h"

namespace {

const char kMinus[] = "\xe2\x88\x92";  // U+2212
const char kDash[] = "\xe2\x80\x94";   // U+2014

// Empty when the fact is missing, so a row built from it keeps its caption with a blank value. The
// default number -1 matches facts that carry no number.
std::string Level(const MixReport& r, const char* key, const char* unit, int number = -1,
                  bool sign = false) {
  const Fact* f = r.Find(key, number);
  if (!f) return std::string();
  return ReportLevel(f->level, sign) + " " + unit;
}

// A missing fact reads as 0, so callers cannot tell it from a counted zero; use Find where that
// matters.
long long Count(const MixReport& r, const char* key, int number = -1) {
  const Fact* f = r.Find(key, number);
  return f ? f->count : 0;
}

// A missing fact reads as empty text, so a test such as == "yes" fails without a check of its own.
std::string Text(const MixReport& r, const char* key, int number = -1) {
  const Fact* f = r.Find(key, number);
  return f ? f->text : std::string();
}

// 1 gives "1 sample", 0 gives "0 samples" and 1234 gives "1,234 samples".
std::string Samples(long long n) { return ReportCount(n) + (n == 1 ? " sample" : " samples"); }

// "not measurable" where the loudness has no figure, and why when it says.
std::string LoudnessText(const MixReport& r, const char* key, int number = -1) {
  const Fact* f = r.Find(key, number);
  if (!f) return std::string();
  if (std::isnan(f->level)) return "not measurable";
  if (f->level == -INFINITY) return "not measurable (silent or below the gate)";
  return ReportLevel(f->level) + " LUFS";
}

// "mixes/a.wav" gives "a.wav"; a path without a slash is returned whole, and one that ends in a
// slash gives an empty name.
std::string FileName(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Rate 48000, bits 24, two channels and container "wav" give "48000 Hz, 24-bit stereo, WAV".
// Stereo and WAV are the fallbacks: any channel count but 1, and any container but "flac" and
// "rf64", ends up there, a missing fact included.
std::string FormatText(const MixReport& r) {
  std::string t = std::to_string(Count(r, "rate")) + " Hz, " + std::to_string(Count(r, "bits")) +
                  "-bit" + (Text(r, "samples") == "float" ? " float" : "") +
                  (Count(r, "channels") == 1 ? " mono" : " stereo");
  const std::string container = Text(r, "container");
  if (container == "flac") return t + ", FLAC";
  return t + (container == "rf64" ? ", RF64" : ", WAV");
}

// The loudness report beyond the integrated loudness, when the engine gave
// it: a range under 3 s of mix is no figure.
void LoudnessReportRows(const MixReport& r, std::vector<ReportRow>& rows) {
  if (const Fact* f = r.Find("loudness-range"))
    rows.push_back({"Loudness range",
                    std::isnan(f->level) ? "not measurable" : ReportLevel(f->level) + " LU"});
  if (r.Find("max-momentary")) rows.push_back({"Max momentary", LoudnessText(r, "max-momentary")});
  if (r.Find("max-short-term"))
    rows.push_back({"Max short-term", LoudnessText(r, "max-short-term")});
}

void FileRows(const MixReport& r, std::vector<ReportRow>& rows) {
  rows.push_back({"File", Text(r, "file")});
  if (const Fact* f = r.Find("seconds")) rows.push_back({"Length", HoursClockText(f->level)});
  rows.push_back({"Format", FormatText(r)});
  rows.push_back({"Peak", Level(r, "peak", "dBFS")});
  std::string loudness = LoudnessText(r, "loudness");
  const std::string mode = Text(r, "loudness-mode");
  // No mode fact, no remark; a mode other than "mono" is worded as dual mono.
  if (!mode.empty()) loudness += mode == "mono" ? " (measured as mono)" : " (as dual mono)";
  rows.push_back({"Loudness", loudness});
  rows.push_back({"True peak", Level(r, "true-peak", "dBTP")});
  LoudnessReportRows(r, rows);
  const long long clipped = Count(r, "clipped");
  rows.push_back({"Clipped", clipped > 0 ? Samples(clipped) : std::string("none")});
  if (Count(r, "damaged") > 0)
    rows.push_back({"Damaged", Samples(Count(r, "damaged")) + " of the tracks replaced by 0"});
}

std::string LimiterText(const MixReport& r) {
  // "delivery.limited" outranks "delivery.gain-only": once the limiter has worked, the text goes
  // on to say by how much, even if both are "yes".
  if (Text(r, "delivery.gain-only") == "yes" && Text(r, "delivery.limited") != "yes")
    return "never (gain only)";
  if (Text(r, "delivery.limited") != "yes") return "not needed";
  std::string t = "held the ceiling, reducing the mix by up to " + Level(r, "delivery.limit", "dB");
  if (const Fact* f = r.Find("delivery.limited-seconds"))
    if (f->level > 0) {
      char b[48];
      // One decimal would turn 0.04 into "0.0 s", so times under 0.05 are worded "less than 0.1 s"
      // instead; 0.26 gives "0.3 s". A zero or NaN time adds nothing to the sentence.
      std::snprintf(b, sizeof b, "%.1f s", f->level);
      t += std::string(", by more than 0.5 dB during ") + (f->level < 0.05 ? "less than 0.1 s" : b);
    }
  return t;
}

void DeliveryRows(const MixReport& r, std::vector<ReportRow>& rows) {
  // Two cases are kept apart here: no target fact means no delivery rows at all, while a target of
  // NaN means a delivery with a ceiling only, which skips the Gain and Target rows.
  const Fact* target = r.Find("delivery.target");
  if (!target) return;
  const bool has_target = !std::isnan(target->level);
  rows.push_back({"Delivery", (has_target ? "target " + Level(r, "delivery.target", "LUFS")
                                          : std::string("no target")) +
                                  ", ceiling " + Level(r, "delivery.ceiling", "dBTP")});
  rows.push_back({"Measured", LoudnessText(r, "delivery.measured-loudness") + ", true peak " +
                                  Level(r, "delivery.measured-true-peak", "dBTP")});
  if (has_target) {
    // A gain that is missing and a gain of NaN read the same: no gain was applied for want of a
    // loudness.
    const Fact* gain = r.Find("delivery.gain");
    rows.push_back({"Gain", gain && !std::isnan(gain->level)
                                ? ReportLevel(gain->level, true) + " dB"
                                : std::string("none (no loudness to bring to the target)")});
  }
  rows.push_back({"Limiter", LimiterText(r)});
  if (!has_target) return;
  // The miss is reported by the presence of its fact, so its absence counts as reached. A level of
  // 1.5 gives "MISSED by 1.5 LU", NaN gives "MISSED" without a figure, and the reason follows when
  // there is one.
  const Fact* missed = r.Find("delivery.missed");
  if (!missed) {
    rows.push_back({"Target", "reached"});
    return;
  }
  const std::string by = std::isnan(missed->level)
                             ? std::string("MISSED")
                             : "MISSED by " + ReportLevel(missed->level) + " LU";
  const std::string why = Text(r, "delivery.missed-why");
  rows.push_back({"Target", by + (why.empty() ? "" : ", because " + why)});
}

void StemRows(const MixReport& r, std::vector<ReportRow>& rows) {
  for (int n = 1; n <= MAX_FACT_STEMS; ++n) {
    // Stems are numbered from 1 without gaps; the first number without a file ends the list, so a
    // stem 3 without a stem 2 would not be shown. MixTroubles stops at the same place when it adds
    // up the clips.
    if (!r.Find("stem.#.file", n)) break;
    std::string t = FileName(Text(r, "stem.#.file", n)) + ": peak " +
                    Level(r, "stem.#.peak", "dBFS", n) + ", " +
                    LoudnessText(r, "stem.#.loudness", n) + ", true peak " +
                    Level(r, "stem.#.true-peak", "dBTP", n, true);
    const long long clipped = Count(r, "stem.#.clipped", n);
    if (clipped > 0) t += ", " + Samples(clipped) + " clipped";
    rows.push_back({"Stem " + std::to_string(n), t});
  }
}

// A slot as the report names it: "channel 3 (bass.wav)", "submix 1
// (Rhythm)", "master".
std::string SlotName(int slot) {
  std::string name;
  // The master is settled before the ranges are tested and goes without its own name. Channels
  // take the slots up to NUM_CHANNELS and submixes the ones after, counted from 1 again: slot
  // NUM_CHANNELS + 2 is "submix 2".
  if (slot == MASTER_SLOT) return "master";
  if (slot <= NUM_CHANNELS)
    name = "channel " + std::to_string(slot);
  else if (slot <= SubmixSlot(NUM_GROUPS))
    name = "submix " + std::to_string(slot - NUM_CHANNELS);
  else
    name = "slot " + std::to_string(slot);
  // A name of "----" counts as no name, like an empty one. The cut keeps a long name from crowding
  // out the figures that follow it in the row.
  const std::string own = CutWithEllipsis(NameBuffer[slot], 60);
  return own.empty() || own == "----" ? name : name + " (" + own + ")";
}

// The strips whose output went beyond full scale, in slot order.
std::vector<int> ClippedStrips(const MixReport& r) {
  // Both the report's rows and the count in MixTroubles come from this list, so the two agree. A
  // strip without a clip fact counts as 0 and is left out.
  std::vector<int> slots;
  for (int slot = 0; slot < NUM_SLOTS; ++slot)
    if (Count(r, "slot.#.clipped", slot) > 0) slots.push_back(slot);
  return slots;
}

void StripRows(const MixReport& r, std::vector<ReportRow>& rows) {
  for (int slot : ClippedStrips(r))
    rows.push_back({"Strip clipped",
                    SlotName(slot) + ": " + Samples(Count(r, "slot.#.clipped", slot)) +
                        " beyond full scale, peak " + Level(r, "slot.#.peak", "dBFS", slot, true)});
}

// The value of a fact as a row shows it.
std::string FactValueText(const Fact& f) {
  // Levels come without a unit, as the kind alone does not tell which one applies. A kind not
  // handled in this switch would show as an empty value.
  switch (f.entry->kind) {
    case FactKind::Level:
      return ReportLevel(f.level);
    case FactKind::Seconds: {
      char b[48];
      std::snprintf(b, sizeof b, "%.3f s", f.level);
      return b;
    }
    case FactKind::Count:
      return ReportCount(f.count);
    case FactKind::Word:
    case FactKind::Text:
      return f.text;
  }
  return std::string();
}

// The keys the rows above compose; every other fact gets a row of its own.
bool Composed(const char* key) {
  // Keep this in step with the rows: a key composed above but not listed here appears twice, and a
  // key listed here without a row is shown nowhere. The prefixes hide whole families, so a new
  // "delivery." fact stays unseen until DeliveryRows uses it; "play." facts have no row in this
  // report.
  static const std::set<std::string> kComposed = {
      "facts",    "warning",  "file",           "seconds",       "rate",
      "channels", "bits",     "samples",        "container",     "loudness-mode",
      "peak",     "loudness", "true-peak",      "clipped",       "damaged",
      "error",    "end",      "loudness-range", "max-momentary", "max-short-term"};
  return kComposed.count(key) > 0 || std::strncmp(key, "delivery.", 9) == 0 ||
         std::strncmp(key, "stem.", 5) == 0 || std::strncmp(key, "slot.", 5) == 0 ||
         std::strncmp(key, "play.", 5) == 0;
}

void OtherRows(const MixReport& r, std::vector<ReportRow>& rows) {
  for (const Fact& f : r.facts) {
    if (Composed(f.entry->key)) continue;
    std::string caption = f.entry->about;
    // A fact without a number has a negative one and keeps the bare caption.
    if (f.number >= 0) caption += " " + std::to_string(f.number);
    rows.push_back({caption, FactValueText(f)});
  }
}

}  // namespace

std::string ReportLevel(double value, bool with_sign) {
  if (std::isnan(value)) return "none";
  if (value == INFINITY) return "+\xe2\x88\x9e";
  if (value == -INFINITY) return std::string(kMinus) + "\xe2\x88\x9e";
  char b[64];
  std::snprintf(b, sizeof b, "%.1f", std::fabs(value));
  // Zero is judged on the rounded text, not on the value: -0.04 prints as "0.0" and must not get a
  // minus, nor 0.04 a plus when signs are asked for.
  const bool zero = std::string(b) == "0.0";
  // The digits come from the absolute value so that the sign can be U+2212 instead of a hyphen:
  // -12.34 gives "12.3" with that minus in front.
  if (value < 0 && !zero) return kMinus + std::string(b);
  return (with_sign && !zero ? "+" : "") + std::string(b);
}

std::string ReportCount(long long count) {
  std::string digits = std::to_string(count < 0 ? 0 : count);
  // Commas go in from the right, so an insertion does not shift the places still to come: 1234567
  // is cut at 4, then at 1, and gives "1,234,567". With three digits or fewer the loop does not
  // run. Negative counts have become 0 before.
  for (int at = static_cast<int>(digits.size()) - 3; at > 0; at -= 3) digits.insert(at, ",");
  return digits;
}

// Lines must be given in the order the engine wrote them, since the first one accepted has to be
// the version. That line sets version and is not stored in facts; later lines are stored only if
// the version is FACTS_VERSION, and the others add to refused.
bool MixReport::Take(const std::string& line) {
  Fact f;
  if (!ParseFactLine(line, f)) {
    ++refused;
    return false;
  }
  if (version == 0) {
    // the first line says the version; a stream of another is not read
    if (std::strcmp(f.entry->key, "facts") != 0) {
      ++refused;
      return false;
    }
    // The count is a long long and version an int, so larger values are held at 1048576 before the
    // conversion. A foreign version returns false but is not counted as refused; the lines after
    // it are.
    version = static_cast<int>(std::min<long long>(f.count, 1 << 20));
    return version == FACTS_VERSION;
  }
  if (version != FACTS_VERSION) {
    ++refused;
    return false;
  }
  facts.push_back(f);
  return true;
}

const Fact* MixReport::Find(const char* key, int number) const {
  // The search runs from the end, so when a key and number come twice the later fact wins. The
  // pointer leads into facts and may dangle after another Take, which can move the vector's
  // elements.
  for (auto it = facts.rbegin(); it != facts.rend(); ++it)
    if (it->number == number && std::strcmp(it->entry->key, key) == 0) return &*it;
  return nullptr;
}

// Unlike Find, this ignores the number and keeps repeated facts, in order of arrival. Its pointers
// too last only until facts changes.
std::vector<const Fact*> MixReport::All(const char* key) const {
  std::vector<const Fact*> all;
  for (const Fact& f : facts)
    if (std::strcmp(f.entry->key, key) == 0) all.push_back(&f);
  return all;
}

bool MixReport::Mixed() const {
  const Fact* end = Find("end");
  // Both are needed: an end other than "mixed", or a mixed end without a file, does not count as a
  // mix.
  return end && end->text == "mixed" && Find("file");
}

std::vector<ReportRow> MixReportRows(const MixReport& r) {
  std::vector<ReportRow> rows;
  // Version 0 means that no version line was accepted, which is not a mismatch. With a foreign
  // version no facts are stored, so this row and the count of refused lines are what the report
  // consists of.
  if (r.version != 0 && r.version != FACTS_VERSION)
    rows.push_back({"Facts", "the engine gives its facts in version " + std::to_string(r.version) +
                                 "; this editor reads version " + std::to_string(FACTS_VERSION)});
  if (r.Find("file")) {
    FileRows(r, rows);
    DeliveryRows(r, rows);
    StemRows(r, rows);
    StripRows(r, rows);
  }
  // These rows do not depend on a file fact, so a run that ended before it wrote one still shows
  // its other facts, warnings and last error.
  OtherRows(r, rows);
  for (const Fact* w : r.All("warning")) rows.push_back({"Warning", w->text});
  if (const Fact* e = r.Find("error")) rows.push_back({"Error", e->text});
  if (r.refused > 0)
    rows.push_back({"Facts", ReportCount(r.refused) + " line" + (r.refused == 1 ? "" : "s") +
                                 " of the engine's facts could not be read"});
  return rows;
}

// An empty list means nothing to point out. The order here is the order in the status line, where
// a cut takes the end first, so the mix's own clipping and a missed target stand at the front.
std::vector<std::string> MixTroubles(const MixReport& r) {
  std::vector<std::string> t;
  const long long clipped = Count(r, "clipped");
  if (clipped > 0)
    t.push_back(ReportCount(clipped) + " clipped sample" + (clipped == 1 ? "" : "s"));
  if (const Fact* missed = r.Find("delivery.missed"))
    t.push_back(std::isnan(missed->level)
                    ? std::string("MISSED the target")
                    : "MISSED the target by " + ReportLevel(missed->level) + " LU");
  long long stem_clips = 0;
  for (int n = 1; n <= MAX_FACT_STEMS && r.Find("stem.#.file", n); ++n)
    stem_clips += Count(r, "stem.#.clipped", n);
  if (stem_clips > 0) t.push_back("stems clipped (" + Samples(stem_clips) + ")");
  const std::size_t strips = ClippedStrips(r).size();
  if (strips > 0)
    t.push_back(std::to_string(strips) + (strips == 1 ? " strip" : " strips") + " clipped");
  if (Count(r, "damaged") > 0) t.push_back(Samples(Count(r, "damaged")) + " damaged");
  const std::size_t warnings = r.All("warning").size();
  if (warnings > 0)
    t.push_back(std::to_string(warnings) + (warnings == 1 ? " warning" : " warnings"));
  if (r.refused > 0) t.push_back("facts unread");
  return t;
}

std::string MixDigest(const MixReport& r) {
  if (!r.Find("file")) return std::string();
  // A missing, NaN or infinite loudness is worded the same here; the reason is left to the report.
  const Fact* loud = r.Find("loudness");
  std::string rest = ": " +
                     (loud && std::isfinite(loud->level) ? ReportLevel(loud->level) + " LUFS"
                                                         : std::string("loudness not measurable")) +
                     ", " + Level(r, "true-peak", "dBTP");
  const std::vector<std::string> troubles = MixTroubles(r);
  if (!troubles.empty()) {
    rest += std::string(" ") + kDash + " ";
    for (std::size_t i = 0; i < troubles.size(); ++i) rest += (i ? ", " : "") + troubles[i];
    rest += ": see the report";
  }
  // a long name gives way, so that what was found is always seen whole
  const std::size_t room = STATUS_CELL - 1 - std::min<std::size_t>(STATUS_CELL - 40, rest.size());
  // The 6 is the length of "Mixed ". With a rest of 50, room is STATUS_CELL - 51 and the name gets
  // STATUS_CELL - 57, so the whole comes to STATUS_CELL - 1. Capping the rest at STATUS_CELL - 40
  // leaves room at 39 or more, which keeps the unsigned subtractions from wrapping; a rest beyond
  // the cap is shortened by the last cut.
  const std::string name = CutWithEllipsis(FileName(Text(r, "file")), room - 6);
  return CutWithEllipsis("Mixed " + name + rest, STATUS_CELL - 1);
}
