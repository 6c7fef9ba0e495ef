#include "ui/StoredValue.h"

#include <QMetaType>
#include <limits>

#include "ui/IniSyntax.h"

namespace ui {

namespace {

StoredValue Missing() {
  return {};
}

StoredValue Text(QString text) {
  return {StoredValue::Kind::Text, std::move(text), std::nullopt};
}

StoredValue Number(std::optional<std::int64_t> number) {
  return {StoredValue::Kind::Number, QString(), number};
}

StoredValue Other() {
  return {StoredValue::Kind::Other, QString(), std::nullopt};
}

// Reads QDataStream's big-endian fields from a byte range. Like QDataStream, a
// field cut short by the end takes the bytes that are left and reads as zero
// or empty; nothing is ever read or reserved beyond the range.
class BodyReader {
 public:
  explicit BodyReader(QByteArrayView bytes) : bytes_(bytes) {}

  std::uint64_t Unsigned(int width) {
    if (Left() < width) {
      pos_ = bytes_.size();
      return 0;
    }
    std::uint64_t value = 0;
    for (int i = 0; i < width; ++i)
      value = (value << 8) | static_cast<std::uint8_t>(bytes_[pos_++]);
    return value;
  }
  std::uint32_t Uint32() { return static_cast<std::uint32_t>(Unsigned(4)); }

  // A length-prefixed block of bytes (QByteArray's format); empty when cut short.
  QByteArrayView Block() {
    const std::uint32_t length = Uint32();
    if (length == 0xFFFFFFFF) return {};
    return Take(length);
  }

  // A QString: a byte count, then UTF-16 big-endian code units. An odd
  // count, or one beyond the bytes present, reads as the empty string.
  QString String() {
    const std::uint32_t length = Uint32();
    if (length == 0xFFFFFFFF || length % 2 != 0) return QString();
    const QByteArrayView units = Take(length);
    QString text(units.size() / 2, Qt::Uninitialized);
    for (qsizetype i = 0; i < text.size(); ++i) {
      text[i] = QChar(static_cast<char16_t>(static_cast<std::uint8_t>(units[2 * i]) << 8 |
                                            static_cast<std::uint8_t>(units[2 * i + 1])));
    }
    return text;
  }

 private:
  qsizetype Left() const { return bytes_.size() - pos_; }

  QByteArrayView Take(std::uint32_t length) {
    if (Left() < static_cast<qsizetype>(length)) {
      pos_ = bytes_.size();
      return {};
    }
    const QByteArrayView block = bytes_.sliced(pos_, length);
    pos_ += length;
    return block;
  }

  QByteArrayView bytes_;
  qsizetype pos_ = 0;
};

// Type ids as QDataStream's Qt 4 format numbers them, turned into today's.
std::uint32_t TypeIdFromQt4(std::uint32_t id) {
  if (id == 127) return 1024;  // the user type
  if (id >= 128 && id != 1024) return id - 97;
  if (id == 75) return 121;  // the size policy
  if (id > 75 && id <= 86) return id - 1;
  return id;
}

std::uint32_t TypeIdFromQt5(std::uint32_t id) {
  constexpr std::uint32_t kQt5FirstGuiType = 64;
  constexpr std::uint32_t kQt5LastGuiType = 87;
  if (id == 1024) return QMetaType::User;
  if (id >= kQt5FirstGuiType && id <= kQt5LastGuiType) {
    return id + QMetaType::FirstGuiType - kQt5FirstGuiType;
  }
  if (id == 121) return QMetaType::QSizePolicy;
  if (id == 27) return static_cast<std::uint32_t>(QMetaType::fromName("QRegExp").id());
  return id;
}

// The number of arguments QSettings finds in "@Rect(...)"-style text whose
// "(" is at `open`: every space and every ")" after it ends one.
qsizetype ArgumentCount(QStringView text, qsizetype open) {
  qsizetype count = 0;
  for (const QChar c : text.sliced(open + 1)) {
    if (c == u' ' || c == u')') ++count;
  }
  return count;
}

}  // namespace

StoredValue ParseVariantBody(QByteArrayView body, bool qt4Format) {
  BodyReader reader(body);
  std::uint32_t id = reader.Uint32();
  if (qt4Format) id = TypeIdFromQt4(id);
  id = TypeIdFromQt5(id);
  if (!qt4Format) reader.Unsigned(1);  // the null flag, which no result depends on

  QMetaType type;
  if (id == QMetaType::User) {
    // A type known by name: looking the name up decodes nothing.
    type = QMetaType::fromName(reader.Block());
  } else {
    type = QMetaType(static_cast<int>(id));
  }
  // A variant cannot hold a type without a size (void), nor an unknown one.
  if (!type.isValid() || type.sizeOf() == 0) return Missing();

  switch (type.id()) {
    case QMetaType::QString:
      return Text(reader.String());
    case QMetaType::Short:
      return Number(static_cast<std::int16_t>(reader.Unsigned(2)));
    case QMetaType::UShort:
      return Number(static_cast<std::uint16_t>(reader.Unsigned(2)));
    case QMetaType::Int:
      return Number(static_cast<std::int32_t>(reader.Unsigned(4)));
    case QMetaType::UInt:
      return Number(static_cast<std::uint32_t>(reader.Unsigned(4)));
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::ULong:  // converts to a signed 64-bit value by wrapping
      return Number(static_cast<std::int64_t>(reader.Unsigned(8)));
    case QMetaType::ULongLong: {
      const std::uint64_t value = reader.Unsigned(8);
      if (value > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
        return Number(std::nullopt);
      }
      return Number(static_cast<std::int64_t>(value));
    }
    default:
      return Other();
  }
}

StoredValue ParseStoredValue(QByteArrayView raw) {
  const std::optional<QString> unescaped = ini::UnescapeValue(raw);
  if (!unescaped) return Other();  // a list
  const QString& text = *unescaped;
  if (!text.startsWith(u'@')) return Text(text);

  const QStringView view(text);
  if (text.endsWith(u')')) {
    if (text.startsWith(QLatin1StringView("@ByteArray("))) return Other();
    if (text.startsWith(QLatin1StringView("@String(")))
      return Text(view.sliced(8).chopped(1).toString());
    if (text.startsWith(QLatin1StringView("@Variant("))) {
      return ParseVariantBody(view.sliced(9).toLatin1(), true);
    }
    if (text.startsWith(QLatin1StringView("@DateTime("))) {
      return ParseVariantBody(view.sliced(10).toLatin1(), false);
    }
    // A rectangle, size or point only with the right number of arguments;
    // other text in that shape stays text.
    if (text.startsWith(QLatin1StringView("@Rect("))) {
      if (ArgumentCount(view, 5) == 4) return Other();
    } else if (text.startsWith(QLatin1StringView("@Size("))) {
      if (ArgumentCount(view, 5) == 2) return Other();
    } else if (text.startsWith(QLatin1StringView("@Point("))) {
      if (ArgumentCount(view, 6) == 2) return Other();
    } else if (text == QLatin1StringView("@Invalid()")) {
      return Missing();
    }
  }
  if (text.startsWith(QLatin1StringView("@@"))) return Text(text.sliced(1));
  return Text(text);
}

}  // namespace ui
