/*
 * Gathers the strips' levels block by block during a render and writes them into the summary at
 * its end. The first block fixes the list of slots; the levels of later blocks are matched to it
 * by position.
 */
#include "render/mix_levels.h"

#include <algorithm>
#include <cmath>

#include "dsp/dsp.h"
#include "model/model.h"

namespace sonbus {

void MixLevels::Take(const BlockLevels& levels, const OutputBlock&) {
  if (slots_.empty()) {
    slots_ = levels.slots;
    peak_.assign(slots_.size(), 0.0f);
    over_.assign(slots_.size(), 0);
  }
  for (std::size_t k = 0; k < slots_.size(); ++k) {
    const LevelChunks& c = *levels.levels[k];
    for (int i = 0; i < c.chunks; ++i) {
      peak_[k] = std::max(peak_[k], c.peak[i]);
      over_[k] += c.over[i];
    }
  }
}

void MixLevels::Into(RenderSummary& summary) const {
  summary.slots.clear();
  for (std::size_t k = 0; k < slots_.size(); ++k) {
    SlotSummary s;
    s.slot = slots_[k];
    s.peak_db = peak_[k] > 0 ? GainToDb(peak_[k]) : -INFINITY;
    s.clipped = over_[k];
    // The master takes the mix's own figures, so these must be in the summary before this call.
    if (s.slot == MASTER_SLOT) {
      s.peak_db = summary.peak_db;
      s.clipped = summary.clipped;
    }
    summary.slots.push_back(s);
  }
}

}  // namespace sonbus
