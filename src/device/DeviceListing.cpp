#include "device/DeviceListing.h"

#include <cstdio>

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
      text += "  can be opened\n";
    } else {
      text += "(description unreadable)  no access: install the udev rule\n";
    }
  }
  return text;
}

}  // namespace device
