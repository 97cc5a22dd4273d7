// The store's number formatting must equal printf's fixed-point forms byte
// for byte: the engine and older files rely on them.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>

#include "document/document.h"

namespace {

// The reference text. The largest float has 39 digits before the point, so sign, point and three
// decimals still fit the buffer easily.
std::string Printf(float v, int decimals) {
  char buf[512];
  std::snprintf(buf, sizeof buf, "%.*f", decimals, static_cast<double>(v));
  return buf;
}

// Starts from a non-empty string, so an AppendFixed that overwrote its target instead of appending
// would fail too; the "x" is then taken off.
std::string Fast(float v, int decimals) {
  std::string out = "x";
  AppendFixed(out, v, decimals);
  return out.substr(1);
}

TEST(NumberFormat, EdgeValuesMatchPrintf) {
  // Holds exact ties (0.125 at two decimals), values just below a tie in binary (1.005f is about
  // 1.004999995), negatives that round to zero but keep their sign ("-0.00"), numbers beyond the
  // 32-bit integer range, and the non-finite ones.
  const float values[] = {0.0f,
                          -0.0f,
                          0.5f,
                          1.5f,
                          2.5f,
                          -0.5f,
                          0.125f,
                          0.0625f,
                          -0.001f,
                          -0.004f,
                          0.005f,
                          0.015f,
                          12.6f,
                          -144.0f,
                          -3.5f,
                          1e-7f,
                          -1e-7f,
                          99.995f,
                          1234567.f,
                          3e9f,
                          -3e9f,
                          1e20f,
                          -1e30f,
                          16777216.f,
                          0.0005f,
                          0.0015f,
                          2.675f,
                          1.005f,
                          std::numeric_limits<float>::infinity(),
                          -std::numeric_limits<float>::infinity(),
                          std::numeric_limits<float>::quiet_NaN(),
                          std::numeric_limits<float>::max(),
                          std::numeric_limits<float>::denorm_min()};
  for (float v : values)
    for (int d = 0; d <= 3; ++d) EXPECT_EQ(Fast(v, d), Printf(v, d)) << v << " %." << d << "f";
}

TEST(NumberFormat, RandomValuesMatchPrintf) {
  // The fixed seed gives the same engine sequence on each run, so a failure can be repeated.
  std::mt19937 rng(12345);
  std::uniform_real_distribution<float> wide(-20000.0f, 20000.0f);
  std::uniform_int_distribution<int> ticks(-200000, 200000);
  for (int i = 0; i < 200000; ++i) {
    // Values typed on a 0.001 grid (the common case) and arbitrary floats.
    const float on_grid = static_cast<float>(ticks(rng)) / 1000.0f;
    const float any = wide(rng);
    // Cycles through 0 to 3 decimals, 50000 rounds each.
    const int d = i % 4;
    // ASSERT ends the test at the first mismatch, where EXPECT could report hundreds of thousands.
    ASSERT_EQ(Fast(on_grid, d), Printf(on_grid, d)) << on_grid;
    ASSERT_EQ(Fast(any, d), Printf(any, d)) << any;
  }
}

TEST(NumberFormat, IntegersMatchPrintf) {
  // The smallest int is written as a subtraction because 2147483648 does not fit an int. It has no
  // positive counterpart, so simply negating it would overflow.
  const int values[] = {0, 1, -1, 9, 10, 127, -128, 2147483647, -2147483647 - 1};
  for (int v : values) {
    std::string out;
    AppendInt(out, v);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%i", v);
    EXPECT_EQ(out, buf);
  }
}

}  // namespace
