#pragma once
// The byte clock of an FT232R (or FT232B/FT2232C) in asynchronous bit-bang
// mode, and the baud divisor that sets it.
//
// The chip's baud generator divides 3 MHz by n + k/8 (n from 2 to 16383, k
// from 0 to 7). In asynchronous bit-bang mode the port is clocked at 16 times
// that baud rate. This program asks for a baud rate R and expects
// kBitBangBytesPerBaud x R bytes per second, so the divisor programmed is the
// one for the baud rate R / 4, rounded to the nearest eighth: every backend
// that stands for the chip (the libftdi1 one, the simulator, the emulated chip
// of the tests) clocks the port at the rate this divisor gives.

#include <cstdint>
#include <optional>

namespace ftd2xx {

// The divisor as the chip takes it in its SIO_SET_BAUDRATE request: n in bits
// 0-13, the code of k/8 in bits 14-16 (bit 16 goes in the request's index).
struct BaudDivisor {
  std::uint32_t encoded = 0;

  std::uint16_t RequestValue() const { return static_cast<std::uint16_t>(encoded & 0xFFFF); }
  std::uint16_t RequestIndexBits() const { return static_cast<std::uint16_t>(encoded >> 16); }
  // n + k/8 in eighths; the two sub-2 divisors (0: 3 MBaud, 1: 2 MBaud) as such.
  std::uint32_t Eighths() const;
};

// The slowest and fastest rates a divisor can make for the bit-bang contract
// (n = 16383 7/8 and n = 4).
inline constexpr std::uint32_t kMinBitBangBaudRate = 733;
inline constexpr std::uint32_t kMaxBitBangBaudRate = 3'000'000;

// The divisor for `baudRate`, nullopt outside kMinBitBangBaudRate..kMaxBitBangBaudRate.
std::optional<BaudDivisor> BitBangDivisorFor(std::uint32_t baudRate);

// The divisor from a SIO_SET_BAUDRATE request's value and index (bit 0 of
// the index is bit 16 of the divisor on single-port chips).
BaudDivisor DivisorFromRequest(std::uint16_t value, std::uint16_t index);

// Bytes per second the port is clocked at with `divisor`: 16 x 3 MHz / (n + k/8).
double BitBangByteRate(BaudDivisor divisor);

}  // namespace ftd2xx
