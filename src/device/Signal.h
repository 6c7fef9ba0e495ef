#pragma once
// The input signal of a simulated or emulated instrument and the converter's
// code for a voltage.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ftd2xx {

enum class SignalShape { kSine, kSquare, kTriangle, kDc };

struct SignalOptions {
  SignalShape shape = SignalShape::kSine;
  double frequencyHz = 50.0;
  // Amplitude of the periodic shapes; the level of a dc signal.
  double peakVolts = 1.0;
};

// Parses the command-line form "SHAPE[:FREQ_HZ[:PEAK_VOLTS]]" (shapes sine,
// square, triangle, dc, in any letter case). An empty field keeps its default,
// so "dc::0.3" is a 0.3 V level. The frequency must be a finite number above 0,
// the peak any finite number. On bad input returns nothing and sets `error`.
std::optional<SignalOptions> ParseSignal(std::string_view text, std::string& error);

// The signal's voltage `seconds` after the device was opened. Periodic shapes
// start their period at 0 s; sine and triangle rise from 0 V, square starts high.
double SignalVolts(const SignalOptions& signal, double seconds);

// The converter's code for a voltage, without noise: 127 is 0 V, 255 counts
// span 2.5 V, a higher voltage gives a smaller code; clamped to 0..255.
std::uint8_t CodeForVolts(double volts);

// The converter's code before noise and clamping, rounded and bounded so that
// any voltage (however large) stays a small integer.
long UnclampedCode(double volts);
std::uint8_t ClampCode(long code);

}  // namespace ftd2xx
