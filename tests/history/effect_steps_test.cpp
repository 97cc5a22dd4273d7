// Undo steps of the effect rows take their names from the effect table.
#include <gtest/gtest.h>

#include <string>

#include "history/history.h"
#include "model/effect_params.h"
#include "model/model.h"
#include "support/test_support.h"

namespace {

using EffectSteps = ProjectTest;

// A change of each element of each block, in channel 5, submix 3 and the
// master, is one step named "<block> <element> of <slot>" (element 0 is the
// switch), and undoing it restores the value.
TEST_F(EffectSteps, EachElementIsNamedFromTheTable) {
  struct SlotCase {
    int slot;
    const char* name;
  };
  const SlotCase slots[] = {
      {5, "channel 5"}, {SubmixSlot(3), "submix 3"}, {MASTER_SLOT, "the master"}};
  HistoryReset();
  for (const EffectBlock& b : EFFECT_BLOCKS)
    for (const SlotCase& s : slots)
      for (int e = 0; e <= b.params; ++e) {
        const std::string element = e == 0 ? "on/off" : b.param[e - 1].undo_name;
        const std::string expected = std::string(b.undo_name) + " " + element + " of " + s.name;
        float& value = b.table[s.slot][e];
        const float old = value;
        value = old + 1;
        HistoryCheckpoint();
        EXPECT_EQ(HistoryUndo(), expected);
        EXPECT_EQ(value, old) << expected;
      }
}

}  // namespace
