#pragma once
// The FTDI chips an instrument may be built around, told apart by the
// bcdDevice of their USB device descriptor, and whether this program can
// drive each one: it needs the chip's byte clock in asynchronous bit-bang
// mode, or every time base would be wrong. A chip whose clock no public,
// hardware-tested source settles is refused, with the reason.

#include <cstdint>
#include <optional>
#include <string>

#include "device/BitBangClock.h"

namespace ftd2xx {

enum class FtdiChip {
  kFt232bm,  // FT232BM/FT245BM, bcdDevice 0x0400
  kFt2232c,  // FT2232C/D, 0x0500
  kFt232r,   // FT232R/FT245R, 0x0600
  kFt2232h,  // 0x0700
  kFt4232h,  // 0x0800
  kFt232h,   // 0x0900
  kFtX,      // FT230X, FT231X, FT234XD, ..., 0x1000
  kUnknown,
};

FtdiChip ChipFromBcdDevice(std::uint16_t bcdDevice);

// "FT232R", "FT2232H", ...; an unknown chip by its bcdDevice
// ("FTDI chip 0x0200").
std::string ChipName(std::uint16_t bcdDevice);

// The chip's bit-bang clock; nullopt for a chip this program refuses.
std::optional<BitBangClock> BitBangClockOf(FtdiChip chip);

// Why the chip is refused, in a few words; empty for a chip this program
// drives.
std::string WhyUnsupported(FtdiChip chip);

// "FT232H: not supported: <why>" for a refused chip, empty otherwise.
std::string UnsupportedChipText(std::uint16_t bcdDevice);

}  // namespace ftd2xx
