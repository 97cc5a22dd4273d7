// The Timeline's toolbar groups wrap onto rows as the window's width needs.
#include <gtest/gtest.h>

#include <vector>

#include "timeline/timeline.h"

namespace {

TEST(Toolbar, GroupsWrapOntoRowsAsTheWidthNeeds) {
  const std::vector<int> widths = {220, 340, 158, 98};
  struct Case {
    int width;
    std::vector<std::pair<int, int>> places;  // x and row of each group
  };
  const Case cases[] = {
      {1000, {{46, 0}, {272, 0}, {618, 0}, {782, 0}}},
      {880, {{46, 0}, {272, 0}, {618, 0}, {782, 0}}},  // just fits
      {879, {{46, 0}, {272, 0}, {618, 0}, {8, 1}}},
      {416, {{46, 0}, {8, 1}, {8, 2}, {172, 2}}},
      {100, {{46, 0}, {8, 1}, {8, 2}, {8, 3}}},  // a group wider than the row keeps one
  };
  for (const Case& c : cases) {
    const std::vector<ToolbarPlace> got = WrapToolbar(widths, 46, 8, 6, c.width);
    ASSERT_EQ(got.size(), c.places.size());
    for (std::size_t k = 0; k < got.size(); ++k) {
      EXPECT_EQ(got[k].x, c.places[k].first) << c.width << " group " << k;
      EXPECT_EQ(got[k].row, c.places[k].second) << c.width << " group " << k;
    }
  }
}

}  // namespace
