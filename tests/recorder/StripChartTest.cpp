#include "recorder/StripChart.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>

#include "acquisition/TracePoints.h"

namespace {

TEST(RecorderReading, AveragesSamplesTwoToFive) {
  struct Case {
    std::array<std::uint8_t, 4> samples;  // Samples[2] to Samples[5]
    double exactMean;
    std::int32_t mean;
    std::int32_t value;
  };
  const std::vector<Case> cases = {
      {{130, 131, 129, 130}, 130.0, 130, -3},
      {{0, 0, 0, 3}, 0.75, 0, 127},  // the integer mean truncates
      {{115, 115, 115, 115}, 115.0, 115, 12},
      {{255, 255, 255, 255}, 255.0, 255, -128},
      {{1, 2, 2, 2}, 1.75, 1, 126},
  };
  for (const Case& c : cases) {
    acquisition::Samples samples;
    samples.fill(99);  // neighbours must not count
    std::copy(c.samples.begin(), c.samples.end(), samples.begin() + 2);
    const recorder::RecorderReading reading = recorder::ReadRecorderSamples(samples);
    EXPECT_DOUBLE_EQ(reading.exactMean, c.exactMean);
    EXPECT_EQ(reading.mean, c.mean);
    EXPECT_EQ(reading.value, c.value);
  }
}

class StripChartTest : public ::testing::Test {
 protected:
  void SetUp() override { trace_.Points.fill(acquisition::TracePoint{-1, -1}); }
  void Append(std::int32_t mean) { recorder::AppendStripChartPoint(trace_, mean); }

  acquisition::TracePoints trace_;
};

TEST_F(StripChartTest, ValuesGoLeftToRightWithHigherVoltageHigher) {
  Append(0);
  Append(255);
  Append(130);
  EXPECT_EQ(trace_.PointCount, 3);
  EXPECT_EQ(trace_.Points[0].x, 11);
  EXPECT_EQ(trace_.Points[0].y, 20);
  EXPECT_EQ(trace_.Points[1].x, 12);
  EXPECT_EQ(trace_.Points[1].y, 275);
  EXPECT_EQ(trace_.Points[2].x, 13);
  EXPECT_EQ(trace_.Points[2].y, 150);
}

TEST_F(StripChartTest, SweepWrapsAfterTheValueAtEntry320) {
  for (std::int32_t i = 0; i < 320; ++i) Append(i % 256);
  EXPECT_EQ(trace_.PointCount, 320);

  Append(7);  // the 321st value: stored, then a new sweep
  EXPECT_EQ(trace_.Points[320].x, 331);
  EXPECT_EQ(trace_.Points[320].y, 27);
  EXPECT_EQ(trace_.PointCount, 0);
  EXPECT_EQ(trace_.Points[321].x, -1);  // nothing beyond the sweep

  Append(9);  // the 322nd starts again at the left edge
  EXPECT_EQ(trace_.PointCount, 1);
  EXPECT_EQ(trace_.Points[0].x, 11);
  EXPECT_EQ(trace_.Points[0].y, 29);
}

}  // namespace
