#include "acquisition/ScopeMode.h"

#include <gtest/gtest.h>

#include <algorithm>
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

TEST(ScopeMode, FindsTheFirstStrictCrossing) {
  struct Case {
    std::string name;
    std::vector<std::uint8_t> samples;
    std::int32_t level;
    Edge edge;
    std::size_t start;
  };
  const std::vector<Case> cases = {
      {"rising", {200, 200, 100, 100, 150, 150}, 127, Edge::kRising, 3},
      {"falling", {100, 100, 200, 200, 100}, 127, Edge::kFalling, 3},
      {"falling values, rising edge", {100, 100, 200, 200, 100}, 127, Edge::kRising, 1},
      {"equal to the level is no crossing", {100, 127, 150}, 127, Edge::kRising, 1},
      {"equal to the level, falling", {150, 127, 100}, 127, Edge::kFalling, 1},
      {"level 0 never crosses", {0, 200, 0, 200}, 0, Edge::kRising, 1},
      {"level 255 never crosses", {255, 0, 255, 0}, 255, Edge::kFalling, 1},
      {"a crossing at index 0", {100, 150}, 127, Edge::kRising, 0},
  };
  for (const auto& c : cases) {
    const auto samples = SamplesOf(c.samples, c.samples.back());
    EXPECT_EQ(acquisition::FindTriggerStart(samples, c.level, c.edge), c.start) << c.name;
  }
}

TEST(ScopeMode, SearchesUpTo640AndNoFurther) {
  auto samples = SamplesOf({}, 200);
  samples[641] = 100;  // falls between 640 and 641
  EXPECT_EQ(acquisition::FindTriggerStart(samples, 127, Edge::kFalling), 640u);
  samples[641] = 200;
  samples[642] = 100;  // begins at 641
  EXPECT_EQ(acquisition::FindTriggerStart(samples, 127, Edge::kFalling), 1u);
}

TEST(ScopeMode, ReadoutMeanIsUnroundedOverSamples1To16) {
  auto samples = SamplesOf({255}, 0);
  for (int i = 1; i <= 16; ++i) samples[i] = i % 2 ? 127 : 128;  // sum 2040
  samples[17] = 255;
  EXPECT_DOUBLE_EQ(acquisition::ScopeReadoutMean(samples), 127.5);
}

}  // namespace
