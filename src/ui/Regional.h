#pragma once
// The one place that reads the user's regional settings: decimal separator,
// date and time formats. Tests install a locale of their own.

#include <QLocale>

namespace ui {

QLocale RegionalLocale();
// Replaces the system's locale (tests); QLocale::system() brings it back.
void SetRegionalLocale(const QLocale& locale);

}  // namespace ui
