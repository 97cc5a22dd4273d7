// The status line: report, clear and the refresh that shows the last report.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "model/model.h"
#include "app/app.h"
#include "widgets/widgets.h"
#include "faders/faders.h"
#include "support/test_support.h"

namespace {

using StatusLineTest = ProjectTest;

TEST_F(StatusLineTest, StartsWithBannerAfterRefresh) {
  EXPECT_EQ(StatusLine(), "Faderwerk 1.065");
}

TEST_F(StatusLineTest, ReportClearAndRefresh) {
  ReportStatus("Read %i bytes from faders.txt", 42);
  EXPECT_EQ(StatusLine(), "Read 42 bytes from faders.txt");
  EXPECT_STREQ(tbuffer, "Read 42 bytes from faders.txt");
  ClearStatus();
  EXPECT_EQ(StatusLine(), "");
  EXPECT_STREQ(tbuffer, "Read 42 bytes from faders.txt");
  UpdateGUI();
  EXPECT_EQ(StatusLine(), "Read 42 bytes from faders.txt");
}

TEST_F(StatusLineTest, LongReportIsCutToTheBuffer) {
  const std::string longText(400, 'x');
  ReportStatus("%s", longText.c_str());
  EXPECT_EQ(std::strlen(tbuffer), 255u);
  EXPECT_EQ(StatusLine(), std::string(255, 'x'));
}

}  // namespace
