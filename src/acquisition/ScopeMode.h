#pragma once
// Scope mode's arithmetic on the latest samples: the readout's mean, the
// trigger level and the search for the trace's start.

#include <cstddef>
#include <cstdint>

#include "acquisition/AdcFrames.h"

namespace acquisition {

enum class Edge { kRising, kFalling };

inline constexpr std::size_t kTracePoints = 320;
inline constexpr std::size_t kFreeRunStart = 1;
inline constexpr std::size_t kLastTriggerIndex = 640;

// The mean of samples[1] to samples[16], unrounded.
double ScopeReadoutMean(const Samples& samples);

// The level for a track bar position 0 to 10: position × 255 div 10.
std::int32_t TriggerLevel(std::int32_t position);

// The smallest index a from 0 to 640 where the samples cross `level` in the
// direction of `edge` between a and a + 1 (both comparisons strict), or the
// free-running start 1 when there is none.
std::size_t FindTriggerStart(const Samples& samples, std::int32_t level, Edge edge);

}  // namespace acquisition
