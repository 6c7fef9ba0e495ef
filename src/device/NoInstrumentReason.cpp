#include "device/NoInstrumentReason.h"

#include <algorithm>
#include <cstdio>

#include "device/FtdiChip.h"

namespace device {

namespace {

std::string Quoted(std::string_view text) {
  std::string quoted;
  quoted.reserve(text.size() + 2);
  quoted.append(1, '"').append(text).append(1, '"');
  return quoted;
}

std::string Location(const ftd2xx::DeviceInfo& device) {
  char location[48];
  std::snprintf(location, sizeof location, "(bus %d, dev %d)", device.bus, device.address);
  return location;
}

std::string VendorAndProduct(const ftd2xx::DeviceInfo& device) {
  char ids[16];
  std::snprintf(ids, sizeof ids, "%04x:%04x", device.vendorId, device.productId);
  return ids;
}

}  // namespace

std::string NoInstrumentReason(const std::vector<ftd2xx::DeviceInfo>& attached,
                               std::string_view deviceId) {
  if (attached.empty()) return kNoDeviceReason;

  // A refused chip that is, or may be, the instrument: neither access nor
  // another Device ID would help.
  const auto refused = std::find_if(attached.begin(), attached.end(), [&](const auto& device) {
    return (!device.accessible || device.description == deviceId) &&
           !ftd2xx::UnsupportedChipText(device.bcdDevice).empty();
  });
  if (refused != attached.end()) return ftd2xx::UnsupportedChipText(refused->bcdDevice);

  const auto matching = std::find_if(attached.begin(), attached.end(), [&](const auto& device) {
    return device.accessible && device.description == deviceId;
  });
  if (matching != attached.end()) {
    return Quoted(matching->description) + " " + Location(*matching) +
           " is in use by another program";
  }

  const auto locked = std::find_if(attached.begin(), attached.end(),
                                   [](const auto& device) { return !device.accessible; });
  if (locked != attached.end()) {
    return std::string("No access to ")
        .append(VendorAndProduct(*locked))
        .append(" ")
        .append(Location(*locked))
        .append(": install the udev rule");
  }

  std::string found;
  for (const auto& device : attached) {
    if (!found.empty()) found += ", ";
    found += device.description.empty() ? VendorAndProduct(device) : Quoted(device.description);
  }
  if (deviceId.empty()) return std::string("Device ID is empty; attached: ").append(found);
  return std::string("Device ID ")
      .append(Quoted(deviceId))
      .append(" not found; attached: ")
      .append(found);
}

}  // namespace device
