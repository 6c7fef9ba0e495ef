#include "measure/VoltageText.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

struct Reading {
  double x;
  std::int32_t factor;
  const char* text;
};

TEST(FormatVoltage, ReadsTheScaleWithThreeDecimals) {
  const Reading table[] = {
      // Ends of the scale at each divider factor.
      {0, 1, "1.245"},
      {0, 10, "12.451"},
      {0, 100, "124.510"},
      {127, 1, "0.000"},
      {127, 10, "0.000"},
      {127, 100, "0.000"},
      {255, 1, "-1.255"},
      {255, 10, "-12.549"},
      {255, 100, "-125.490"},
      // One count either side of zero, a recorder mean, a mid value.
      {126, 1, "0.010"},
      {128, 1, "-0.010"},
      {126.75, 1, "0.002"},
      {100, 1, "0.265"},
      // Exact halves of a thousandth round away from zero.
      {120.625, 1, "0.063"},
      {133.375, 1, "-0.063"},
      {120.625, 10, "0.625"},
      {126.9375, 1, "0.001"},
      {127.0625, 1, "-0.001"},
      // Means that are not sixteenths round to their nearest thousandth.
      {126.3, 1, "0.007"},
      {1.0 / 3.0, 100, "124.183"},
  };
  for (const Reading& r : table) {
    EXPECT_EQ(measure::FormatVoltage(r.x, r.factor, "."), r.text)
        << "x " << r.x << " factor " << r.factor;
  }
}

TEST(FormatVoltage, ReadingThatRoundsToZeroHasNoSign) {
  // -0.0003 V (not a sixteenth) and any reading before a divider is chosen.
  EXPECT_EQ(measure::FormatVoltage(127.03125, 1, "."), "0.000");
  EXPECT_EQ(measure::FormatVoltage(200, 0, "."), "0.000");
  EXPECT_EQ(measure::FormatVoltage(127.25, 0, "."), "0.000");
}

TEST(FormatVoltage, UsesTheGivenDecimalSeparator) {
  EXPECT_EQ(measure::FormatVoltage(120.625, 1, ","), "0,063");
  EXPECT_EQ(measure::FormatVoltage(255, 100, ","), "-125,490");
  EXPECT_EQ(measure::FormatVoltage(126.3, 1, ","), "0,007");
}

}  // namespace
