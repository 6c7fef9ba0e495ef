#include "device/DeviceListing.h"

#include <cstdio>

#include "device/FtdiChip.h"

namespace device {

std::string DeviceListingText(const std::vector<ftd2xx::DeviceInfo>& devices) {
  if (devices.empty()) return "No FTDI devices found.\n";
  std::string text;
  for (const ftd2xx::DeviceInfo& device : devices) {
    char place[64];
    std::snprintf(place, sizeof place, "%04x:%04x  bus %03d device %03d  ", device.vendorId,
                  device.productId, device.bus, device.address);
    text += place;
    if (device.accessible) {
      text.append(1, '"').append(device.description).append("\"  serial ");
      text.append(device.serialNumber.empty() ? "-" : device.serialNumber);
    } else {
      text += "(description unreadable)";
    }
    // A chip this program refuses says so whether or not it may be opened:
    // access would not help.
    if (const std::string refused = ftd2xx::UnsupportedChipText(device.bcdDevice);
        !refused.empty()) {
      text.append("  ").append(refused).append("\n");
    } else if (device.accessible) {
      text += "  can be opened\n";
    } else {
      text += "  no access: install the udev rule\n";
    }
  }
  return text;
}

}  // namespace device
