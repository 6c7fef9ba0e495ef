#pragma once
// The integer text rules written out plainly, with a regular expression and
// the standard library's conversions, as a yardstick for ui::ParseInteger:
// spaces, an optional sign, then decimal digits (in the signed 32-bit range
// once signed) or "$", "x", "X", "0x", "0X" and at most eight significant
// hexadecimal digits (a 32-bit pattern, negated by "-"), and nothing else.

#include <cstdint>
#include <optional>
#include <regex>
#include <string>

namespace test_support {

inline std::optional<std::int32_t> ReferenceParseInteger(const std::string& utf8) {
  static const std::regex kInteger("^ *([+-]?)(?:([0-9]+)|(?:\\$|x|X|0x|0X)([0-9a-fA-F]+))$");
  std::smatch match;
  if (utf8.find('\0') != std::string::npos || !std::regex_match(utf8, match, kInteger)) {
    return std::nullopt;
  }
  const bool negative = match[1] == "-";
  const auto significant = [](const std::string& digits) {
    const auto first = digits.find_first_not_of('0');
    return first == std::string::npos ? std::string("0") : digits.substr(first);
  };
  if (match[2].matched) {
    const std::string digits = significant(match[2]);
    if (digits.size() > 10) return std::nullopt;
    const long long value = std::stoll(digits) * (negative ? -1 : 1);
    if (value < INT32_MIN || value > INT32_MAX) return std::nullopt;
    return static_cast<std::int32_t>(value);
  }
  const std::string digits = significant(match[3]);
  if (digits.size() > 8) return std::nullopt;
  const auto pattern = static_cast<std::uint32_t>(std::stoul(digits, nullptr, 16));
  return static_cast<std::int32_t>(negative ? 0u - pattern : pattern);
}

}  // namespace test_support
