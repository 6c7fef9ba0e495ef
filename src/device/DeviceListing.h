#pragma once
// The text of `tarvix --list-devices`: one line per attached FTDI device.

#include <string>
#include <vector>

#include "device/Ftd2xx.h"

namespace device {

// For each device: vid:pid, bus and device number, the description and the
// serial number, and whether this user may open it, e.g.
//   0403:6001  bus 001 device 005  "USB <-> Serial"  serial A10KZ3RB  can be opened
// or, for a chip this program refuses (FtdiChip.h), why:
//   0403:6015  bus 001 device 007  "FT230X Basic UART"  serial -  FT-X: not supported: ...
// "No FTDI devices found." when there are none. Every line ends with "\n".
std::string DeviceListingText(const std::vector<ftd2xx::DeviceInfo>& devices);

}  // namespace device
