#pragma once
// How the serial converter is wired to the chip's 8-bit port, which runs in
// asynchronous bit-bang mode: the two outputs clock the converter, the inputs
// carry its data and the echo of the frame line.

#include <cstdint>

namespace port {

inline constexpr std::uint8_t kClockPin = 0x04;   // output: shift clock
inline constexpr std::uint8_t kDataPin = 0x08;    // input: the converter's data bit
inline constexpr std::uint8_t kFramePin = 0x10;   // output: frame line, high between frames
inline constexpr std::uint8_t kMarkerPin = 0x20;  // input: the frame line's echo
inline constexpr std::uint8_t kOutputPins = kClockPin | kFramePin;

}  // namespace port
