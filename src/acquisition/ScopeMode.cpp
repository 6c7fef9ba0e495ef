#include "acquisition/ScopeMode.h"

namespace acquisition {

double ScopeReadoutMean(const Samples& samples) {
  std::int32_t sum = 0;
  for (std::size_t i = 1; i <= 16; ++i) sum += samples[i];
  return sum / 16.0;
}

std::int32_t TriggerLevel(std::int32_t position) {
  return position * 255 / 10;
}

std::optional<std::size_t> FindTriggerCrossing(const Samples& samples, std::int32_t level,
                                               Edge edge) {
  for (std::size_t a = 0; a <= kLastTriggerIndex; ++a) {
    const std::int32_t here = samples[a], next = samples[a + 1];
    const bool crosses =
        edge == Edge::kRising ? (here > level && level > next) : (here < level && level < next);
    if (crosses) return a;
  }
  return std::nullopt;
}

std::size_t FindTriggerStart(const Samples& samples, std::int32_t level, Edge edge) {
  return FindTriggerCrossing(samples, level, edge).value_or(kFreeRunStart);
}

}  // namespace acquisition
