#include "device/Signal.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <numbers>
#include <system_error>

namespace ftd2xx {
namespace {

constexpr double kZeroCode = 127.0;
constexpr double kCountsPerVolt = 255.0 / 2.5;

struct ShapeName {
  std::string_view name;
  SignalShape shape;
};
constexpr ShapeName kShapeNames[] = {{"sine", SignalShape::kSine},
                                     {"square", SignalShape::kSquare},
                                     {"triangle", SignalShape::kTriangle},
                                     {"dc", SignalShape::kDc}};
constexpr std::string_view kSignalForm = "SHAPE[:FREQ_HZ[:PEAK_VOLTS]]";

std::string Quoted(std::string_view text) {
  std::string quoted;
  quoted.reserve(text.size() + 2);
  quoted.append(1, '"').append(text).append(1, '"');
  return quoted;
}

// Reads a number field of the signal text into `value`; an empty field keeps it.
bool ParseNumberField(std::string_view field, std::string_view what, std::string_view text,
                      double& value, std::string& error) {
  if (field.empty()) return true;
  double parsed = 0.0;
  const char* last = field.data() + field.size();
  const auto [end, status] = std::from_chars(field.data(), last, parsed);
  const std::string where =
      "Signal " + std::string(what) + " " + Quoted(field) + " in " + Quoted(text);
  if (end != last || (status != std::errc() && status != std::errc::result_out_of_range)) {
    error = where + " is not a number";
    return false;
  }
  if (status == std::errc::result_out_of_range || !std::isfinite(parsed)) {
    error = where + " is not a finite number";
    return false;
  }
  value = parsed;
  return true;
}

}  // namespace

long UnclampedCode(double volts) {
  double code = kZeroCode - volts * kCountsPerVolt;
  if (!(code > -1000.0)) code = -1000.0;  // also catches NaN
  if (code > 1000.0) code = 1000.0;
  return std::lround(code);
}

std::uint8_t ClampCode(long code) {
  return static_cast<std::uint8_t>(std::clamp(code, 0L, 255L));
}

std::optional<SignalOptions> ParseSignal(std::string_view text, std::string& error) {
  std::string_view fields[3];
  std::size_t fieldCount = 0;
  for (std::size_t start = 0;;) {
    const std::size_t colon = text.find(':', start);
    if (fieldCount == 3) {
      error =
          "Too many fields in signal " + Quoted(text) + ": expected " + std::string(kSignalForm);
      return std::nullopt;
    }
    fields[fieldCount++] = text.substr(start, colon - start);
    if (colon == std::string_view::npos) break;
    start = colon + 1;
  }

  std::string shapeName(fields[0]);
  std::transform(shapeName.begin(), shapeName.end(), shapeName.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  const auto shape = std::find_if(std::begin(kShapeNames), std::end(kShapeNames),
                                  [&](const ShapeName& s) { return s.name == shapeName; });
  if (shape == std::end(kShapeNames)) {
    error = "Unknown signal shape " + Quoted(fields[0]) + " in " + Quoted(text) +
            ": use sine, square, triangle or dc";
    return std::nullopt;
  }

  SignalOptions signal;
  signal.shape = shape->shape;
  if (!ParseNumberField(fields[1], "frequency", text, signal.frequencyHz, error) ||
      !ParseNumberField(fields[2], "peak", text, signal.peakVolts, error)) {
    return std::nullopt;
  }
  if (signal.frequencyHz <= 0.0) {
    error = "Signal frequency " + Quoted(fields[1]) + " in " + Quoted(text) +
            " must be greater than 0 Hz";
    return std::nullopt;
  }
  error.clear();
  return signal;
}

double SignalVolts(const SignalOptions& signal, double seconds) {
  if (signal.shape == SignalShape::kDc) return signal.peakVolts;
  // The phase within the period, 0 <= phase < 1; reducing first keeps the
  // precision when the device has run for a long time.
  const double cycles = signal.frequencyHz * seconds;
  const double phase = cycles - std::floor(cycles);
  switch (signal.shape) {
    case SignalShape::kSine:
      return signal.peakVolts * std::sin(2.0 * std::numbers::pi * phase);
    case SignalShape::kSquare:
      return phase < 0.5 ? signal.peakVolts : -signal.peakVolts;
    case SignalShape::kTriangle:
      if (phase < 0.25) return signal.peakVolts * 4.0 * phase;
      if (phase < 0.75) return signal.peakVolts * (2.0 - 4.0 * phase);
      return signal.peakVolts * (4.0 * phase - 4.0);
    case SignalShape::kDc:
      break;
  }
  return signal.peakVolts;
}

std::uint8_t CodeForVolts(double volts) {
  return ClampCode(UnclampedCode(volts));
}

}  // namespace ftd2xx
