#pragma once
// The recorder tick's value and its strip chart across the trace display.

#include <cstdint>
#include <span>

#include "acquisition/AdcFrames.h"
#include "acquisition/TracePoints.h"

namespace recorder {

// One recorder tick's reading of Samples[2] to Samples[5].
struct RecorderReading {
  double exactMean;    // sum / 4 with its fraction, for the readout
  std::int32_t mean;   // sum integer-divided by 4 (0 to 255), for the chart
  std::int32_t value;  // 127 - mean (-128 to 127), for the data file's row
};

RecorderReading ReadRecorderSamples(const acquisition::Samples& samples);

// The samples a recorder tick averages: Samples[2] to Samples[5].
inline std::span<const std::uint8_t> AveragedSamples(const acquisition::Samples& samples) {
  return std::span<const std::uint8_t>(samples).subspan(2, 4);
}

// The strip chart holds 321 values, entries 0 to 320 of the trace points at
// x = 11 to 331, y = 20 (mean 0) to 275 (mean 255).
inline constexpr std::int32_t kStripChartLastEntry = 320;
inline constexpr std::int32_t kStripChartLeft = 11;
inline constexpr std::int32_t kStripChartTop = 20;

// Stores the mean at entry PointCount of `trace` and advances PointCount;
// once the sweep's 321st value is stored PointCount returns to 0, so the next
// frame shows the grid alone and the next sweep starts at the left edge.
void AppendStripChartPoint(acquisition::TracePoints& trace, std::int32_t mean);

}  // namespace recorder
