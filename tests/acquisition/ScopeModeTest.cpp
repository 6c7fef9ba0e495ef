#include "acquisition/ScopeMode.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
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

namespace {

TEST(ScopeMode, TriggerPositionInPointsOfTheTrace) {
  const std::vector<std::pair<int, std::size_t>> cases = {
      {0, 0}, {10, 32}, {25, 80}, {50, 160}, {33, 106}, {90, 288}, {95, 288}, {-5, 0}};
  for (const auto& [percent, points] : cases) {
    EXPECT_EQ(acquisition::PointsBeforeTrigger(percent), points) << percent;
  }
}

// A voltage rising through the level (samples falling through 127) at
// `at`, and nowhere else.
acquisition::Samples RisingAt(const std::vector<std::size_t>& at) {
  acquisition::Samples samples;
  samples.fill(200);
  for (const std::size_t index : at) {
    for (std::size_t i = index + 1; i < samples.size(); ++i) samples[i] = 50;
    // Back down after a while, falling (not rising) through the level.
    for (std::size_t i = index + 20; i < samples.size(); ++i) samples[i] = 200;
  }
  return samples;
}

TEST(ScopeMode, TheCrossingStandsAtThePositionWhereTheFrameHoldsTheSamplesBeforeIt) {
  struct Case {
    const char* what;
    std::vector<std::size_t> crossings;  // owned: a list's array would not outlive the table
    std::size_t before;
    std::optional<acquisition::TriggeredStart> found;
  };
  const std::vector<Case> cases = {
      {"at the left edge, as without a position", {30, 200}, 0, {{30, 30}}},
      {"the first crossing with the samples before it", {30, 200}, 160, {{200, 40}}},
      {"one exactly that far in", {160}, 160, {{160, 0}}},
      {"too few before the only one: from the first sample", {30}, 160, {{30, 0}}},
      {"beyond the search's end: from the first sample", {30, 700}, 288, {{30, 0}}},
      {"none", {}, 160, std::nullopt},
  };
  for (const Case& c : cases) {
    const auto found =
        acquisition::FindTriggeredStart(RisingAt(c.crossings), 127, Edge::kRising, c.before);
    ASSERT_EQ(found.has_value(), c.found.has_value()) << c.what;
    if (!found) continue;
    EXPECT_EQ(found->crossing, c.found->crossing) << c.what;
    EXPECT_EQ(found->start, c.found->start) << c.what;
  }
}

TEST(ScopeMode, TheLevelOfAVoltageAtTheProbe) {
  struct Case {
    double volts;
    std::int32_t factor;
    std::int32_t level;
  };
  const std::vector<Case> cases = {{0, 1, 127},   {1, 1, 25},     {-1, 1, 229},  {0.5, 10, 122},
                                   {1.5, 1, -1},  {-1.5, 1, 256}, {30, 100, 96}};
  for (const Case& c : cases) {
    EXPECT_EQ(acquisition::LevelForVolts(c.volts, c.factor), c.level)
        << c.volts << " V, " << c.factor;
  }
}

}  // namespace
