#include "device/FtdiChip.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

using ftd2xx::FtdiChip;

// Each chip by its bcdDevice: its name, its clock and whether it is refused.
TEST(FtdiChip, EachBcdDeviceNamesItsChipAndItsClock) {
  const struct {
    std::uint16_t bcdDevice;
    FtdiChip chip;
    std::string name;
    std::optional<std::uint32_t> byteClockHz;  // nullopt: refused
  } cases[] = {
      {0x0400, FtdiChip::kFt232bm, "FT232BM", std::nullopt},
      {0x0500, FtdiChip::kFt2232c, "FT2232C", std::nullopt},
      {0x0600, FtdiChip::kFt232r, "FT232R", 48'000'000},
      {0x0700, FtdiChip::kFt2232h, "FT2232H", 60'000'000},
      {0x0800, FtdiChip::kFt4232h, "FT4232H", 60'000'000},
      {0x0900, FtdiChip::kFt232h, "FT232H", 60'000'000},
      {0x1000, FtdiChip::kFtX, "FT-X", std::nullopt},
      {0x0200, FtdiChip::kUnknown, "FTDI chip 0x0200", std::nullopt},
      {0x2800, FtdiChip::kUnknown, "FTDI chip 0x2800", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ftd2xx::ChipFromBcdDevice(c.bcdDevice), c.chip);
    EXPECT_EQ(ftd2xx::ChipName(c.bcdDevice), c.name);
    const auto clock = ftd2xx::BitBangClockOf(c.chip);
    ASSERT_EQ(clock.has_value(), c.byteClockHz.has_value());
    const std::string refused = ftd2xx::UnsupportedChipText(c.bcdDevice);
    if (clock) {
      EXPECT_EQ(clock->byteClockHz, *c.byteClockHz);
      EXPECT_EQ(ftd2xx::WhyUnsupported(c.chip), "");
      EXPECT_EQ(refused, "");
    } else {
      EXPECT_NE(ftd2xx::WhyUnsupported(c.chip), "");
      EXPECT_EQ(refused, c.name + ": not supported: " + ftd2xx::WhyUnsupported(c.chip));
    }
  }
}

// The multi-port chips are told the port in the baud request; the FT232R not.
TEST(FtdiChip, OnlyTheHighSpeedChipsTakeThePortInTheBaudRequest) {
  EXPECT_FALSE(ftd2xx::BitBangClockOf(FtdiChip::kFt232r)->portInIndex);
  for (FtdiChip chip : {FtdiChip::kFt2232h, FtdiChip::kFt4232h, FtdiChip::kFt232h}) {
    EXPECT_TRUE(ftd2xx::BitBangClockOf(chip)->portInIndex);
  }
}

}  // namespace
