// The strips' levels over a whole render, for the meters' clip lights after
// a mix: each metered strip's highest peak and its samples beyond full
// scale.
#pragma once

#include <vector>

#include "console/levels.h"
#include "plan/summary.h"

namespace sonbus {

class MixLevels : public LevelTap {
 public:
  void Take(const BlockLevels& levels, const OutputBlock& out) override;
  // Into the summary's slots; the master's are the written file's figures.
  void Into(RenderSummary& summary) const;

 private:
  std::vector<int> slots_;
  std::vector<float> peak_;
  std::vector<long long> over_;
};

}  // namespace sonbus
