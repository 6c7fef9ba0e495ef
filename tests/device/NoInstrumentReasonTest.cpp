#include "device/NoInstrumentReason.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "device/FtdiChip.h"

namespace {

using ftd2xx::DeviceInfo;

DeviceInfo Chip(std::string description, bool accessible = true, int address = 5,
                std::uint16_t productId = 0x6001, std::uint16_t bcdDevice = 0x0600) {
  DeviceInfo info;
  info.vendorId = 0x0403;
  info.productId = productId;
  info.bcdDevice = bcdDevice;
  info.bus = 1;
  info.address = address;
  info.description = std::move(description);
  info.accessible = accessible;
  return info;
}

TEST(NoInstrumentReason, SaysWhatTheUserCanDoFirst) {
  struct Case {
    const char* name;
    std::vector<DeviceInfo> attached;
    std::string deviceId;
    std::string reason;
  };
  const std::vector<Case> cases = {
      {"nothing attached, with how to try without one",
       {},
       "USB <-> Serial",
       "No FTDI device is attached; to try without one: tarvix --simulate"},
      {"the instrument, held by another program",
       {Chip("USB <-> Serial")},
       "USB <-> Serial",
       "\"USB <-> Serial\" (bus 1, dev 5) is in use by another program"},
      {"a chip this user may not open",
       {Chip("", false, 9, 0x6014)},
       "USB <-> Serial",
       "No access to 0403:6014 (bus 1, dev 9): install the udev rule"},
      {"no access outweighs a chip of another name",
       {Chip("FT232R USB UART"), Chip("", false, 7)},
       "USB <-> Serial",
       "No access to 0403:6001 (bus 1, dev 7): install the udev rule"},
      {"the instrument on a chip the program refuses",
       {Chip("FT232R USB UART"), Chip("USB <-> Serial", true, 6, 0x6001, 0x0400)},
       "USB <-> Serial",
       "FT232BM: not supported: " + ftd2xx::WhyUnsupported(ftd2xx::FtdiChip::kFt232bm)},
      {"a refused chip this user may not open: access would not help",
       {Chip("", false, 9, 0x6015, 0x1000)},
       "USB <-> Serial",
       "FT-X: not supported: " + ftd2xx::WhyUnsupported(ftd2xx::FtdiChip::kFtX)},
      {"a refused chip of another name is not the instrument",
       {Chip("Dual RS232", true, 6, 0x6010, 0x0500), Chip("", false, 7)},
       "USB <-> Serial",
       "No access to 0403:6001 (bus 1, dev 7): install the udev rule"},
      {"other chips only",
       {Chip("FT232R USB UART"), Chip("Dual RS232-HS", true, 6, 0x6010)},
       "USB <-> Serial",
       "Device ID \"USB <-> Serial\" not found; attached: \"FT232R USB UART\", \"Dual RS232-HS\""},
      {"a chip without a readable name",
       {Chip("")},
       "USB <-> Serial",
       "Device ID \"USB <-> Serial\" not found; attached: 0403:6001"},
      {"an empty setting",
       {Chip("USB <-> Serial")},
       "",
       "Device ID is empty; attached: \"USB <-> Serial\""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(device::NoInstrumentReason(c.attached, c.deviceId), c.reason) << c.name;
  }
}

}  // namespace
