#include "device/DeviceListing.h"

#include <gtest/gtest.h>

#include "device/FtdiChip.h"

namespace {

TEST(DeviceListing, OneLinePerDeviceOrSaysThereAreNone) {
  EXPECT_EQ(device::DeviceListingText({}), "No FTDI devices found.\n");

  ftd2xx::DeviceInfo instrument;
  instrument.vendorId = 0x0403;
  instrument.productId = 0x6001;
  instrument.bus = 1;
  instrument.address = 5;
  instrument.description = "USB <-> Serial";
  instrument.serialNumber = "A10KZ3RB";
  ftd2xx::DeviceInfo locked = instrument;
  locked.productId = 0x6014;
  locked.address = 12;
  locked.accessible = false;
  ftd2xx::DeviceInfo anonymous = instrument;
  anonymous.serialNumber.clear();
  anonymous.bus = 3;
  EXPECT_EQ(device::DeviceListingText({instrument, locked, anonymous}),
            "0403:6001  bus 001 device 005  \"USB <-> Serial\"  serial A10KZ3RB  can be opened\n"
            "0403:6014  bus 001 device 012  (description unreadable)  no access: install the "
            "udev rule\n"
            "0403:6001  bus 003 device 005  \"USB <-> Serial\"  serial -  can be opened\n");
}

// A chip the program refuses says why instead of whether it can be opened,
// readable or not.
TEST(DeviceListing, NamesARefusedChipAndWhy) {
  ftd2xx::DeviceInfo highSpeed;
  highSpeed.vendorId = 0x0403;
  highSpeed.productId = 0x6014;
  highSpeed.bcdDevice = 0x0900;
  highSpeed.bus = 250;
  highSpeed.address = 5;
  highSpeed.description = "USB <-> Serial";
  highSpeed.serialNumber = "TVX00001";
  ftd2xx::DeviceInfo older = highSpeed;
  older.productId = 0x6001;
  older.bcdDevice = 0x0400;
  ftd2xx::DeviceInfo lockedX = highSpeed;
  lockedX.productId = 0x6015;
  lockedX.bcdDevice = 0x1000;
  lockedX.accessible = false;
  EXPECT_EQ(device::DeviceListingText({highSpeed, older, lockedX}),
            "0403:6014  bus 250 device 005  \"USB <-> Serial\"  serial TVX00001  can be opened\n"
            "0403:6001  bus 250 device 005  \"USB <-> Serial\"  serial TVX00001  FT232BM: not "
            "supported: " +
                ftd2xx::WhyUnsupported(ftd2xx::FtdiChip::kFt232bm) +
                "\n"
                "0403:6015  bus 250 device 005  (description unreadable)  FT-X: not supported: " +
                ftd2xx::WhyUnsupported(ftd2xx::FtdiChip::kFtX) + "\n");
}

}  // namespace
