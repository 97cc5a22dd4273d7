// The clock text of the status line, the engine's report lines and the
// Timeline's read-outs.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <regex>
#include <string>

#include "model/model.h"

namespace {

TEST(ClockText, TimesRoundToTheMillisecondBeforeTheMinute) {
  struct Case {
    double seconds;
    bool with_sign;
    const char* text;
  } cases[] = {
      {479997.0 / 8000, false, "1:00.000"},
      {59.9994, false, "0:59.999"},
      {0, false, "0:00.000"},
      {61.5, false, "1:01.500"},
      {134.5, false, "2:14.500"},
      {3599.9999, false, "60:00.000"},
      {1e12, false, "16666666666:40.000"},
      {-1, false, "0:00.000"},
      {NAN, false, "0:00.000"},
      {INFINITY, false, "0:00.000"},
      {-INFINITY, true, "0:00.000"},
      {NAN, true, "0:00.000"},
      {2.5, true, "0:02.500"},
      {-1, true, "-0:01.000"},
      {-61.5, true, "-1:01.500"},
      {-59.9996, true, "-1:00.000"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ClockText(c.seconds, c.with_sign), c.text) << c.seconds << " " << c.with_sign;
}

// A time that no whole number of milliseconds can hold (a time index of a
// float's largest minutes) still reads as minutes, seconds and milliseconds.
TEST(ClockText, TimesBeyondEveryWholeNumberKeepTheirShape) {
  const std::regex shape("-?[0-9]+:[0-5][0-9]\\.[0-9]{3}");
  for (double t : {60.0 * FLT_MAX, 1e300, DBL_MAX}) {
    EXPECT_TRUE(std::regex_match(ClockText(t), shape)) << ClockText(t);
    EXPECT_TRUE(std::regex_match(ClockText(-t, true), shape)) << ClockText(-t, true);
    EXPECT_EQ(ClockText(-t, true)[0], '-');
  }
  EXPECT_EQ(ClockText(DBL_MAX), ClockText(1e300));
}

// Lengths of the engine's reports: hours once a time rounds to an hour,
// the shorter form below.
TEST(HoursClockText, HoursFromAnHourOn) {
  struct Case {
    double seconds;
    const char* text;
  } cases[] = {
      {0, "0:00.000"},
      {3599.9994, "59:59.999"},
      {3599.9996, "1:00:00.000"},
      {3600, "1:00:00.000"},
      {7501, "2:05:01.000"},
      {36000 + 59 * 60 + 59.5, "10:59:59.500"},
      {86400 * 2, "48:00:00.000"},
      {-5, "0:00.000"},
      {NAN, "0:00.000"},
  };
  for (const Case& c : cases) EXPECT_EQ(HoursClockText(c.seconds), c.text) << c.seconds;
  const std::regex shape("[0-9]+:[0-5][0-9]:[0-5][0-9]\\.[0-9]{3}");
  EXPECT_TRUE(std::regex_match(HoursClockText(1e300), shape)) << HoursClockText(1e300);
}

}  // namespace
