#pragma once
// The conversion of a typed text to a signed 32-bit integer, used for the
// zero adjustment.

#include <QString>
#include <cstdint>
#include <optional>

namespace ui {

// A text is an integer when it holds, in this order: any number of spaces
// (the space character only); an optional "+" or "-"; then either decimal
// digits (leading zeros stay decimal) or a hexadecimal marker ("$", "x", "X",
// "0x", "0X") followed by hexadecimal digits; and nothing after them.
// Decimal values must lie in the signed 32-bit range once the sign is applied.
// Hexadecimal values have at most eight significant digits and are taken as a
// 32-bit two's-complement pattern, negated by "-" ("$FFFFFFC0" is -64).
// Anything else, the empty text included, gives nothing.
std::optional<std::int32_t> ParseInteger(const QString& text);

}  // namespace ui
