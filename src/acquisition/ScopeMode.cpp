#include "acquisition/ScopeMode.h"

#include <algorithm>
#include <cmath>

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
                                               Edge edge, std::size_t first) {
  for (std::size_t a = first; a <= kLastTriggerIndex; ++a) {
    const std::int32_t here = samples[a], next = samples[a + 1];
    const bool crosses =
        edge == Edge::kRising ? (here > level && level > next) : (here < level && level < next);
    if (crosses) return a;
  }
  return std::nullopt;
}

std::size_t PointsBeforeTrigger(std::int32_t positionPercent) {
  const std::int32_t percent =
      std::clamp(positionPercent, kLeastTriggerPosition, kMostTriggerPosition);
  return (static_cast<std::size_t>(percent) * kTracePoints + 50) / 100;
}

std::int32_t LevelForVolts(double volts, std::int32_t factor) {
  const double level = 127.0 - volts * 255.0 / 2.5 / factor;
  return static_cast<std::int32_t>(std::lround(std::clamp(level, -1.0, 256.0)));
}

std::optional<TriggeredStart> FindTriggeredStart(const Samples& samples, std::int32_t level,
                                                 Edge edge, std::size_t pointsBefore) {
  if (const auto crossing = FindTriggerCrossing(samples, level, edge, pointsBefore)) {
    return TriggeredStart{*crossing, *crossing - pointsBefore};
  }
  if (pointsBefore == 0) return std::nullopt;  // searched from the first sample already
  if (const auto early = FindTriggerCrossing(samples, level, edge)) {
    return TriggeredStart{*early, 0};
  }
  return std::nullopt;
}

std::size_t FindTriggerStart(const Samples& samples, std::int32_t level, Edge edge) {
  return FindTriggerCrossing(samples, level, edge).value_or(kFreeRunStart);
}

}  // namespace acquisition
