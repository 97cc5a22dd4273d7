// The engine's range checks of the effect rows against the effect table
// that the Effects window builds its sliders from: every value a slider can
// reach is mixed as it stands, and a value one step beyond either end is
// refused or held as the table says.
#include "project/checks.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/effect_params.h"
#include "model/model.h"

namespace sonbus {
namespace {

class EffectChecks : public ::testing::Test {
 protected:
  void SetUp() override {
    ClearInternalArrays();
    std::string error;
    ASSERT_TRUE(CheckProjectValues(warnings_, error)) << error;
    ASSERT_TRUE(warnings_.empty()) << warnings_[0];
  }
  // Switches the block on in slot with every parameter at its initial
  // value, then gives element `element` the value v.
  static void SetRow(const EffectBlock& b, int slot, int element, float v) {
    b.table[slot][0] = 1.0f;
    for (int i = 0; i < b.params; ++i)
      b.table[slot][i + 1] = static_cast<float>(b.param[i].initial);
    b.table[slot][element] = v;
  }
  bool Check() {
    warnings_.clear();
    return CheckProjectValues(warnings_, error_);
  }
  std::vector<std::string> warnings_;
  std::string error_;
};

// Channel 3, submix 2 and the master, as faders.txt names them.
struct SlotCase {
  int slot;
  const char* field;
};
const SlotCase kSlots[] = {{3, "3"}, {SubmixSlot(2), "G 2"}, {MASTER_SLOT, "M"}};

TEST_F(EffectChecks, EverySliderValueIsMixedAsItStands) {
  for (const EffectBlock& b : EFFECT_BLOCKS)
    for (int i = 0; i < b.params; ++i) {
      const EffectParam& p = b.param[i];
      SCOPED_TRACE(std::string(b.key) + " " + p.check_name);
      for (double v : {p.lo, p.initial, p.hi}) {
        const float stored = static_cast<float>(v);
        SetRow(b, 3, i + 1, stored);
        EXPECT_TRUE(Check()) << v << ": " << error_;
        EXPECT_TRUE(warnings_.empty()) << v << ": " << warnings_[0];
        EXPECT_EQ(b.table[3][i + 1], stored);
      }
      ClearInternalArrays();
    }
}

TEST_F(EffectChecks, AStepBeyondEitherEndIsRefusedOrHeldAsTheTableSays) {
  for (const EffectBlock& b : EFFECT_BLOCKS)
    for (int i = 0; i < b.params; ++i)
      for (const SlotCase& s : kSlots)
        for (bool above : {false, true}) {
          const EffectParam& p = b.param[i];
          SCOPED_TRACE(std::string(b.key) + " " + s.field + " " + p.check_name +
                       (above ? " above" : " below"));
          const float beyond = static_cast<float>(above ? p.hi + p.step : p.lo - p.step);
          SetRow(b, s.slot, i + 1, beyond);
          const bool mixed = Check();
          const std::string where =
              std::string("faders.txt: ") + b.key + " " + s.field + ": " + p.check_name + " ";
          if (p.beyond == BeyondRange::Limit) {
            EXPECT_TRUE(mixed) << error_;
            ASSERT_EQ(warnings_.size(), 1u);
            EXPECT_EQ(warnings_[0].rfind(where, 0), 0u) << warnings_[0];
            EXPECT_EQ(b.table[s.slot][i + 1], static_cast<float>(above ? p.hi : p.lo));
          } else if (!above && p.beyond == BeyondRange::RefuseAbove) {
            // a level below its slider's bottom is only quieter
            EXPECT_TRUE(mixed) << error_;
            EXPECT_TRUE(warnings_.empty()) << warnings_[0];
            EXPECT_EQ(b.table[s.slot][i + 1], beyond);
          } else {
            EXPECT_FALSE(mixed);
            EXPECT_EQ(error_.rfind(where, 0), 0u) << error_;
            EXPECT_TRUE(warnings_.empty()) << warnings_[0];
          }
          ClearInternalArrays();
        }
}

TEST_F(EffectChecks, ARowSwitchedOffIsNotChecked) {
  for (const EffectBlock& b : EFFECT_BLOCKS) {
    SCOPED_TRACE(b.key);
    SetRow(b, 3, 1, static_cast<float>(b.param[0].hi + 1000));
    b.table[3][0] = 0.0f;
    EXPECT_TRUE(Check()) << error_;
    EXPECT_TRUE(warnings_.empty()) << warnings_[0];
    ClearInternalArrays();
  }
}

}  // namespace
}  // namespace sonbus
