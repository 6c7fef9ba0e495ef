#pragma once
// The text of `tarvix --list-devices`: one line per attached FTDI device.

#include <string>
#include <vector>

#include "device/Ftd2xx.h"

namespace device {

// For each device: vid:pid, bus and device number, the description and the
// serial number, and whether this user may open it, e.g.
//   0403:6001  bus 001 device 005  "USB <-> Serial"  serial A10KZ3RB  can be opened
// "No FTDI devices found." when there are none. Every line ends with "\n".
std::string DeviceListingText(const std::vector<ftd2xx::DeviceInfo>& devices);

}  // namespace device
