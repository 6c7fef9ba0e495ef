#pragma once
// The driver backend for real FT2xx chips, built on libftdi1. It counts and
// opens FTDI devices the way the D2XX driver does and makes each libftdi call
// report a D2XX status. Data moves through libusb's asynchronous transfers
// (BitBangStream.h); the baud divisor is sent as the chip's bit-bang clock
// needs it (BitBangClock.h), and a chip whose clock is not known is not opened
// (FtdiChip.h). The pure helpers below hold the decisions that differ
// between the two libraries, so they can be checked without hardware.

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>

#include "device/BitBangClock.h"
#include "device/Ftd2xx.h"

namespace ftd2xx {

// A backend that reaches the FTDI chips attached to this machine.
std::unique_ptr<DriverBackend> MakeLibFtdiDriver();

namespace libftdi {

// The libftdi calls whose failures the backend reports. libftdi numbers its
// errors per function, so a code only means something together with its call.
enum class Call {
  kNew,              // ftdi_new (nullptr on failure; pass any negative code)
  kFindAll,          // ftdi_usb_find_all
  kGetStrings,       // ftdi_usb_get_strings2
  kOpen,             // ftdi_usb_open_dev
  kClose,            // ftdi_usb_close
  kPurgeRx,          // ftdi_tciflush
  kPurgeTx,          // ftdi_tcoflush
  kUsb,              // a libusb call of our own (libusb's error codes)
  kSetLatencyTimer,  // ftdi_set_latency_timer
  kSetBitMode,       // ftdi_set_bitmode
};

// The D2XX status nearest to what `result` of `call` means. A result >= 0 is
// success. `savedErrno` is errno as it was right after the call; it tells a
// missing permission from a vanished device when libusb could not open one.
FT_STATUS StatusFor(Call call, int result, int savedErrno = 0);

// The request that sets the divisor for `baudRate` on a chip with `clock`
// (BitBangClock.h), for port `port` (libftdi's index: 1 for port A) where
// the chip takes the port in the request's index. nullopt for rates no
// divisor makes.
std::optional<BaudRateRequest> BaudRateRequestFor(const BitBangClock& clock, std::uint32_t baudRate,
                                                  int port);

// How long a transfer of `count` bytes may take at `baudRate` before a read
// returns with what has arrived, or a write counts as failed: twice the
// transfer time at the bit-bang byte rate (kBitBangBytesPerBaud bytes per
// second per baud) plus one second, so a stalled device never holds the
// caller for long. A rate of 0 counts as 1.
std::chrono::milliseconds TransferTimeout(std::uint32_t count, std::uint32_t baudRate);

}  // namespace libftdi
}  // namespace ftd2xx
