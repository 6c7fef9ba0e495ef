#pragma once
// The FTDI chips the emulated chip can stand for, each as its data sheet and
// application notes describe it from the USB side. The bit-bang clocks are
// written here from those documents, apart from the program's own divisor
// code (src/device/BitBangClock), so that the tests compare the two.

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace usbemu {

struct ChipModel {
  const char* option;  // the value of TARVIX_USBEMU's chip=
  std::uint16_t productId;
  std::uint16_t bcdDevice;
  int ports;                   // USB interfaces, one per port (A, B, ...)
  std::size_t transmitBuffer;  // per port, host to pins
  std::size_t receiveBuffer;   // per port, pins to host
  std::size_t packetBytes;     // 64 on full-speed chips, 512 on high-speed ones
  // Port A's byte clock in asynchronous bit-bang mode after a SET_BAUDRATE
  // request, in bytes per second; 0 for a request meant for another port.
  // nullptr where no public document gives the chip's bit-bang clock: the
  // chip then refuses bit-bang mode rather than run at a made-up rate.
  double (*bitBangByteRate)(std::uint16_t value, std::uint16_t index);
};

// The model for a chip= value ("ft232r", "ft2232h", ...); nullptr for none.
const ChipModel* ChipModelNamed(std::string_view option);
// The FT232R, the chip the instrument is built around.
const ChipModel& DefaultChipModel();

}  // namespace usbemu
