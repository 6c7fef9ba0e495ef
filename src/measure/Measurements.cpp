#include "measure/Measurements.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <vector>

namespace measure {

namespace {

constexpr double kZeroSample = 127.0;
constexpr double kVoltsPerCount = 2.5 / 255.0;
constexpr double kHysteresisShare = 0.10;
constexpr int kLeastPeakToPeakCounts = 3;

// A sample as a level that rises with the voltage: 127 - sample, in counts.
double Level(std::uint8_t sample) {
  return kZeroSample - sample;
}

// Where the signal passes `mid` between samples i - 1 and i, in samples.
double Interpolated(double before, double after, std::size_t i, double mid) {
  return static_cast<double>(i - 1) + (mid - before) / (after - before);
}

struct Crossings {
  std::vector<double> rising;
  std::vector<double> falling;
};

// The mid-level crossings of `samples` in either direction, each counted
// once the signal has gone past the far threshold after the near one, at
// the time it last passed the mid level on the way.
Crossings FindCrossings(std::span<const std::uint8_t> samples, double low, double mid,
                        double high) {
  enum class Side { kUnknown, kBelow, kAbove };
  Crossings found;
  Side side = Side::kUnknown;
  double lastUp = -1;
  double lastDown = -1;
  for (std::size_t i = 0; i < samples.size(); ++i) {
    const double level = Level(samples[i]);
    if (i > 0) {
      const double before = Level(samples[i - 1]);
      if (before < mid && level >= mid) lastUp = Interpolated(before, level, i, mid);
      if (before > mid && level <= mid) lastDown = Interpolated(before, level, i, mid);
    }
    if (level <= low) {
      if (side == Side::kAbove && lastDown >= 0) found.falling.push_back(lastDown);
      side = Side::kBelow;
    } else if (level >= high) {
      if (side == Side::kBelow && lastUp >= 0) found.rising.push_back(lastUp);
      side = Side::kAbove;
    }
  }
  return found;
}

void Append(std::string& text, std::optional<double> value, const char* unknown) {
  text += value ? NumberText(*value) : std::string(unknown);
}

}  // namespace

double SampleVolts(std::uint8_t sample, std::int32_t dividerFactor) {
  return RowVolts(Level(sample), dividerFactor);
}

double RowVolts(double value, std::int32_t dividerFactor) {
  return value * kVoltsPerCount * dividerFactor;
}

double SecondsPerSample(std::int32_t baudRate) {
  constexpr double kFrameBytes = 34;
  constexpr double kBytesPerBaud = 4;
  return baudRate > 0 ? kFrameBytes / (kBytesPerBaud * baudRate) : 0;
}

Measurements Measure(std::span<const std::uint8_t> samples, std::size_t decodedCount,
                     std::size_t start, double secondsPerSample, std::int32_t dividerFactor) {
  Measurements values;
  if (start >= samples.size()) return values;
  const auto screen = samples.subspan(start, std::min(kScreenPoints, samples.size() - start));
  double sum = 0;
  double sumOfSquares = 0;
  double low = Level(screen[0]);
  double high = low;
  for (const std::uint8_t sample : screen) {
    const double level = Level(sample);
    sum += level;
    sumOfSquares += level * level;
    low = std::min(low, level);
    high = std::max(high, level);
  }
  const double scale = kVoltsPerCount * dividerFactor;
  const auto count = static_cast<double>(screen.size());
  values.meanVolts = sum / count * scale;
  values.rmsVolts = std::sqrt(sumOfSquares / count) * std::abs(scale);
  values.minVolts = low * scale;
  values.maxVolts = high * scale;
  values.peakToPeakVolts = (high - low) * scale;

  const double peakToPeak = high - low;
  if (peakToPeak < kLeastPeakToPeakCounts || decodedCount <= start) return values;
  const double mid = (low + high) / 2;
  const double halfHysteresis = kHysteresisShare * peakToPeak / 2;
  const auto timed = samples.subspan(start, std::min(decodedCount, samples.size()) - start);
  const Crossings crossings = FindCrossings(timed, mid - halfHysteresis, mid, mid + halfHysteresis);
  const std::vector<double>& rising = crossings.rising;
  if (rising.size() < 2) return values;

  const double periodSamples =
      (rising.back() - rising.front()) / static_cast<double>(rising.size() - 1);
  values.periodSeconds = periodSamples * secondsPerSample;
  values.frequencyHz = 1 / *values.periodSeconds;
  // Crossings alternate, so each period holds the one falling crossing that
  // ends its high part.
  double highTime = 0;
  for (std::size_t k = 0; k + 1 < rising.size(); ++k) {
    const auto fall = std::find_if(crossings.falling.begin(), crossings.falling.end(),
                                   [&](double t) { return t > rising[k]; });
    if (fall == crossings.falling.end() || *fall > rising[k + 1]) return values;
    highTime += *fall - rising[k];
  }
  values.dutyPercent = 100 * highTime / (rising.back() - rising.front());
  return values;
}

std::string NumberText(double value) {
  std::array<char, 32> text{};
  if (value == 0) value = 0;  // no "-0"
  const auto result =
      std::to_chars(text.data(), text.data() + text.size(), value, std::chars_format::general, 6);
  return std::string(text.data(), result.ptr);
}

std::string TraceCsv(std::span<const std::uint8_t> screenSamples, double secondsPerSample,
                     std::int32_t dividerFactor) {
  std::string text = "time_s,volts\n";
  for (std::size_t i = 0; i < screenSamples.size(); ++i) {
    text += NumberText(static_cast<double>(i) * secondsPerSample);
    text += ',';
    text += NumberText(SampleVolts(screenSamples[i], dividerFactor));
    text += '\n';
  }
  return text;
}

std::string MeasurementsCsvHeader() {
  return "frame,mean_V,min_V,max_V,pp_V,rms_V,freq_Hz,period_s,duty_pct";
}

std::string MeasurementsCsvRow(std::uint64_t frame, const Measurements& values) {
  std::string row = std::to_string(frame);
  for (const double level : {values.meanVolts, values.minVolts, values.maxVolts,
                             values.peakToPeakVolts, values.rmsVolts}) {
    row += ',' + NumberText(level);
  }
  for (const std::optional<double>& timing :
       {values.frequencyHz, values.periodSeconds, values.dutyPercent}) {
    row += ',';
    Append(row, timing, "");
  }
  return row;
}

std::string MeasurementsJson(std::uint64_t frame, const Measurements& values) {
  std::string json = "{\"frame\": " + std::to_string(frame);
  const std::array<std::pair<const char*, double>, 5> levels = {{{"mean_V", values.meanVolts},
                                                                 {"min_V", values.minVolts},
                                                                 {"max_V", values.maxVolts},
                                                                 {"pp_V", values.peakToPeakVolts},
                                                                 {"rms_V", values.rmsVolts}}};
  for (const auto& [key, value] : levels)
    json += std::string(", \"") + key + "\": " + NumberText(value);
  const std::array<std::pair<const char*, std::optional<double>>, 3> timings = {
      {{"freq_Hz", values.frequencyHz},
       {"period_s", values.periodSeconds},
       {"duty_pct", values.dutyPercent}}};
  for (const auto& [key, value] : timings) {
    json += std::string(", \"") + key + "\": ";
    Append(json, value, "null");
  }
  return json + "}";
}

}  // namespace measure
