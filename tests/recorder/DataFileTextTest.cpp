/*
 * Pins the exact text of a data file: the header built from locale, start time, interval and
 * multiplier, and the rows of number and value. Most header tests go through HeaderLines, which
 * splits the text so that one line can be compared by its index. The date and zone helpers are
 * also tested directly, since their edge cases are easier to reach without a whole header.
 */
#include "recorder/DataFileText.h"

#include <gtest/gtest.h>

#include <QStringList>

namespace {

using recorder::HeaderText;

const QLocale kGerman(QLocale::German, QLocale::Germany);  // comma, day.month.year
const QLocale kUs(QLocale::English, QLocale::UnitedStates);
// A time before noon with a one-digit second, so that both the AM designator and the zero padding
// show in the expected texts.
const QDateTime kMorning(QDate(2006, 3, 14), QTime(10, 15, 7));

// Index 0 is the date, 1 the time step and 2 the voltage step. The text ends in CR LF, so the
// split leaves one more, empty string at the end.
QStringList HeaderLines(const QLocale& locale, std::int32_t intervalMs, std::int32_t multiplier) {
  return HeaderText(locale, kMorning, intervalMs, multiplier).split(QStringLiteral("\r\n"));
}

// Compared as one string, so that the blank lines, the column heading and each line end are held
// too, which the tests of single lines do not see.
TEST(DataFileHeader, DayMonthYearLocaleWithCommaGivesTheWholeHeader) {
  EXPECT_EQ(HeaderText(kGerman, kMorning, 5000, 1), QStringLiteral("DATE: 14.03.06 10:15:07\r\n"
                                                                   "TIME STEP: 1 = 5 s\r\n"
                                                                   "VOLTAGE STEP: 1 = 0,01 V\r\n"
                                                                   "\r\n"
                                                                   "N    VALUE\r\n"
                                                                   "\r\n"));
}

TEST(DataFileHeader, TwelveHourLocaleKeepsItsDesignatorAndDropsTheZone) {
  EXPECT_EQ(HeaderLines(kUs, 1000, 10).at(0), QStringLiteral("DATE: 3/14/06 10:15:07 AM"));
}

// The interval comes in milliseconds and is divided by 1000: 50000 gives 50 s.
TEST(DataFileHeader, TimeStepIsTheIntervalInWholeSeconds) {
  const std::vector<std::pair<std::int32_t, QString>> cases = {
      {50000, "TIME STEP: 1 = 50 s"}, {30000, "TIME STEP: 1 = 30 s"},
      {10000, "TIME STEP: 1 = 10 s"}, {5000, "TIME STEP: 1 = 5 s"},
      {3000, "TIME STEP: 1 = 3 s"},   {1000, "TIME STEP: 1 = 1 s"},
  };
  for (const auto& [intervalMs, line] : cases) {
    const QStringList lines = HeaderLines(kUs, intervalMs, 1);
    // Fatal, because at(1) below needs the list to have that many entries.
    ASSERT_EQ(lines.size(), 7) << intervalMs;  // six lines, each ended by CR LF
    EXPECT_EQ(lines.at(1), line) << intervalMs;
  }
}

// A multiplier of 10 gives 10 x 0.01 = 0.1. Trailing zeros are not written, so 100 gives "1" and 0
// gives "0", with no separator in either locale.
TEST(DataFileHeader, VoltageStepIsTheFactorTimesOneHundredthWithTheRegionalSeparator) {
  struct Case {
    QLocale locale;
    std::int32_t multiplier;
    QString line;
  };
  const std::vector<Case> cases = {
      {kUs, 0, "VOLTAGE STEP: 1 = 0 V"},        {kUs, 1, "VOLTAGE STEP: 1 = 0.01 V"},
      {kUs, 10, "VOLTAGE STEP: 1 = 0.1 V"},     {kUs, 100, "VOLTAGE STEP: 1 = 1 V"},
      {kGerman, 0, "VOLTAGE STEP: 1 = 0 V"},    {kGerman, 1, "VOLTAGE STEP: 1 = 0,01 V"},
      {kGerman, 10, "VOLTAGE STEP: 1 = 0,1 V"}, {kGerman, 100, "VOLTAGE STEP: 1 = 1 V"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(HeaderLines(c.locale, 5000, c.multiplier).at(2), c.line)
        << c.locale.name().toStdString() << " x" << c.multiplier;
  }
}

// Milliseconds do not count: 00:00:00.999 still gives the date alone, while one second past
// midnight brings the time back.
TEST(DataFileHeader, ExactlyMidnightGivesTheDateAlone) {
  const QDate day(2006, 3, 14);
  const std::vector<std::pair<QTime, QString>> cases = {
      {QTime(0, 0, 0), "14.03.06"},           {QTime(0, 0, 0, 999), "14.03.06"},  // to the second
      {QTime(0, 0, 1), "14.03.06 00:00:01"},  {QTime(0, 1, 0), "14.03.06 00:01:00"},
      {QTime(12, 0, 0), "14.03.06 12:00:00"}, {QTime(23, 59, 59), "14.03.06 23:59:59"},
  };
  for (const auto& [time, text] : cases) {
    EXPECT_EQ(recorder::RecordingDateText(kGerman, QDateTime(day, time)), text)
        << time.toString("HH:mm:ss.zzz").toStdString();
  }
}

// The zone goes together with the brackets, comma or space that set it off, at either end of the
// format, and a run such as "tttt" goes as a whole.
TEST(DataFileHeader, ZoneIsRemovedFromTimeFormats) {
  const std::vector<std::pair<QString, QString>> cases = {
      {"HH:mm:ss t", "HH:mm:ss"},
      {"h:mm:ss AP t", "h:mm:ss AP"},
      {"H:mm:ss (t)", "H:mm:ss"},
      {"APh:mm:ss [t]", "APh:mm:ss"},
      {"HH:mm:ss, t", "HH:mm:ss"},
      {"t APh:mm:ss", "APh:mm:ss"},
      {"HH:mm:ss tttt", "HH:mm:ss"},
      {"'at' HH:mm:ss t", "'at' HH:mm:ss"},  // quoted text keeps its letters
      {"HH:mm:ss", "HH:mm:ss"},
  };
  for (const auto& [format, expected] : cases) {
    EXPECT_EQ(recorder::TimeFormatWithoutZone(format), expected) << format.toStdString();
  }
  // The same rule on the format a real locale supplies.
  EXPECT_FALSE(recorder::LongTimeFormatWithoutZone(kGerman).contains('t'));
}

// Neither column is padded, so the width of a row varies with its number and value.
TEST(DataFileRow, NumberSpaceValueAndLineEnd) {
  const std::vector<std::tuple<std::int32_t, std::int32_t, QString>> cases = {
      {1, -3, "1 -3\r\n"},       {2, 12, "2 12\r\n"},       {3, 0, "3 0\r\n"},
      {10, -128, "10 -128\r\n"}, {321, 127, "321 127\r\n"},
  };
  for (const auto& [n, value, text] : cases) EXPECT_EQ(recorder::RowText(n, value), text);
}

}  // namespace
