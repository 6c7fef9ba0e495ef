#include "viewer/StartTime.h"

#include <gtest/gtest.h>

#include <QList>

#include "recorder/DataFileText.h"

namespace {

using viewer::ParseStartTime;

const QList<QLocale> AllLocales() {
  return QLocale::matchingLocales(QLocale::AnyLanguage, QLocale::AnyScript, QLocale::AnyTerritory);
}

// Moments whose DATE text tries the reading: the day above 12, day and month
// both below it, midnight (the date alone), noon and half past midnight on a
// twelve-hour clock, the last second of a year.
const std::vector<QDateTime> kMoments = {
    QDateTime(QDate(2026, 12, 16), QTime(8, 0, 12)),
    QDateTime(QDate(2026, 3, 4), QTime(17, 5, 9)),
    QDateTime(QDate(2027, 1, 31), QTime(0, 0, 0)),
    QDateTime(QDate(2026, 7, 12), QTime(12, 30, 45)),
    QDateTime(QDate(2026, 7, 12), QTime(0, 30, 45)),
    QDateTime(QDate(2029, 12, 31), QTime(23, 59, 59)),
};

// A file is read back in the locale it was written in, in every language.
TEST(StartTime, EveryLocaleReadsItsOwnDateLineBack) {
  int failures = 0;
  for (const QLocale& locale : AllLocales()) {
    for (const QDateTime& moment : kMoments) {
      const QString text = recorder::RecordingDateText(locale, moment);
      const std::optional<QDateTime> read = ParseStartTime(text, locale);
      if (read == moment) continue;
      if (++failures <= 10) {
        ADD_FAILURE() << locale.name().toStdString() << ": \"" << text.toStdString()
                      << "\" read as "
                      << (read ? read->toString(Qt::ISODate).toStdString() : "nothing");
      }
    }
  }
  EXPECT_EQ(failures, 0);
}

// A file written elsewhere is read in any locale when its date leaves no
// doubt: the day above 12 and the year in four digits or the month by name
// (16/12/26 could be 2016-12-26 as well).
TEST(StartTime, AFileFromAnotherLocaleIsReadWhereItsDateLeavesNoDoubt) {
  const QDateTime moment(QDate(2026, 12, 16), QTime(17, 5, 9));
  int failures = 0;
  for (const QLocale& reader : {QLocale::c(), QLocale(QLocale::German, QLocale::Germany),
                                QLocale(QLocale::English, QLocale::UnitedStates)}) {
    for (const QLocale& writer : AllLocales()) {
      const QString format = writer.dateFormat(QLocale::ShortFormat);
      if (!format.contains(QLatin1String("yyyy")) && !format.contains(QLatin1String("MMM"))) {
        continue;
      }
      const QString text = recorder::RecordingDateText(writer, moment);
      const std::optional<QDateTime> read = ParseStartTime(text, reader);
      if (read == moment) continue;
      if (++failures <= 10) {
        ADD_FAILURE() << writer.name().toStdString() << " read in " << reader.name().toStdString()
                      << ": \"" << text.toStdString() << "\" read as "
                      << (read ? read->toString(Qt::ISODate).toStdString() : "nothing");
      }
    }
  }
  EXPECT_EQ(failures, 0);
}

TEST(StartTime, TheReadersOrderDecidesWhatTheNumbersLeaveOpen) {
  const QString text = QStringLiteral("3/4/26 5:06:07 PM");
  EXPECT_EQ(ParseStartTime(text, QLocale(QLocale::English, QLocale::UnitedStates)),
            QDateTime(QDate(2026, 3, 4), QTime(17, 6, 7)));
  EXPECT_EQ(ParseStartTime(text, QLocale(QLocale::English, QLocale::UnitedKingdom)),
            QDateTime(QDate(2026, 4, 3), QTime(17, 6, 7)));
}

TEST(StartTime, TextsThatNameNoDateGiveNothing) {
  for (const char* text :
       {"", "garbage", "16 Foo 2026 08:00:12", "32.12.2026 08:00:12", "16.13.2026",
        "16.12.2026 25:00:00", "16.12.2026 08:61:00", "16.12.126 08:00:00", "1 2 3 4 5 6 7 8"}) {
    EXPECT_EQ(ParseStartTime(QString::fromUtf8(text), QLocale::c()), std::nullopt) << text;
  }
}

}  // namespace
