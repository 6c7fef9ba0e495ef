#include "recorder/DataFileText.h"

namespace recorder {

namespace {

const QString kLineEnd = QStringLiteral("\r\n");

// Drops the zone fields ("t", "tttt" …) outside quoted literal text.
QString WithoutZoneFields(const QString& format) {
  QString kept;
  bool quoted = false;
  for (const QChar c : format) {
    if (c == QLatin1Char('\'')) quoted = !quoted;
    if (!quoted && c == QLatin1Char('t')) continue;
    kept.append(c);
  }
  return kept;
}

// Removes what framed the zone: the brackets of "(t)" or "[t]", and the
// spaces and commas it leaves at either end ("HH:mm:ss, t").
QString WithoutZoneFrame(QString format) {
  format.remove(QStringLiteral("()"));
  format.remove(QStringLiteral("[]"));
  auto isFrame = [](QChar c) { return c.isSpace() || c == QLatin1Char(','); };
  while (!format.isEmpty() && isFrame(format.front())) format.remove(0, 1);
  while (!format.isEmpty() && isFrame(format.back())) format.chop(1);
  return format;
}

}  // namespace

QString TimeFormatWithoutZone(const QString& format) {
  return WithoutZoneFrame(WithoutZoneFields(format));
}

QString LongTimeFormatWithoutZone(const QLocale& locale) {
  return TimeFormatWithoutZone(locale.timeFormat(QLocale::LongFormat));
}

QString RecordingDateText(const QLocale& locale, const QDateTime& start) {
  const QString date = locale.toString(start.date(), QLocale::ShortFormat);
  const QTime time = start.time();
  if (time.hour() == 0 && time.minute() == 0 && time.second() == 0) return date;
  return date + QLatin1Char(' ') + locale.toString(time, LongTimeFormatWithoutZone(locale));
}

QString VoltageStepText(const QLocale& locale, std::int32_t voltageMultiplier) {
  // QString::number is independent of the locale ('.' and ASCII digits); only
  // the decimal separator is regional.
  QString text = QString::number(voltageMultiplier * 0.01, 'g', 15);
  text.replace(QLatin1Char('.'), locale.decimalPoint());
  return text;
}

QString HeaderText(const QLocale& locale, const QDateTime& start, std::int32_t intervalMs,
                   std::int32_t voltageMultiplier) {
  return QStringLiteral("DATE: ") + RecordingDateText(locale, start) + kLineEnd +
         QStringLiteral("TIME STEP: 1 = %1 s").arg(intervalMs / 1000) + kLineEnd +
         QStringLiteral("VOLTAGE STEP: 1 = ") + VoltageStepText(locale, voltageMultiplier) +
         QStringLiteral(" V") + kLineEnd + kLineEnd + QStringLiteral("N    VALUE") + kLineEnd +
         kLineEnd;
}

QString RowText(std::int32_t n, std::int32_t value) {
  return QStringLiteral("%1 %2").arg(n).arg(value) + kLineEnd;
}

}  // namespace recorder
