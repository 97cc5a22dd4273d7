// Pan and send points in faders.txt: the "pp" and "sp" lines inside the
// index blocks, their trailing fields, what a recall passes over or limits,
// that they settle, and that a project without them is written as before.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "document/document.h"
#include "model/model.h"
#include "support/test_support.h"

namespace {

using PanSendPoints = ProjectTest;

void SetPoint(PointParam param, int slot, int index, float value, float ramp = 0, float shape = 1,
              float offset = 0) {
  const PointTables t = TablesOf(param);
  const int cell = TimelineCell(slot, index);
  IndexActiveArray[index] = 1;
  t.active[cell] = 1;
  t.value[cell] = value;
  t.ramp[cell] = ramp;
  t.shape[cell] = shape;
  t.offset[cell] = offset;
}

// The index blocks of a document: everything from the first time line to
// the blank line before the submix state.
std::string Timeline(const std::string& text) {
  const std::size_t from = text.find("\nt\t");
  const std::size_t to = text.rfind("\n\n");
  return text.substr(from + 1, to - from);
}

std::string RecallAndStore(const std::string& text) {
  ClearInternalArrays();
  ApplyMixDocument(text);
  return ComposeMixDocument(text);
}

TEST_F(PanSendPoints, LinesStandInTheirIndexBlockWithOnlyTheTrailingFieldsNeeded) {
  IndexSec[1] = 2;
  SetPoint(PointParam::Level, 3, 1, -6);
  SetPoint(PointParam::Pan, 3, 1, -40);
  SetPoint(PointParam::Pan, SubmixSlot(2), 1, 25, 1.5f);
  SetPoint(PointParam::Pan, 9, 1, 10, 0, 2);
  SetPoint(PointParam::Pan, 7, 0, 100, 0, 1, 0.25f);
  SetPoint(PointParam::Send1, 3, 1, -12.5f, 0.5f);
  SetPoint(PointParam::Send2, SubmixSlot(1), 1, -144);
  EXPECT_EQ(Timeline(ComposeMixDocument("")),
            "t\t0\t0.000\t0\n"
            "pp\t7\t100.0\t0.000\t1.000\t0.250\n"
            "\n\n"
            "t\t0\t2.000\t0\n"
            "v\t3\t-6.00\n"
            "pp\t3\t-40.0\n"
            "pp\t9\t10.0\t0.000\t2.000\n"
            "pp\tG\t2\t25.0\t1.500\n"
            "sp\t3\t1\t-12.5\t0.500\n"
            "sp\tG\t1\t2\t-144.0\n");
}

TEST_F(PanSendPoints, ReadBackWithMissingTrailingFieldsAsAPlainPoint) {
  const std::string text =
      "Mix\nt\t0\t0.000\t0\npp\t3\t-40\t2\npp\tG\t2\t30\nsp\t4\t2\t-6\t1\t0.5\t0.25\nend\n";
  ClearInternalArrays();
  PanShape[TimelineCell(3, 0)] = 7;  // a recall starts from the defaults
  ApplyMixDocument(text);
  const int c3 = TimelineCell(3, 0);
  EXPECT_EQ(PanActive[c3], 1);
  EXPECT_EQ(PanPoint[c3], -40);
  EXPECT_EQ(PanRamp[c3], 2);
  EXPECT_EQ(PanShape[c3], 1);
  EXPECT_EQ(PanOffset[c3], 0);
  EXPECT_EQ(PanActive[TimelineCell(SubmixSlot(2), 0)], 1);
  EXPECT_EQ(PanPoint[TimelineCell(SubmixSlot(2), 0)], 30);
  const int c4 = TimelineCell(4, 0);
  EXPECT_EQ(Send2Active[c4], 1);
  EXPECT_EQ(Send1Active[c4], 0);
  EXPECT_EQ(Send2Level[c4], -6);
  EXPECT_EQ(Send2Ramp[c4], 1);
  EXPECT_EQ(Send2Shape[c4], 0.5f);
  EXPECT_EQ(Send2Offset[c4], 0.25f);
}

// Lines that name no slot that can carry them, no reverb, or no index are
// passed over and touch nothing else; the store then leaves them out.
TEST_F(PanSendPoints, LinesWithoutAPlaceArePassedOver) {
  const std::string text =
      "Mix\npp\t3\t50\nt\t0\t0.000\t0\n"
      "pp\t137\t50\npp\tM\t50\npp\tG\t9\t50\nsp\tM\t1\t-6\nsp\t3\t3\t-6\nsp\t140\t1\t-"
      "6\nsp\t3\t0\t-6\nend\n";
  ClearInternalArrays();
  ApplyMixDocument(text);
  for (PointParam p : {PointParam::Pan, PointParam::Send1, PointParam::Send2})
    for (int slot = 0; slot < NUM_SLOTS; ++slot) EXPECT_FALSE(HasPoints(slot, p)) << slot;
  EXPECT_EQ(Timeline(ComposeMixDocument(text)), "t\t0\t0.000\t0\n");
}

TEST_F(PanSendPoints, OutOfRangeValuesAreLimitedAndNamedLikeLevels) {
  ClearInternalArrays();
  ApplyMixDocument(
      "Mix\nt\t0\t0.000\t0\npp\t3\t150\t-1\nsp\tG\t2\t1\t6\t0\t20\nsp\t4\t2\t-200\nend\n");
  std::vector<std::string> limited;
  LimitRecalledTimeline(limited);
  EXPECT_EQ(limited, (std::vector<std::string>{
                         "pp 3 (time index 1) 150 read as 100",
                         "pp 3 (time index 1) ramp -1 read as 0",
                         "sp G 2 1 (time index 1) 6 read as 0",
                         "sp G 2 1 (time index 1) shape 20 read as 8",
                     }));
  // far below the slider's bottom a send is only quieter: kept
  EXPECT_EQ(Send2Level[TimelineCell(4, 0)], -200);
  EXPECT_EQ(DescribeLimitedValues("faders.txt", limited),
            "faders.txt: 4 values were out of range; first: pp 3 (time index 1) 150 read as 100");
}

TEST_F(PanSendPoints, StoreOfARecallSettles) {
  const std::string text =
      "Mix\nt\t0\t0.000\t0\npp\t3\t12.5\t0.0004\t1.0004\nsp\t3\t1\t-6.05\t\t\t0.5\n"
      "pp\t3\t-7\nt\t0\t1.000\t0\nsp\tG\t2\t2\tnan\tx\npp\t5\t-0.2\nend\n";
  const std::string s1 = RecallAndStore(text);
  EXPECT_EQ(RecallAndStore(s1), s1);
  EXPECT_NE(s1.find("pp\t3\t-7.0\n"), std::string::npos) << s1;  // the later line wins
  // a run of tabs is one separator, as on every line: 0.5 is the ramp
  EXPECT_NE(s1.find("sp\t3\t1\t-6.1\t0.500\n"), std::string::npos) << s1;
}

// A send that is off but automated feeds its reverb: the reverb's lines are
// written as for a send that is on.
TEST_F(PanSendPoints, AnAutomatedSendWritesItsReverbsSettings) {
  ClearInternalArrays();
  EXPECT_EQ(ComposeMixDocument("").find("rtn\t"), std::string::npos);
  SetPoint(PointParam::Send1, 3, 0, -6);
  const std::string text = ComposeMixDocument("");
  EXPECT_NE(text.find("rtn\t0.0\t150.0\n"), std::string::npos) << text;
  EXPECT_EQ(text.find("trtn\t"), std::string::npos) << text;
}

// Points at an index that is not in use are not written, as levels are not.
TEST_F(PanSendPoints, PointsOfAnInactiveIndexAreNotWritten) {
  ClearInternalArrays();
  SetPoint(PointParam::Pan, 3, 4, 20);
  IndexActiveArray[4] = 0;
  EXPECT_EQ(Timeline(ComposeMixDocument("")), "t\t0\t0.000\t0\n");
  EXPECT_FALSE(HasPoints(3, PointParam::Pan));
}

}  // namespace
