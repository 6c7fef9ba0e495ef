#include "ui/SettingsStore.h"

#include <QFileInfo>
#include <QSettings>
#include <limits>

#include "ui/ErrorBox.h"

namespace ui {

namespace {

// The top-level group, [General], which holds the four values.
const QString kTopLevel;

[[noreturn]] void RaiseInvalidType(const QString& name) {
  throw AppError(QStringLiteral("Invalid data type for '%1'").arg(name));
}

[[noreturn]] void RaiseNoData(const QString& name) {
  throw AppError(QStringLiteral("Failed to get data for '%1'").arg(name));
}

[[noreturn]] void RaiseNotSaved(const QString& fileName) {
  throw AppError(QStringLiteral("Cannot save the settings to '%1'").arg(fileName));
}

// The settings file's name as QSettings gives it for the user scope, in the
// folder QSettings::setPath() may have set. A QSettings object reads every
// file it would consult as soon as it is made, whatever its size, so the one
// asked here is for a file that cannot exist: one inside our own file's name.
QString UserSettingsFileName() {
  const QString ownFile = QStringLiteral("Velkor/Tarvix.conf");
  const QSettings probe(QSettings::NativeFormat, QSettings::UserScope, ownFile + u'/', QString());
  // The probe's file is "<folder>/Velkor/Tarvix.conf/.conf".
  return QFileInfo(probe.fileName()).path();
}

// An optional "-" and decimal digits, nothing else: a number written as text.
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

SettingsStore::SettingsStore() : file_(UserSettingsFileName()) {}

bool SettingsStore::Exists() const {
  CheckReadable();
  return file_.HasEntries(kTopLevel);
}

QString SettingsStore::FileName() const {
  return file_.FileName();
}

bool SettingsStore::Holds(const QString& name) const {
  CheckReadable();
  return file_.Value(kTopLevel, name).kind != StoredValue::Kind::Missing;
}

QString SettingsStore::ReadString(const QString& name) const {
  return ReadTextValue(kTopLevel, name);
}

QString SettingsStore::ReadText(const QString& group, const QString& key) const {
  return ReadTextValue(group, key);
}

QString SettingsStore::ReadTextValue(const QString& group, const QString& key) const {
  CheckReadable();
  const StoredValue value = file_.Value(group, key);
  switch (value.kind) {
    case StoredValue::Kind::Missing:
      return QString();
    case StoredValue::Kind::Text: {
      const qsizetype end = value.text.indexOf(QChar(u'\0'));
      return end < 0 ? value.text : value.text.left(end);
    }
    default:
      RaiseInvalidType(key);
  }
}

std::uint32_t SettingsStore::ReadColour(const QString& name) const {
  CheckReadable();
  const StoredValue value = file_.Value(kTopLevel, name);
  qlonglong number = 0;
  switch (value.kind) {
    case StoredValue::Kind::Missing:
      RaiseNoData(name);
    case StoredValue::Kind::Number:
      if (!value.number) RaiseNoData(name);  // an unsigned 64-bit value beyond the signed range
      number = *value.number;
      break;
    case StoredValue::Kind::Text: {
      if (!IsWholeNumberText(value.text)) RaiseInvalidType(name);
      bool ok = false;
      number = value.text.toLongLong(&ok);
      if (!ok) RaiseNoData(name);  // a whole number beyond 64 bits
      break;
    }
    case StoredValue::Kind::Other:
      RaiseInvalidType(name);
  }
  if (!FitsIn32Bits(number)) RaiseNoData(name);
  return static_cast<std::uint32_t>(number);
}

void SettingsStore::CheckReadable() const {
  if (file_.state() == SettingsFile::State::Unreadable) {
    throw AppError(QStringLiteral("Cannot read the settings from '%1': %2")
                       .arg(file_.FileName(), file_.Problem()));
  }
}

void SettingsStore::CheckWritable() const {
  if (!file_.Writable()) RaiseNotSaved(file_.FileName());
}

void SettingsStore::WriteString(const QString& name, const QString& text) {
  file_.SetText(kTopLevel, name, text);
}

void SettingsStore::WriteColour(const QString& name, std::uint32_t colour) {
  file_.SetNumber(kTopLevel, name, colour);
}

void SettingsStore::WriteText(const QString& group, const QString& key, const QString& text) {
  file_.SetText(group, key, text);
}

void SettingsStore::Commit() {
  if (!file_.Save()) RaiseNotSaved(file_.FileName());
}

}  // namespace ui
