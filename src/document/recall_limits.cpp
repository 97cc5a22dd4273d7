// What a recalled mix document may hold beyond what the Faders window's
// controls take, brought within them and noted, so that the screen, the next
// store and the mix agree on one value.
#include <cmath>
#include <string>
#include <vector>

#include "document/document.h"
#include "model/model.h"

namespace {

// A slot as its level line names it: "3", "G 2", "M", "vca 2" (a pan line
// names the slot by its number).
std::string SlotText(int slot) {
  if (slot == MASTER_SLOT) return "M";
  if (slot >= VcaSlot(1)) return "vca " + std::to_string(slot - VcaSlot(1) + 1);
  if (slot >= SubmixSlot(1)) return "G " + std::to_string(slot - NUM_CHANNELS);
  return std::to_string(slot);
}

std::string Number(double v) { return ReportedNumber(v); }

// Keeps cell within lowest..highest, noting "<what> <old> read as <new>".
void Limit(float& cell, double lowest, double highest, const std::string& what,
           std::vector<std::string>& limited) {
  if (cell >= lowest && cell <= highest) return;
  const float kept = static_cast<float>(cell < lowest ? lowest : highest);
  limited.push_back(what + " " + Number(cell) + " read as " + Number(kept));
  cell = kept;
}

void LimitIndexTime(int i, std::vector<std::string>& limited) {
  auto where = [i] { return "t (time index " + std::to_string(i + 1) + ")"; };
  // Minutes are written whole: a fraction of a minute moves into the
  // seconds, so the index keeps its time.
  const float minutes = IndexMin[i];
  if (std::isfinite(minutes) && minutes != std::floor(minutes)) {
    IndexMin[i] = std::floor(minutes);
    IndexSec[i] = static_cast<float>(IndexSec[i] + (minutes - IndexMin[i]) * 60.0);
    limited.push_back(where() + " " + Number(minutes) + " min read as " + Number(IndexMin[i]) +
                      " min " + Number(IndexSec[i]) + " s");
  }
  // Milliseconds are written whole too.
  const float msec = IndexMsec[i];
  if (std::isfinite(msec) && msec != std::floor(msec)) {
    IndexMsec[i] = std::round(msec);
    limited.push_back(where() + " " + Number(msec) + " ms read as " + Number(IndexMsec[i]) + " ms");
  }
}

// The pan or send points of param: values within lowest..highest, ramps
// not below 0, shapes within the Faders window's; key names them as their
// lines do ("pp 3", "sp G 2 1").
void LimitPoints(PointParam param, double lowest, double highest,
                 std::vector<std::string>& limited) {
  const PointTables t = TablesOf(param);
  for (int slot = 0; slot < NUM_SLOTS; ++slot) {
    for (int i = 0; i < NUM_INDICES; ++i) {
      const int cell = TimelineCell(slot, i);
      if (t.active[cell] != 1) continue;
      std::string at = param == PointParam::Pan
                           ? "pp " + SlotText(slot)
                           : "sp " + SlotText(slot) + (param == PointParam::Send1 ? " 1" : " 2");
      at += " (time index " + std::to_string(i + 1) + ")";
      Limit(t.value[cell], lowest, highest, at, limited);
      if (t.ramp[cell] < 0) Limit(t.ramp[cell], 0, INFINITY, at + " ramp", limited);
      if (!(t.shape[cell] >= SHAPE_LOWEST && t.shape[cell] <= SHAPE_HIGHEST))
        Limit(t.shape[cell], SHAPE_LOWEST, SHAPE_HIGHEST, at + " shape", limited);
    }
  }
}

}  // namespace

void LimitRecalledTimeline(std::vector<std::string>& limited) {
  for (int i = 0; i < NUM_INDICES; ++i) LimitIndexTime(i, limited);
  for (int slot = 0; slot < NUM_SLOTS; ++slot) {
    for (int i = 0; i < NUM_INDICES; ++i) {
      const int cell = TimelineCell(slot, i);
      // "v 3 (time index 2)": named only for a value that is limited.
      auto at = [slot, i](const char* key) {
        return std::string(key) + " " + SlotText(slot) + " (time index " + std::to_string(i + 1) +
               ")";
      };
      // Below -144 dB is silence for every reader: only the top is kept.
      if (Volume[cell] > LEVEL_TOP_DB)
        Limit(Volume[cell], -INFINITY, LEVEL_TOP_DB, at("v"), limited);
      if (Ramp[cell] < 0) Limit(Ramp[cell], 0, INFINITY, at("rmp"), limited);
      if (!(Shape[cell] >= SHAPE_LOWEST && Shape[cell] <= SHAPE_HIGHEST))
        Limit(Shape[cell], SHAPE_LOWEST, SHAPE_HIGHEST, at("shape"), limited);
    }
  }
  // "p 3": a pan line names the slot by its number.
  for (int slot = 0; slot < NUM_SLOTS; ++slot)
    Limit(Pan[slot], -PAN_LIMIT, PAN_LIMIT, "p " + std::to_string(slot), limited);
  // Pans within the strips' range; a send above 0 dB is held there (below
  // the slider's bottom it is only quieter, down to silence).
  LimitPoints(PointParam::Pan, -PAN_LIMIT, PAN_LIMIT, limited);
  LimitPoints(PointParam::Send1, -INFINITY, SEND_TOP_DB, limited);
  LimitPoints(PointParam::Send2, -INFINITY, SEND_TOP_DB, limited);
}

std::string DescribeLimitedValues(const char* file, const std::vector<std::string>& limited) {
  if (limited.empty()) return std::string();
  std::string out = file;
  if (limited.size() == 1)
    out += ": 1 value was out of range: ";
  else
    out += ": " + std::to_string(limited.size()) + " values were out of range; first: ";
  return out + limited.front();
}
