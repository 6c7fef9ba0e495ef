#include "recorder/StripChart.h"

namespace recorder {

RecorderReading ReadRecorderSamples(const acquisition::Samples& samples) {
  const std::int32_t sum = samples[2] + samples[3] + samples[4] + samples[5];
  const std::int32_t mean = sum / 4;
  return {sum / 4.0, mean, 127 - mean};
}

void AppendStripChartPoint(acquisition::TracePoints& trace, std::int32_t mean) {
  std::int32_t& count = trace.PointCount;
  // A position outside the sweep (never set by the recorder) starts a new one.
  if (count < 0 || count > kStripChartLastEntry) count = 0;
  trace.Points[count] = {count + kStripChartLeft, mean + kStripChartTop};
  ++count;
  if (count > kStripChartLastEntry) count = 0;
}

}  // namespace recorder
