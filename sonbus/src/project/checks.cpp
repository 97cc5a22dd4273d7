#include "project/checks.h"

#include <cmath>
#include <cstdio>
#include <limits>

#include "model/effect_params.h"
#include "model/model.h"

namespace sonbus {

namespace {

constexpr double kOpen = std::numeric_limits<double>::infinity();

// What a value beyond its control's range does to the project.
enum class Beyond {
  Refuse,  // a level or gain: no guess at what was meant is safe
  Limit,   // a setting of an effect: held to the control's range
};

// A setting outside the effect rows: the reverbs' and the render's.
struct GlobalParam {
  const char* file;
  const char* key;
  const char* what;
  float* value;
  double lo, hi;
  const char* unit;
  Beyond beyond;
  int uses;  // 1: the reverb, 2: the tap reverb, 0: every render
};

std::string Number(double v) {
  char b[48];
  std::snprintf(b, sizeof b, "%g", v);
  return b;
}

std::string WithUnit(double v, const char* unit) {
  return *unit ? Number(v) + " " + unit : Number(v);
}

std::string RangeText(double lo, double hi, const char* unit) {
  if (lo == -kOpen) return "up to " + WithUnit(hi, unit);
  if (hi == kOpen) return WithUnit(lo, unit) + " or more";
  return Number(lo) + " .. " + WithUnit(hi, unit);
}

// The channel field of a slot as faders.txt writes it.
std::string SlotField(int slot) {
  if (slot == MASTER_SLOT) return "M";
  if (slot >= SubmixSlot(1) && slot <= SubmixSlot(NUM_GROUPS))
    return "G " + std::to_string(slot - NUM_CHANNELS);
  return std::to_string(slot);
}

class Checker {
 public:
  Checker(std::vector<std::string>& warnings, std::string& error)
      : warnings_(warnings), error_(error) {}

  // where: "faders.txt: band1 G 2"; what: "EQ gain". The value is checked
  // against [lo, hi] and refused or held there.
  template <typename T>
  void Check(const std::string& where, T& value, double lo, double hi, const char* unit,
             Beyond beyond, const char* what) {
    const double v = value;
    if (v >= lo && v <= hi) return;
    const std::string said = where + ": " + what + " " + WithUnit(v, unit) +
                             " is beyond the control's range (" + RangeText(lo, hi, unit) + ")";
    if (beyond == Beyond::Refuse) {
      if (error_.empty()) error_ = said + "; the project is not mixed";
      return;
    }
    value = static_cast<T>(v < lo ? lo : hi);
    warnings_.push_back(said + "; mixed with " + WithUnit(value, unit));
  }
  bool Failed() const { return !error_.empty(); }

 private:
  std::vector<std::string>& warnings_;
  std::string& error_;
};

bool On(const float (&row)[EFFECT_ROW]) { return row[0] == 1.0f; }

// Every parameter of every switched-on effect row, against its control's
// range in the effect table.
void CheckEffects(Checker& check) {
  for (const EffectBlock& b : EFFECT_BLOCKS)
    for (int i = 0; i < b.params; ++i) {
      const EffectParam& p = b.param[i];
      const double lo = p.beyond == BeyondRange::RefuseAbove ? -kOpen : p.lo;
      const Beyond beyond = p.beyond == BeyondRange::Limit ? Beyond::Limit : Beyond::Refuse;
      for (int slot = 0; slot <= SubmixSlot(NUM_GROUPS); ++slot) {
        if (!On(b.table[slot])) continue;
        const std::string where = std::string("faders.txt: ") + b.key + " " + SlotField(slot);
        check.Check(where, b.table[slot][i + 1], lo, p.hi, p.unit, beyond, p.check_name);
      }
    }
}

// The pan and send points that are rendered: a pan is held to the strip's
// range; a send above 0 dB is refused as a static send above it is (below
// the slider's bottom it is only quieter).
void CheckPanAndSendPoints(Checker& check) {
  const struct {
    PointParam param;
    const char* key;
    const char* what;
  } kinds[] = {{PointParam::Pan, "pp ", "pan"},
               {PointParam::Send1, "sp ", "reverb send level"},
               {PointParam::Send2, "sp ", "tap reverb send level"}};
  for (const auto& k : kinds) {
    const PointTables t = TablesOf(k.param);
    for (int slot = 1; slot <= SubmixSlot(NUM_GROUPS); ++slot)
      for (int i = 0; i < NUM_INDICES; ++i) {
        const int cell = TimelineCell(slot, i);
        if (IndexActiveArray[i] != 1 || t.active[cell] != 1) continue;
        std::string where = std::string("faders.txt: ") + k.key + SlotField(slot);
        if (k.param != PointParam::Pan) where += k.param == PointParam::Send1 ? " 1" : " 2";
        where += " (time index " + std::to_string(i + 1) + ")";
        if (k.param == PointParam::Pan)
          check.Check(where, t.value[cell], -PAN_LIMIT, PAN_LIMIT, "", Beyond::Limit, k.what);
        else
          check.Check(where, t.value[cell], -kOpen, SEND_TOP_DB, "dB", Beyond::Refuse, k.what);
        check.Check(where, t.shape[cell], SHAPE_LOWEST, SHAPE_HIGHEST, "", Beyond::Limit,
                    "ramp shape");
        check.Check(where, t.ramp[cell], 0, kOpen, "s", Beyond::Limit, "ramp");
      }
  }
}

// Levels and ramp shapes of the automation points that are rendered, and
// the pans.
void CheckTimeline(Checker& check) {
  for (int slot = 0; slot < NUM_SLOTS; ++slot)
    for (int i = 0; i < NUM_INDICES; ++i) {
      const int cell = TimelineCell(slot, i);
      if (IndexActiveArray[i] != 1 || ChanActive[cell] != 1) continue;
      const bool vca = slot >= VcaSlot(1);
      const std::string where =
          std::string("faders.txt: ") +
          (vca ? "vca " + std::to_string(slot - VcaSlot(1) + 1) : "v " + SlotField(slot)) +
          " (time index " + std::to_string(i + 1) + ")";
      // -144 dB and below is silence, shown as -inf: no bottom
      check.Check(where, Volume[cell], -kOpen, LEVEL_TOP_DB, "dB", Beyond::Refuse, "fader level");
      check.Check(where, Shape[cell], SHAPE_LOWEST, SHAPE_HIGHEST, "", Beyond::Limit, "ramp shape");
      // a ramp below 0 s would be a step without a word; the editor reads
      // it as 0 and says so too
      check.Check(where, Ramp[cell], 0, kOpen, "s", Beyond::Limit, "ramp");
    }
  for (int slot = 0; slot <= SubmixSlot(NUM_GROUPS); ++slot)
    check.Check("faders.txt: p " + SlotField(slot), Pan[slot], -PAN_LIMIT, PAN_LIMIT, "",
                Beyond::Limit, "pan");
  CheckPanAndSendPoints(check);
}

void CheckGlobals(Checker& check) {
  bool uses[3] = {true, false, false};
  for (int slot = 0; slot <= SubmixSlot(NUM_GROUPS); ++slot) {
    uses[1] = uses[1] || On(Prev[slot]);
    uses[2] = uses[2] || On(Ptrev[slot]);
  }
  // clang-format off
  const GlobalParam params[] = {
      {"faders.txt", "rtn", "reverb return level", &Prtn[0], -kOpen, 0, "dB", Beyond::Refuse, 1},
      {"faders.txt", "trtn", "tap reverb return level", &Ptrtn[0], -kOpen, 0, "dB", Beyond::Refuse, 2},
      {"faders.txt", "rtn", "reverb room length", &Prtn[1], 25, 1000, "ft", Beyond::Limit, 1},
      {"faders.txt", "width", "reverb width", &Prev_width, 0, 100, "", Beyond::Limit, 1},
      {"faders.txt", "pos", "reverb position (front / back)", &Prev_position[0], 0, 100, "", Beyond::Limit, 1},
      {"faders.txt", "pos", "reverb position (left / right)", &Prev_position[1], 0, 100, "", Beyond::Limit, 1},
      {"faders.txt", "pos", "reverb position (floor / ceiling)", &Prev_position[2], 0, 100, "", Beyond::Limit, 1},
      {"faders.txt", "trtn", "tap reverb room length", &Ptrtn[1], 25, 500, "ft", Beyond::Limit, 2},
      {"faders.txt", "trtn", "tap count", &Ptrtn[2], 1, 11, "", Beyond::Limit, 2},
      {"prefs.txt", "pan", "pan law", &PanlawStore, 0, PAN_LAW_HIGHEST, "dB", Beyond::Limit, 0},
  };
  // clang-format on
  for (const GlobalParam& p : params)
    if (uses[p.uses])
      check.Check(std::string(p.file) + ": " + p.key, *p.value, p.lo, p.hi, p.unit, p.beyond,
                  p.what);
  if (uses[1] && Prhp[0] == 1.0f)
    check.Check("faders.txt: rhp", Prhp[1], 60, 1000, "Hz", Beyond::Limit, "reverb high-pass");
  if (uses[1] && Prlp[0] == 1.0f)
    check.Check("faders.txt: rlp", Prlp[1], 2000, 12000, "Hz", Beyond::Limit, "reverb low-pass");
  check.Check("prefs.txt: dither", DitherBits, 0, DITHER_HIGHEST, "bits", Beyond::Limit, "dither");
}

}  // namespace

bool CheckProjectValues(std::vector<std::string>& warnings, std::string& error) {
  error.clear();
  Checker check(warnings, error);
  CheckTimeline(check);
  CheckEffects(check);
  CheckGlobals(check);
  return !check.Failed();
}

bool RenderLengthAllowed(long long head, long long body, long long tail, double fs,
                         std::string& error) {
  const double seconds = (static_cast<double>(head) + body + tail) / fs;
  if (seconds <= MAX_RENDER_SECONDS) return true;
  char b[256];
  std::snprintf(b, sizeof b,
                "the mix would be %.1f hours long (head %g s, range %g s, tail %g s); a mix is "
                "at most %g hours: check head, tail, the preview length, Xin and Xout",
                seconds / 3600, head / fs, body / fs, tail / fs, MAX_RENDER_SECONDS / 3600);
  error = b;
  return false;
}

}  // namespace sonbus
