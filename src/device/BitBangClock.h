#pragma once
// The byte clock of an FTDI chip in asynchronous bit-bang mode, and the baud
// divisor that sets it.
//
// Every chip this program drives divides a base clock by n + k/8 (n from 2 to
// 16383, k from 0 to 7) and clocks the port once per tick of the result:
// - FT232R: 16 x 3 MHz / (n + k/8), the chip's serial baud generator times
//   the 16 ticks per baud of bit-bang mode;
// - FT2232H, FT4232H, FT232H: 120 MHz / 2 / (n + k/8), with the divisor's
//   "divide by 10" bit (bit 17) clear; it changes the serial baud rate only.
// This program asks for a baud rate R and expects kBitBangBytesPerBaud x R
// bytes per second, so the divisor programmed is the one that clocks the port
// at 4 R, rounded to the nearest eighth. FtdiChip.h says which chip has which
// clock and why the others are refused.

#include <cstdint>
#include <optional>

namespace ftd2xx {

// How a chip family clocks bit-bang mode and takes the divisor.
struct BitBangClock {
  // Bytes per second with a divisor of 1.
  std::uint32_t byteClockHz = 0;
  // The high-speed chips take the divisor's bits 16 and 17 in bits 8 and 9 of
  // the SIO_SET_BAUDRATE request's index and the port number in its low byte;
  // the FT232R takes bit 16 in bit 0 of the index.
  bool portInIndex = false;
  // The slowest rate the divisor reaches (n = 16383 7/8) for the contract.
  std::uint32_t minBaudRate = 0;
};

inline constexpr BitBangClock kFt232rClock{48'000'000, false, 733};
inline constexpr BitBangClock kHighSpeedClock{60'000'000, true, 916};

// The fastest rate any chip is asked for: divisor 4 on the FT232R.
inline constexpr std::uint32_t kMaxBitBangBaudRate = 3'000'000;

// The divisor as the chips code it: n in bits 0-13, the code of k/8 in bits
// 14-16.
struct BaudDivisor {
  std::uint32_t encoded = 0;

  // n + k/8 in eighths; the two sub-2 divisors (0: divide by 1, 1: by 1.5)
  // as such.
  std::uint32_t Eighths() const;
};

// The divisor for `baudRate` on `clock`, nullopt outside
// clock.minBaudRate..kMaxBitBangBaudRate.
std::optional<BaudDivisor> BitBangDivisorFor(const BitBangClock& clock, std::uint32_t baudRate);

// Bytes per second the port is clocked at with `divisor`.
double BitBangByteRate(const BitBangClock& clock, BaudDivisor divisor);

// The SIO_SET_BAUDRATE request that programs `divisor` into port `port` (1 is
// the first; ignored where the index holds no port).
struct BaudRateRequest {
  std::uint16_t value = 0;
  std::uint16_t index = 0;
};
BaudRateRequest RequestFor(const BitBangClock& clock, BaudDivisor divisor, int port);

// The divisor a request carries, as the chip with `clock` reads it.
BaudDivisor DivisorFromRequest(const BitBangClock& clock, BaudRateRequest request);

}  // namespace ftd2xx
