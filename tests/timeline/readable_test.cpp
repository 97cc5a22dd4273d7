// What keeps the Timeline readable: the toolbar's groups wrap onto rows as
// the window's width needs, and index labels fit the room before the next
// line.
#include <gtest/gtest.h>

#include <string>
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

// Labels in a font of 5 pixels per character (a UTF-8 character counts once).
TEST(IndexLabels, FitTheRoomWithAnEllipsisOrNotAtAll) {
  const auto width = [](const std::string& t) {
    int n = 0;
    for (unsigned char c : t) n += (c & 0xC0) != 0x80;
    return 5 * n;
  };
  struct Case {
    std::string number, cue;
    int room;
    std::string shown;
  };
  const Case cases[] = {
      {"12", "Bridge", 45, "12 Bridge"},            // whole: 9 characters
      {"12", "Bridge", 44, "12 Brid\xe2\x80\xa6"},  // 8 with the ellipsis
      {"12", "Bridge", 25, "12 B\xe2\x80\xa6"},
      {"12", "Bridge", 24, "12"},  // no cue letter fits: the number alone
      {"12", "Bridge", 10, "12"},
      {"12", "Bridge", 9, ""},  // not even the number: nothing, never "1"
      {"7", "", 5, "7"},
      {"3", "\xc3\xa9t\xc3\xa9", 20, "3 \xc3\xa9\xe2\x80\xa6"},  // "3 é…": never half of "é"
  };
  for (const Case& c : cases)
    EXPECT_EQ(FitIndexLabel(c.number, c.cue, c.room, width), c.shown) << c.cue << " in " << c.room;
}

}  // namespace
