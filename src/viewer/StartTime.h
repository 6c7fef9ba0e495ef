#pragma once
// The recording's start, read back from the DATE line of a data file. The
// recorder writes it in the regional format of the machine it ran on (short
// date, long time without zone: "16 Dec 2026 08:00:12", "16.12.26 08:00:12",
// "12/16/26 8:00:12 AM", "2026/12/16 上午8:00:12"), which need not be the
// reader's, so it is read by its parts: the numbers, a month's name and a
// morning or afternoon mark, in any language Qt knows.

#include <QDateTime>
#include <QLocale>
#include <QString>
#include <optional>

namespace viewer {

// The local date and time `text` names. The reader's `locale` is tried
// first and decides an order that the numbers leave open (3/4/26); then the
// other languages. Nothing when it names no valid date.
std::optional<QDateTime> ParseStartTime(const QString& text, const QLocale& locale);

}  // namespace viewer
