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
// The search starts at `first` instead of 0 when given.
std::optional<std::size_t> FindTriggerCrossing(const Samples& samples, std::int32_t level,
                                               Edge edge, std::size_t first = 0);
// Where the trigger crossing stands on screen: 0 % (the left edge) to 90 %
// of the trace's width, in whole percent.
inline constexpr std::int32_t kLeastTriggerPosition = 0;
inline constexpr std::int32_t kMostTriggerPosition = 90;

// How many of the trace's points come before the crossing at a position in
// percent (clamped to 0 to 90): the nearest whole number of points.
std::size_t PointsBeforeTrigger(std::int32_t positionPercent);

// The trigger level for `volts` at the probe through a divider of `factor`:
// the sample value of that voltage, to the nearest whole one, as the
// readout's scale gives it (127 is 0 V, 255 values span 2.5 V). A voltage
// beyond the converter's range gives a level no sample crosses.
std::int32_t LevelForVolts(double volts, std::int32_t factor);

// A triggered trace: the crossing found and the sample the trace starts at.
struct TriggeredStart {
  std::size_t crossing;
  std::size_t start;
};

// The trace for a crossing `pointsBefore` points into the screen: the first
// crossing from `pointsBefore` on (up to 640), which the frame's samples
// before it put there; where there is none, the first crossing before that,
// the trace starting at the frame's first sample and the crossing standing
// where it falls. Nothing when the frame holds no crossing. With 0 points
// before, the crossing found as FindTriggerCrossing finds it, at the left edge.
std::optional<TriggeredStart> FindTriggeredStart(const Samples& samples, std::int32_t level,
                                                 Edge edge, std::size_t pointsBefore);

// The crossing, or the free-running start 1 when there is none.
std::size_t FindTriggerStart(const Samples& samples, std::int32_t level, Edge edge);

}  // namespace acquisition
