// The effect table itself: each effect table of the project appears once,
// under a key of the mix document and as an effect block of the project's
// catalogue, and every slider range can be reached in whole steps and
// written without losing a step.
#include "model/effect_params.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>

#include "document/document.h"
#include "model/catalogue.h"
#include "model/model.h"

namespace {

TEST(EffectTable, EachEffectTableOnceUnderAKeyOfTheMixDocumentAndInTheCatalogue) {
  std::set<const void*> tables;
  std::set<std::string> keys;
  for (const EffectBlock& b : EFFECT_BLOCKS) {
    SCOPED_TRACE(b.key);
    EXPECT_TRUE(tables.insert(b.table).second) << "listed twice";
    EXPECT_TRUE(keys.insert(b.key).second) << "key used twice";
    const char* key = FindKey(b.key);
    ASSERT_NE(key, nullptr) << "the reader does not know the key";
    EXPECT_STREQ(key, b.key);
    EXPECT_EQ(FindEffectBlock(b.table), &b);
    EXPECT_GE(b.params, 1);
    EXPECT_LE(b.params, MAX_EFFECT_PARAMS);
    EXPECT_LT(b.params, EFFECT_ROW);
    const auto catalogue = ProjectCatalogue();
    EXPECT_EQ(std::count_if(catalogue.begin(), catalogue.end(),
                            [&b](const CatalogueEntry& e) {
                              return e.where.table == b.table && e.undo == UndoKind::Effect;
                            }),
              1)
        << "not an effect block of the catalogue";
    EXPECT_EQ(EffectElementUndoName(b, 0), std::string("on/off"));
    EXPECT_EQ(EffectElementUndoName(b, b.params + 1), nullptr);
  }
  EXPECT_EQ(FindEffectBlock(nullptr), nullptr);
}

TEST(EffectTable, EveryRangeIsWholeStepsAndItsStepsAreWrittenExactly) {
  for (const EffectBlock& b : EFFECT_BLOCKS)
    for (int i = 0; i < b.params; ++i) {
      const EffectParam& p = b.param[i];
      SCOPED_TRACE(std::string(b.key) + " " + p.undo_name);
      EXPECT_LT(p.lo, p.hi);
      EXPECT_GT(p.step, 0);
      const double steps = (p.hi - p.lo) / p.step;
      EXPECT_NEAR(steps, std::round(steps), 1e-6) << "the top is not a whole number of steps";
      EXPECT_GE(p.initial, p.lo);
      EXPECT_LE(p.initial, p.hi);
      // the writer keeps every step the slider can take
      EXPECT_GE(p.decimals, StepDecimals(p.step));
      EXPECT_LE(p.decimals, 3);
      EXPECT_NE(p.label, nullptr);
      EXPECT_NE(p.unit, nullptr);
      EXPECT_NE(p.check_name, nullptr);
      EXPECT_NE(p.undo_name, nullptr);
    }
}

}  // namespace
