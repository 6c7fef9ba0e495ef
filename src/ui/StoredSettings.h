#pragma once
// The four settings as the settings store holds them, read without a window:
// the Options dialog loads its fields through this, and so does a run without
// a window.

#include <QString>
#include <cstdint>
#include <vector>

#include "device/Ftd2xx.h"

namespace ui {

inline constexpr std::uint32_t kDefaultBgColor = 0x000000;    // black
inline constexpr std::uint32_t kDefaultTextColor = 0x00FFFF;  // yellow (0x00BBGGRR)

struct Settings {
  QString deviceId = QString::fromLatin1(ftd2xx::kInstrumentDescription);
  QString zeroText = QStringLiteral("0");
  std::uint32_t backgroundColour = kDefaultBgColor;  // 0x00BBGGRR
  std::uint32_t digitsColour = kDefaultTextColor;
};

// When the store exists, reads its values over `settings` in the order DevID,
// Zero, BgColor, TextColor (a missing text reads as empty). Raises AppError at
// the first faulty value: the values before it are read, the rest keep what
// `settings` held. When the store does not exist, `settings` is left as it is;
// when its file cannot be read, AppError is raised before any value is read.
void ReadStoredSettings(Settings& settings);

// What a run without a window reads of the store: the Device ID and the zero
// text, over `settings`, each on its own, so that a fault in one (or in a
// colour, which such a run does not use) leaves the other as stored. Returns
// what is wrong, one text for each value concerned: the file unreadable (then
// nothing is read), a value of the wrong type (it keeps what `settings`
// held), or a store without "DevID" (the Device ID then reads as empty, as
// the Options dialog shows it). A missing zero text reads as empty and is no
// fault. A store that does not exist leaves `settings` as they are.
std::vector<QString> ReadInstrumentSettings(Settings& settings);

// The zero adjustment a zero text gives: its integer value, or 0 when it is
// no integer.
std::int32_t ZeroAdjustFromText(const QString& zeroText);

}  // namespace ui
