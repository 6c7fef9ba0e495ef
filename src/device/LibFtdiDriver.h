#pragma once
// The driver backend for real FT2xx chips, built on libftdi1. It counts and
// opens FTDI devices the way the D2XX driver does and makes each libftdi call
// report a D2XX status. The pure helpers below hold the decisions that differ
// between the two libraries, so they can be checked without hardware.

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>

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
  kSetBaudRate,      // ftdi_set_baudrate
  kWrite,            // ftdi_write_data
  kRead,             // ftdi_read_data (passes libusb's own error codes through)
  kSetLatencyTimer,  // ftdi_set_latency_timer
  kSetBitMode,       // ftdi_set_bitmode
};

// The D2XX status nearest to what `result` of `call` means. A result >= 0 is
// success. `savedErrno` is errno as it was right after the call; it tells a
// missing permission from a vanished device when libusb could not open one.
FT_STATUS StatusFor(Call call, int result, int savedErrno = 0);

// Fastest rate any FTDI chip's baud generator makes (120 MHz / 10 on H chips).
inline constexpr std::uint32_t kMaxBaudRate = 12'000'000;

// How the backend calls ftdi_set_baudrate for a requested baud rate.
struct BaudRateCall {
  int argument;      // the rate handed to ftdi_set_baudrate
  bool bitBangFlag;  // the context's bitbang_enabled flag during the call
};

// D2XX programs the divisor of the requested rate whatever the bit mode, while
// libftdi multiplies the rate by kBitBangBytesPerBaud first when its context
// is in bit-bang mode. Dividing the argument by that factor cannot hit every
// divisor (no multiple of 4 has 5441 baud's divisor), so the backend presents
// the flag cleared during the call and lets libftdi divide the requested rate
// itself. nullopt for 0 and for rates above kMaxBaudRate.
std::optional<BaudRateCall> BaudRateCallFor(std::uint32_t requestedRate);

// The rate whose divisor libftdi programs for `call`: it multiplies by
// kBitBangBytesPerBaud while the bit-bang flag is set.
std::int64_t RateLibFtdiDivides(const BaudRateCall& call);

// How long a read of `count` bytes may wait for them at `baudRate` before it
// returns with what has arrived: twice the transfer time at the bit-bang byte
// rate (kBitBangBytesPerBaud bytes per second per baud) plus one second, so a
// stalled device never holds the caller for long. A rate of 0 counts as 1.
std::chrono::milliseconds ReadTimeout(std::uint32_t count, std::uint32_t baudRate);

}  // namespace libftdi
}  // namespace ftd2xx
