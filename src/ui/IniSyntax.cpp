#include "ui/IniSyntax.h"

#include <QStringDecoder>
#include <QStringEncoder>

namespace ui::ini {

namespace {

// White space between lines: QSettings skips these before a line starts.
bool IsLineSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// The blanks QSettings trims around values: the space and the tab only.
bool IsBlank(char c) {
  return c == ' ' || c == '\t';
}

bool IsLineBreak(char c) {
  return c == '\n' || c == '\r';
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

int OctalValue(char c) {
  return c >= '0' && c <= '7' ? c - '0' : -1;
}

// The character a backslash and `code` stand for, or 0 when `code` is no
// single-character escape.
char SimpleEscape(char code) {
  switch (code) {
    case 'a':
      return '\a';
    case 'b':
      return '\b';
    case 'f':
      return '\f';
    case 'n':
      return '\n';
    case 'r':
      return '\r';
    case 't':
      return '\t';
    case 'v':
      return '\v';
    case '"':
      return '"';
    case '?':
      return '?';
    case '\'':
      return '\'';
    case '\\':
      return '\\';
    default:
      return 0;
  }
}

bool IsAsciiLetterOrDigit(char16_t c) {
  return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9');
}

char HexDigitUpper(unsigned value) {
  return "0123456789ABCDEF"[value & 0xF];
}

// Removes trailing blanks, but none before `keepFrom`.
void ChopTrailingBlanks(QString& text, qsizetype keepFrom) {
  qsizetype end = text.size();
  while (end > keepFrom && (text[end - 1] == u' ' || text[end - 1] == u'\t')) --end;
  text.truncate(end);
}

}  // namespace

LineReader::LineReader(QByteArrayView data) : data_(data) {
  if (data_.startsWith("\xEF\xBB\xBF")) textStart_ = 3;
  pos_ = textStart_;
}

std::optional<Line> LineReader::Next() {
  const qsizetype size = data_.size();
  Line line;
  line.start = pos_;
  while (line.start < size && IsLineSpace(data_[line.start])) ++line.start;

  bool inQuotes = false;
  qsizetype i = line.start;
  while (i < size) {
    const char c = data_[i++];
    if (c == '=') {
      if (!inQuotes && line.equals < 0) line.equals = i - 1;
    } else if (IsLineBreak(c)) {
      if (i == line.start + 1) {
        ++line.start;
      } else if (!inQuotes) {
        --i;
        break;
      }
    } else if (c == '\\') {
      // The escaped character belongs to the line, even a line break (with
      // its partner in a "\r\n" or "\n\r" pair).
      if (i < size) {
        const char escaped = data_[i++];
        if (i < size) {
          const char after = data_[i];
          if ((escaped == '\n' && after == '\r') || (escaped == '\r' && after == '\n')) ++i;
        }
      }
    } else if (c == '"') {
      inQuotes = !inQuotes;
    } else if (c == ';') {
      if (i == line.start + 1) {
        // A comment line: skipped with the white space after it.
        while (i < size && !IsLineBreak(data_[i])) ++i;
        while (i < size && IsLineSpace(data_[i])) ++i;
        line.start = i;
      } else if (!inQuotes) {
        // A comment after the line's text ends it.
        --i;
        break;
      }
    }
  }
  pos_ = i;
  line.end = i;
  if (line.end <= line.start) return std::nullopt;
  return line;
}

QString SectionPrefix(QByteArrayView headerLine) {
  qsizetype close = headerLine.indexOf(']');
  if (close < 0) close = headerLine.size();
  const QByteArrayView name = headerLine.first(close).sliced(1).trimmed();
  if (name.compare("general", Qt::CaseInsensitive) == 0) return QString();
  if (name.compare("%general", Qt::CaseInsensitive) == 0) {
    return QString::fromLatin1(name.sliced(1)) + u'/';
  }
  // Even an empty name ("[]") is a group of its own, not the top level.
  return UnescapeKey(name) + u'/';
}

QString SectionPrefixOf(const QString& group) {
  return group.isEmpty() ? QString() : group + u'/';
}

QByteArray HeaderFor(const QString& group) {
  if (group.isEmpty()) return QByteArrayLiteral("[General]");
  const QByteArray name = EscapeKey(group);
  // "[General]" is the top level, so a group of that name is marked.
  if (name.compare("general", Qt::CaseInsensitive) == 0) return "[%" + name + ']';
  return '[' + name + ']';
}

QString EntryKey(QByteArrayView data, const Line& line) {
  return UnescapeKey(data.sliced(line.start, line.equals - line.start).trimmed());
}

QByteArrayView EntryValue(QByteArrayView data, const Line& line) {
  return data.sliced(line.equals + 1, line.end - line.equals - 1);
}

QString UnescapeKey(QByteArrayView raw) {
  const QString decoded = QString::fromUtf8(raw);
  const qsizetype size = decoded.size();
  QString key;
  key.reserve(size);
  qsizetype i = 0;
  while (i < size) {
    const QChar c = decoded[i];
    if (c == u'\\') {
      key += u'/';
      ++i;
      continue;
    }
    if (c != u'%' || i == size - 1) {
      key += c;
      ++i;
      continue;
    }
    // "%XX" or "%UXXXX"; a "%" that starts neither stands for itself.
    qsizetype first = i + 1;
    qsizetype digits = 2;
    if (decoded[first] == u'U') {
      ++first;
      digits = 4;
    }
    bool ok = false;
    const ushort code =
        first + digits <= size ? QStringView(decoded).sliced(first, digits).toUShort(&ok, 16) : 0;
    if (!ok) {
      key += u'%';
      ++i;
      continue;
    }
    key += QChar(code);
    i = first + digits;
  }
  return key;
}

QByteArray EscapeKey(const QString& key) {
  QByteArray raw;
  raw.reserve(key.size());
  for (const QChar qc : key) {
    const char16_t c = qc.unicode();
    if (c == u'/') {
      raw += '\\';
    } else if (IsAsciiLetterOrDigit(c) || c == u'_' || c == u'-' || c == u'.') {
      raw += static_cast<char>(c);
    } else if (c <= 0xFF) {
      raw += '%';
      raw += HexDigitUpper(c >> 4);
      raw += HexDigitUpper(c);
    } else {
      raw += "%U";
      for (int shift = 12; shift >= 0; shift -= 4) raw += HexDigitUpper(c >> shift);
    }
  }
  return raw;
}

std::optional<QString> UnescapeValue(QByteArrayView raw) {
  const qsizetype size = raw.size();
  // Plain runs are decoded with one decoder for the whole value, so a UTF-8
  // sequence cut by an escape continues after it, as QSettings reads it.
  QStringDecoder utf8(QStringDecoder::Utf8);
  QString text;
  text.reserve(size);
  bool inQuotes = false;
  bool quoted = false;
  // Trailing blanks are trimmed back to here only: escaped characters and
  // quoted text keep theirs.
  qsizetype keepFrom = 0;
  qsizetype i = 0;
  const auto skipBlanks = [&] {
    while (i < size && IsBlank(raw[i])) ++i;
    keepFrom = text.size();
  };

  skipBlanks();
  while (i < size) {
    const char c = raw[i];
    if (c == '\\') {
      ++i;
      if (i >= size) return text;
      const char code = raw[i++];
      if (const char escaped = SimpleEscape(code)) {
        text += QLatin1Char(escaped);
      } else if (code == 'x' || OctalValue(code) >= 0) {
        // "\x" takes every hexadecimal digit after it, "\0".."\7" every octal
        // one, into a 16-bit character code that wraps around.
        const int base = code == 'x' ? 16 : 8;
        const auto digit = [base](char d) { return base == 16 ? HexValue(d) : OctalValue(d); };
        char16_t value = base == 8 ? static_cast<char16_t>(OctalValue(code)) : 0;
        if (base == 16) {
          if (i >= size) return text;
          if (digit(raw[i]) < 0) {
            // "\x" without digits stands for nothing.
            keepFrom = text.size();
            continue;
          }
        }
        while (i < size && digit(raw[i]) >= 0) {
          value = static_cast<char16_t>(value * base + digit(raw[i]));
          ++i;
        }
        text += QChar(value);
        if (i >= size) return text;
      } else if (IsLineBreak(code)) {
        // A line continuation: the break (and its partner) stand for nothing.
        if (i < size && IsLineBreak(raw[i]) && raw[i] != code) ++i;
      }
      // Any other escaped character stands for nothing.
      keepFrom = text.size();
      continue;
    }
    if (c == '"') {
      ++i;
      quoted = true;
      inQuotes = !inQuotes;
      if (!inQuotes) skipBlanks();
      continue;
    }
    if (c == ',' && !inQuotes) return std::nullopt;
    qsizetype runEnd = i + 1;
    while (runEnd < size && raw[runEnd] != '\\' && raw[runEnd] != '"' && raw[runEnd] != ',') {
      ++runEnd;
    }
    text += utf8(raw.sliced(i, runEnd - i));
    i = runEnd;
  }
  if (!quoted) ChopTrailingBlanks(text, keepFrom);
  return text;
}

QByteArray EscapeValue(const QString& text) {
  QStringEncoder utf8(QStringEncoder::Utf8);
  QByteArray raw;
  raw.reserve(text.size() * 3 / 2);
  bool needsQuotes = false;
  // After a numeric escape a hexadecimal digit would be read as part of it,
  // so it is escaped too.
  bool escapeNextIfHexDigit = false;
  for (const QChar qc : text) {
    const char16_t c = qc.unicode();
    if (c == u';' || c == u',' || c == u'=') needsQuotes = true;
    if (escapeNextIfHexDigit && c < 0x80 && HexValue(static_cast<char>(c)) >= 0) {
      raw += "\\x" + QByteArray::number(c, 16);
      continue;
    }
    escapeNextIfHexDigit = false;
    switch (c) {
      case u'\0':
        raw += "\\0";
        escapeNextIfHexDigit = true;
        break;
      case u'\a':
        raw += "\\a";
        break;
      case u'\b':
        raw += "\\b";
        break;
      case u'\f':
        raw += "\\f";
        break;
      case u'\n':
        raw += "\\n";
        break;
      case u'\r':
        raw += "\\r";
        break;
      case u'\t':
        raw += "\\t";
        break;
      case u'\v':
        raw += "\\v";
        break;
      case u'"':
      case u'\\':
        raw += '\\';
        raw += static_cast<char>(c);
        break;
      default:
        if (c <= 0x1F) {
          raw += "\\x" + QByteArray::number(c, 16);
          escapeNextIfHexDigit = true;
        } else {
          raw += utf8(QStringView(&qc, 1));
        }
    }
  }
  if (needsQuotes || raw.startsWith(' ') || raw.endsWith(' ')) raw = '"' + raw + '"';
  return raw;
}

}  // namespace ui::ini
