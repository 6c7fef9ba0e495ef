#pragma once
// What one value of the settings file holds, told apart the way QSettings
// types it, but without its variant parser: only texts and whole numbers are
// decoded, and every length is checked against the bytes present, so no value
// can make the reader allocate more than the value's own size.

#include <QByteArrayView>
#include <QString>
#include <cstdint>
#include <optional>

namespace ui {

struct StoredValue {
  enum class Kind {
    Missing,  // no such entry, "@Invalid()", or a serialised value of no known type
    Text,     // a string
    Number,   // a whole number of one of the integer types, serialised
    Other,    // anything else: a list, a byte array, a rectangle, another type
  };
  Kind kind = Kind::Missing;
  QString text;  // Kind::Text: the whole string, zero characters included
  // Kind::Number: the value as QVariant::toLongLong() gives it (an unsigned
  // long above the signed range wraps); nothing for an unsigned 64-bit value
  // above the signed range.
  std::optional<std::int64_t> number;
};

// The value an entry's raw text (everything after its "=") holds.
StoredValue ParseStoredValue(QByteArrayView raw);

// The value a "@Variant(...)" body holds: the bytes after "@Variant(", the
// closing parenthesis included, as QDataStream's format of Qt 4.0 gives them.
// "@DateTime(...)" bodies use the format of Qt 5.6 (`qt4Format` false).
StoredValue ParseVariantBody(QByteArrayView body, bool qt4Format);

}  // namespace ui
