// The status line: report, clear and the refresh that shows the last report.
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Output.H>
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "app/control_ui.h"
#include "model/model.h"
#include "support/test_support.h"
#include "widgets/widgets_ui.h"

namespace {

using StatusLineTest = ProjectTest;

TEST_F(StatusLineTest, StartsWithBannerAfterRefresh) { EXPECT_EQ(StatusLine(), "Faderwerk 1.065"); }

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

// A report longer than the line wraps over the status line's rows, which
// span the control window, and the whole text is its tooltip.
TEST_F(StatusLineTest, LongReportWrapsAndIsItsOwnTooltip) {
  ASSERT_NE(ControlWindow, nullptr);
  EXPECT_GE(TextResponse->x() + TextResponse->w(), ControlWindow->w() - 10);
  EXPECT_GE(TextResponse->h(), 2 * TextResponse->textsize());
  const std::string report =
      "Cannot read tracks.txt: the folder /home/someone/projects/a rather long album name/"
      "mixes does not allow new files (No such file or directory)";
  ReportStatus("%s", report.c_str());
  EXPECT_EQ(StatusLine(), report);
  ASSERT_NE(TextResponse->tooltip(), nullptr);
  EXPECT_EQ(std::string(TextResponse->tooltip()), report);
  ClearStatus();
  EXPECT_EQ(TextResponse->tooltip(), nullptr) << "an empty line has no tooltip";
}

}  // namespace
