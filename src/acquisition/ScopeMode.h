#pragma once
// Scope mode's arithmetic on the latest samples: the readout's mean, the
// trigger level and the search for the trace's start.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "acquisition/AdcFrames.h"

namespace acquisition {

// The direction in which the voltage crosses the trigger level.
enum class Edge { kRising, kFalling };

// A time base: its caption, as on its button and on the command line, and the
// baud rate that gives it.
struct TimeBase {
  std::string_view caption;
  std::int32_t baudRate;
};

// The six time bases, in the order of their buttons.
inline constexpr std::array<TimeBase, 6> kTimeBases = {{
    {"100ms", 2720},
    {"50ms", 5440},
    {"30ms", 9065},
    {"10ms", 27200},
    {"5ms", 54400},
    {"3ms", 90666},
}};
// The time base the window starts with.
inline constexpr std::string_view kStartTimeBase = "10ms";

inline constexpr std::size_t kTracePoints = 320;
inline constexpr std::size_t kFreeRunStart = 1;
inline constexpr std::size_t kLastTriggerIndex = 640;

// The mean of samples[1] to samples[16], unrounded.
double ScopeReadoutMean(const Samples& samples);

// The level for a track bar position 0 to 10: position × 255 div 10.
std::int32_t TriggerLevel(std::int32_t position);

// The smallest index a from 0 to 640 where the signal crosses `level` in the
// direction of `edge` between a and a + 1 (both comparisons strict), or
// nothing when there is none. The edge is the voltage's: a higher voltage is
// a smaller sample, so a rising edge is where the samples fall through the
// level.
std::optional<std::size_t> FindTriggerCrossing(const Samples& samples, std::int32_t level,
                                               Edge edge);
// The crossing, or the free-running start 1 when there is none.
std::size_t FindTriggerStart(const Samples& samples, std::int32_t level, Edge edge);

}  // namespace acquisition
