#pragma once
// Why no instrument is connected, in one short line for the trace area and
// stderr, from what a failed connection check found attached.

#include <string>
#include <string_view>
#include <vector>

#include "device/Ftd2xx.h"

namespace device {

// Given the FTDI devices attached and the Device ID setting the open used,
// in order of what the user can do about it:
// - none attached: kNoDeviceReason, which says how to try without one;
// - a chip this program refuses (FtdiChip.h) with that description, or one
//   whose description this user may not read: FT232BM: not supported: <why>;
// - one with that description that could not be opened all the same:
//   "USB <-> Serial" (bus 1, dev 5) is in use by another program;
// - one this user may not open: No access to 0403:6001 (bus 1, dev 5): install
//   the udev rule;
// - otherwise: Device ID "X" not found; attached: "A", "B" (an empty
//   setting reads: Device ID is empty; attached: ...).
std::string NoInstrumentReason(const std::vector<ftd2xx::DeviceInfo>& attached,
                               std::string_view deviceId);

// The reason when no FTDI device is attached at all, with how to try the
// program without hardware.
inline constexpr char kNoDeviceReason[] =
    "No FTDI device is attached; to try without one: tarvix --simulate";

// The reason given when a failing transfer has closed the instrument.
inline constexpr char kLostContactReason[] = "Lost contact with the instrument";

}  // namespace device
