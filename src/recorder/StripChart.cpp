#include "recorder/StripChart.h"

#include "display/TracePoints.h"

namespace recorder {

RecorderReading ReadRecorderSamples(const std::uint8_t (&samples)[acquisition::kSampleCount]) {
  const std::int32_t sum = samples[2] + samples[3] + samples[4] + samples[5];
  const std::int32_t mean = sum / 4;
  return {sum / 4.0, mean, 127 - mean};
}

void AppendStripChartPoint(std::int32_t mean) {
  using display::PointCount;
  // A position outside the sweep (never set by the recorder) starts a new one.
  if (PointCount < 0 || PointCount > kStripChartLastEntry) PointCount = 0;
  display::Points[PointCount] = {PointCount + kStripChartLeft, mean + kStripChartTop};
  ++PointCount;
  if (PointCount > kStripChartLastEntry) PointCount = 0;
}

}  // namespace recorder
