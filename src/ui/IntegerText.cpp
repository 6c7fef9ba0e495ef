#include "ui/IntegerText.h"

namespace ui {

namespace {

int HexDigitValue(QChar c) {
  const char16_t u = c.unicode();
  if (u >= u'0' && u <= u'9') return u - u'0';
  if (u >= u'a' && u <= u'f') return u - u'a' + 10;
  if (u >= u'A' && u <= u'F') return u - u'A' + 10;
  return -1;
}

bool IsDecimalDigit(QChar c) {
  return c.unicode() >= u'0' && c.unicode() <= u'9';
}

// The hexadecimal digits from `pos` to the end as a 32-bit pattern; nothing
// when there are none, when another character follows, or when more than
// eight significant digits are given.
std::optional<std::uint32_t> ParseHexDigits(const QString& text, qsizetype pos) {
  if (pos >= text.size()) return std::nullopt;
  std::uint32_t value = 0;
  int significant = 0;
  for (; pos < text.size(); ++pos) {
    const int digit = HexDigitValue(text[pos]);
    if (digit < 0) return std::nullopt;
    if (significant > 0 || digit != 0) ++significant;
    if (significant > 8) return std::nullopt;
    value = (value << 4) | static_cast<std::uint32_t>(digit);
  }
  return value;
}

// The decimal digits from `pos` to the end as a magnitude; nothing when there
// are none, when another character follows, or when it exceeds 2^31.
std::optional<std::uint32_t> ParseDecimalDigits(const QString& text, qsizetype pos) {
  constexpr std::uint64_t kLimit = std::uint64_t{1} << 31;
  if (pos >= text.size()) return std::nullopt;
  std::uint64_t value = 0;
  for (; pos < text.size(); ++pos) {
    if (!IsDecimalDigit(text[pos])) return std::nullopt;
    value = value * 10 + (text[pos].unicode() - u'0');
    if (value > kLimit) return std::nullopt;
  }
  return static_cast<std::uint32_t>(value);
}

}  // namespace

std::optional<std::int32_t> ParseInteger(const QString& text) {
  qsizetype pos = 0;
  while (pos < text.size() && text[pos] == QChar(u' ')) ++pos;

  bool negative = false;
  if (pos < text.size() && (text[pos] == QChar(u'+') || text[pos] == QChar(u'-'))) {
    negative = text[pos] == QChar(u'-');
    ++pos;
  }

  const QStringView rest = QStringView(text).mid(pos);
  qsizetype hexStart = -1;
  if (rest.startsWith(u'$') || rest.startsWith(u'x') || rest.startsWith(u'X')) {
    hexStart = pos + 1;
  } else if (rest.startsWith(u"0x") || rest.startsWith(u"0X")) {
    hexStart = pos + 2;
  }

  if (hexStart >= 0) {
    const auto pattern = ParseHexDigits(text, hexStart);
    if (!pattern) return std::nullopt;
    // Two's-complement negation of the 32-bit pattern, done unsigned.
    const std::uint32_t bits = negative ? 0u - *pattern : *pattern;
    return static_cast<std::int32_t>(bits);
  }

  const auto magnitude = ParseDecimalDigits(text, pos);
  if (!magnitude) return std::nullopt;
  if (negative) return static_cast<std::int32_t>(0u - *magnitude);
  if (*magnitude > 0x7FFFFFFFu) return std::nullopt;
  return static_cast<std::int32_t>(*magnitude);
}

}  // namespace ui
