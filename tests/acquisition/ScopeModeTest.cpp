#include "acquisition/ScopeMode.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "acquisition/AdcFrames.h"

namespace {

using acquisition::Edge;

void SetSamples(const std::vector<std::uint8_t>& values, std::uint8_t rest = 127) {
  std::memset(acquisition::Samples, rest, sizeof acquisition::Samples);
  std::memcpy(acquisition::Samples, values.data(), values.size());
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
    SetSamples(c.samples, c.samples.back());
    EXPECT_EQ(acquisition::FindTriggerStart(c.level, c.edge), c.start) << c.name;
  }
}

TEST(ScopeMode, SearchesUpTo640AndNoFurther) {
  SetSamples({}, 200);
  acquisition::Samples[641] = 100;  // falls between 640 and 641
  EXPECT_EQ(acquisition::FindTriggerStart(127, Edge::kFalling), 640u);
  acquisition::Samples[641] = 200;
  acquisition::Samples[642] = 100;  // begins at 641
  EXPECT_EQ(acquisition::FindTriggerStart(127, Edge::kFalling), 1u);
}

TEST(ScopeMode, ReadoutMeanIsUnroundedOverSamples1To16) {
  SetSamples({255}, 0);
  for (int i = 1; i <= 16; ++i) acquisition::Samples[i] = i % 2 ? 127 : 128;  // sum 2040
  acquisition::Samples[17] = 255;
  EXPECT_DOUBLE_EQ(acquisition::ScopeReadoutMean(), 127.5);
}

}  // namespace
