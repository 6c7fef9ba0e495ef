#include "acquisition/ScopeMode.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "acquisition/AdcFrames.h"

namespace {

using acquisition::Edge;

acquisition::Samples SamplesOf(const std::vector<std::uint8_t>& values, std::uint8_t rest = 127) {
  acquisition::Samples samples;
  samples.fill(rest);
  std::copy(values.begin(), values.end(), samples.begin());
  return samples;
}

TEST(ScopeMode, TriggerLevelOfEachPosition) {
  const std::vector<int> levels = {0, 25, 51, 76, 102, 127, 153, 178, 204, 229, 255};
  for (int position = 0; position <= 10; ++position) {
    EXPECT_EQ(acquisition::TriggerLevel(position), levels[position]) << position;
  }
}

// The edge is the voltage's, as its button's picture shows: a higher voltage
// is a smaller sample, so the voltage rises where the samples fall.
TEST(ScopeMode, FindsTheFirstStrictCrossingOfTheVoltage) {
  struct Case {
    std::string name;
    std::vector<std::uint8_t> samples;
    std::int32_t level;
    Edge edge;
    std::size_t start;
  };
  const std::vector<Case> cases = {
      {"voltage rises", {100, 100, 200, 200, 150, 150, 100}, 127, Edge::kRising, 5},
      {"voltage falls", {200, 200, 100, 100, 200}, 127, Edge::kFalling, 3},
      {"the first rise, not the fall before it", {100, 200, 200, 100}, 127, Edge::kRising, 2},
      {"the first fall, not the rise before it", {200, 100, 100, 200}, 127, Edge::kFalling, 2},
      {"no rise: free running", {100, 100, 200, 200}, 127, Edge::kRising, 1},
      {"equal to the level is no crossing", {150, 127, 100}, 127, Edge::kRising, 1},
      {"equal to the level, falling", {100, 127, 150}, 127, Edge::kFalling, 1},
      {"level 0 never crosses", {200, 0, 200, 0}, 0, Edge::kRising, 1},
      {"level 255 never crosses", {0, 255, 0, 255}, 255, Edge::kFalling, 1},
      {"a crossing at index 0", {150, 100}, 127, Edge::kRising, 0},
  };
  for (const auto& c : cases) {
    const auto samples = SamplesOf(c.samples, c.samples.back());
    EXPECT_EQ(acquisition::FindTriggerStart(samples, c.level, c.edge), c.start) << c.name;
  }
}

// A sine through the converter's scale: the rising edge starts the trace
// where the voltage goes up through the level, the falling edge where it
// goes down, at any level the sine reaches.
TEST(ScopeMode, EdgesFollowTheVoltageOfASine) {
  acquisition::Samples samples{};
  for (std::size_t i = 0; i < samples.size(); ++i) {
    // 100 counts of amplitude, a period of 197.3 samples, rising from 0 V at 0.
    const double volts = 100 * std::sin(2 * M_PI * static_cast<double>(i) / 197.3);
    samples[i] = static_cast<std::uint8_t>(std::lround(127 - volts));
  }
  for (const int position : {3, 5, 7}) {
    const std::int32_t level = acquisition::TriggerLevel(position);
    for (const Edge edge : {Edge::kRising, Edge::kFalling}) {
      SCOPED_TRACE("position " + std::to_string(position) +
                   (edge == Edge::kRising ? ", rising" : ", falling"));
      const auto start = acquisition::FindTriggerCrossing(samples, level, edge);
      ASSERT_TRUE(start);
      const double before = 127.0 - samples[*start];
      const double after = 127.0 - samples[*start + 1];
      const double levelVolts = 127.0 - level;
      if (edge == Edge::kRising) {
        EXPECT_LT(before, levelVolts);
        EXPECT_GT(after, levelVolts);
      } else {
        EXPECT_GT(before, levelVolts);
        EXPECT_LT(after, levelVolts);
      }
    }
  }
}

TEST(ScopeMode, SearchesUpTo640AndNoFurther) {
  auto samples = SamplesOf({}, 100);
  samples[641] = 200;  // the voltage falls between 640 and 641
  EXPECT_EQ(acquisition::FindTriggerStart(samples, 127, Edge::kFalling), 640u);
  samples[641] = 100;
  samples[642] = 200;  // begins at 641
  EXPECT_EQ(acquisition::FindTriggerStart(samples, 127, Edge::kFalling), 1u);
}

TEST(ScopeMode, ReadoutMeanIsUnroundedOverSamples1To16) {
  auto samples = SamplesOf({255}, 0);
  for (int i = 1; i <= 16; ++i) samples[i] = i % 2 ? 127 : 128;  // sum 2040
  samples[17] = 255;
  EXPECT_DOUBLE_EQ(acquisition::ScopeReadoutMean(samples), 127.5);
}

}  // namespace
