#include "device/FtdiChip.h"

#include <cstdio>

namespace ftd2xx {

namespace {

struct ChipRow {
  FtdiChip chip;
  std::uint16_t bcdDevice;
  const char* name;
};

constexpr ChipRow kChips[] = {
    {FtdiChip::kFt232bm, 0x0400, "FT232BM"}, {FtdiChip::kFt2232c, 0x0500, "FT2232C"},
    {FtdiChip::kFt232r, 0x0600, "FT232R"},   {FtdiChip::kFt2232h, 0x0700, "FT2232H"},
    {FtdiChip::kFt4232h, 0x0800, "FT4232H"}, {FtdiChip::kFt232h, 0x0900, "FT232H"},
    {FtdiChip::kFtX, 0x1000, "FT-X"},
};

}  // namespace

FtdiChip ChipFromBcdDevice(std::uint16_t bcdDevice) {
  for (const ChipRow& row : kChips) {
    if (row.bcdDevice == bcdDevice) return row.chip;
  }
  return FtdiChip::kUnknown;
}

std::string ChipName(std::uint16_t bcdDevice) {
  for (const ChipRow& row : kChips) {
    if (row.bcdDevice == bcdDevice) return row.name;
  }
  char name[32];
  std::snprintf(name, sizeof name, "FTDI chip 0x%04x", bcdDevice);
  return name;
}

std::optional<BitBangClock> BitBangClockOf(FtdiChip chip) {
  switch (chip) {
    case FtdiChip::kFt232r:
      return kFt232rClock;
    case FtdiChip::kFt2232h:
    case FtdiChip::kFt4232h:
    case FtdiChip::kFt232h:
      return kHighSpeedClock;
    default:
      return std::nullopt;
  }
}

// Short enough for the trace area; the sources behind each refusal are in
// the README's table of chips.
std::string WhyUnsupported(FtdiChip chip) {
  switch (chip) {
    case FtdiChip::kFt232r:
    case FtdiChip::kFt2232h:
    case FtdiChip::kFt4232h:
    case FtdiChip::kFt232h:
      return {};
    case FtdiChip::kFt232bm:
      return "no known source for its bit-bang clock";
    case FtdiChip::kFt2232c:
      return "sources disagree on its bit-bang clock";
    case FtdiChip::kFtX:
      return "no tested source for its bit-bang clock";
    case FtdiChip::kUnknown:
      break;
  }
  return "unknown chip type";
}

std::string UnsupportedChipText(std::uint16_t bcdDevice) {
  const std::string why = WhyUnsupported(ChipFromBcdDevice(bcdDevice));
  if (why.empty()) return {};
  return ChipName(bcdDevice) + ": not supported: " + why;
}

}  // namespace ftd2xx
