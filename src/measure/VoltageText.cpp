#include "measure/VoltageText.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace measure {

namespace {

// Text of a signed number of thousandths: "-12.549" for -12549.
std::string FromThousandths(std::int64_t thousandths, std::string_view decimalSeparator) {
  const bool negative = thousandths < 0;
  const std::uint64_t magnitude = negative ? 0 - static_cast<std::uint64_t>(thousandths)
                                           : static_cast<std::uint64_t>(thousandths);
  std::string text = negative ? "-" : "";
  text += std::to_string(magnitude / 1000);
  text += decimalSeparator;
  const std::string fraction = std::to_string(magnitude % 1000);
  text.append(3 - fraction.size(), '0');
  text += fraction;
  return text;
}

// Rounds num / den (den > 0) to the nearest integer, halves away from zero.
std::int64_t RoundedQuotient(std::int64_t num, std::int64_t den) {
  const std::int64_t magnitude = (std::llabs(num) * 2 + den) / (2 * den);
  return num < 0 ? -magnitude : magnitude;
}

}  // namespace

std::string FormatVoltage(double x, std::int32_t multiplier, std::string_view decimalSeparator) {
  // The means are multiples of 1/16 (scope) or 1/4 (recorder). For those the
  // reading is (2032 - 16x) * multiplier / 1632 volts exactly, so its
  // thousandths round exactly in integers, including the exact halves (the
  // bound on x keeps the products within 64 bits).
  const double sixteenths = x * 16.0;  // exact: a power-of-two scale
  if (std::fabs(x) <= 65536.0 && std::floor(sixteenths) == sixteenths) {
    const auto counts = 2032 - static_cast<std::int64_t>(sixteenths);
    return FromThousandths(RoundedQuotient(counts * multiplier * 1000, 1632), decimalSeparator);
  }

  // Any other value has an unambiguous nearest thousandth.
  const double volts = (127.0 - x) / 255.0 * 2.5 * multiplier;
  if (!std::isfinite(volts)) {
    if (std::isnan(volts)) return "NAN";
    return volts < 0 ? "-INF" : "INF";
  }
  const double thousandths = std::round(volts * 1000.0);  // halves away from zero
  if (std::fabs(thousandths) < 9.0e15) {
    return FromThousandths(static_cast<std::int64_t>(thousandths), decimalSeparator);
  }
  std::vector<char> digits(static_cast<std::size_t>(std::snprintf(nullptr, 0, "%.3f", volts)) + 1);
  std::snprintf(digits.data(), digits.size(), "%.3f", volts);
  std::string text(digits.data());
  const std::size_t point = text.find('.');
  if (point != std::string::npos) text.replace(point, 1, decimalSeparator);
  return text;
}

}  // namespace measure
