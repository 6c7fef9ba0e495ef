#pragma once
// A mean sample value as the volts the readout, the data file's status line
// and the piped rows show, the same in the window and in the runs without one.

#include <cstdint>
#include <string>
#include <string_view>

namespace measure {

// The volts for the mean sample `x` through the divider `multiplier`:
// (127 - x) / 255 * 2.5 * multiplier, in fixed notation with three decimals
// and `decimalSeparator` (UTF-8); exact halves of a thousandth round away
// from zero, and a reading that rounds to zero shows without a sign ("0.000").
std::string FormatVoltage(double x, std::int32_t multiplier,
                          std::string_view decimalSeparator = ".");

}  // namespace measure
