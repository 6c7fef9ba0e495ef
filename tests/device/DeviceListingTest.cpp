#include "device/DeviceListing.h"

#include <gtest/gtest.h>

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

}  // namespace
