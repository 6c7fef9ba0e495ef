#pragma once
// The text of the recorder's data file: six header lines, then one numbered
// row per recorder tick, every line ended by CR LF. Pure functions of the
// regional settings passed in, so that any locale can be tried.

#include <QDateTime>
#include <QLocale>
#include <QString>
#include <cstdint>

namespace recorder {

// A time format without its zone fields ("t" … outside quoted text), the
// brackets around them and the spaces or commas they leave at either end.
QString TimeFormatWithoutZone(const QString& format);

// The locale's long time format without its time zone ("HH:mm:ss t" gives
// "HH:mm:ss", "h:mm:ss AP t" gives "h:mm:ss AP").
QString LongTimeFormatWithoutZone(const QLocale& locale);

// The short date, a space and the long time; the date alone when the time of
// day is exactly 00:00:00 (to the second).
QString RecordingDateText(const QLocale& locale, const QDateTime& start);

// voltageMultiplier × 0.01 in general notation (at most 15 significant
// digits, no trailing zeros) with the locale's decimal separator.
QString VoltageStepText(const QLocale& locale, std::int32_t voltageMultiplier);

// The six header lines, each ended by CR LF.
QString HeaderText(const QLocale& locale, const QDateTime& start, std::int32_t intervalMs,
                   std::int32_t voltageMultiplier);

// One row: the number, a space, the value, CR LF.
QString RowText(std::int32_t n, std::int32_t value);

}  // namespace recorder
