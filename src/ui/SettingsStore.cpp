#include "ui/SettingsStore.h"

#include <QVariant>
#include <limits>

#include "ui/ErrorBox.h"

namespace ui {

namespace {

[[noreturn]] void RaiseInvalidType(const QString& name) {
  throw AppError(QStringLiteral("Invalid data type for '%1'").arg(name));
}

[[noreturn]] void RaiseNoData(const QString& name) {
  throw AppError(QStringLiteral("Failed to get data for '%1'").arg(name));
}

[[noreturn]] void RaiseNotSaved(const QString& fileName) {
  throw AppError(QStringLiteral("Cannot save the settings to '%1'").arg(fileName));
}

// An optional "-" and decimal digits, nothing else. The text backend gives
// numbers back as such texts.
bool IsWholeNumberText(const QString& text) {
  const qsizetype start = text.startsWith(u'-') ? 1 : 0;
  if (start >= text.size()) return false;
  for (qsizetype i = start; i < text.size(); ++i) {
    if (text[i].unicode() < u'0' || text[i].unicode() > u'9') return false;
  }
  return true;
}

// A whole number fits when it is a 32-bit pattern: from the signed minimum
// up to the unsigned maximum.
bool FitsIn32Bits(qlonglong value) {
  return value >= std::numeric_limits<std::int32_t>::min() &&
         value <= static_cast<qlonglong>(std::numeric_limits<std::uint32_t>::max());
}

}  // namespace

SettingsStore::SettingsStore()
    : settings_(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Velkor"),
                QStringLiteral("Tarvix")) {}

bool SettingsStore::Exists() const {
  return !settings_.allKeys().isEmpty();
}

QString SettingsStore::FileName() const {
  return settings_.fileName();
}

QString SettingsStore::ReadString(const QString& name) const {
  const QVariant value = settings_.value(name);
  if (!value.isValid()) return QString();
  if (value.typeId() != QMetaType::QString) RaiseInvalidType(name);
  const QString text = value.toString();
  const qsizetype end = text.indexOf(QChar(u'\0'));
  return end < 0 ? text : text.left(end);
}

std::uint32_t SettingsStore::ReadColour(const QString& name) const {
  const QVariant value = settings_.value(name);
  if (!value.isValid()) RaiseNoData(name);

  qlonglong number = 0;
  switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::LongLong:
      number = value.toLongLong();
      break;
    case QMetaType::ULongLong: {
      const qulonglong unsignedNumber = value.toULongLong();
      if (unsignedNumber > std::numeric_limits<std::uint32_t>::max()) RaiseNoData(name);
      number = static_cast<qlonglong>(unsignedNumber);
      break;
    }
    case QMetaType::QString: {
      const QString text = value.toString();
      if (!IsWholeNumberText(text)) RaiseInvalidType(name);
      bool ok = false;
      number = text.toLongLong(&ok);
      if (!ok) RaiseNoData(name);  // a whole number beyond 64 bits
      break;
    }
    default:
      RaiseInvalidType(name);
  }
  if (!FitsIn32Bits(number)) RaiseNoData(name);
  return static_cast<std::uint32_t>(number);
}

void SettingsStore::CheckWritable() const {
  if (!settings_.isWritable()) RaiseNotSaved(settings_.fileName());
}

void SettingsStore::WriteString(const QString& name, const QString& text) {
  settings_.setValue(name, text);
}

void SettingsStore::WriteColour(const QString& name, std::uint32_t colour) {
  settings_.setValue(name, static_cast<uint>(colour));
}

void SettingsStore::Commit() {
  settings_.sync();
  if (settings_.status() != QSettings::NoError || !settings_.isWritable()) {
    RaiseNotSaved(settings_.fileName());
  }
}

}  // namespace ui
