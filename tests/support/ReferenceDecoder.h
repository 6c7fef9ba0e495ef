#pragma once
// The frame decoding rules written out plainly, byte by byte, as a yardstick
// for the decoder and for what the simulated converter sends: a byte with
// bit 5 ends a frame and stores its sample if at least 16 bits were clocked;
// otherwise a byte with bit 2 is a clocked bit whose value is bit 3.

#include <cstdint>
#include <vector>

namespace test_support {

inline std::vector<std::uint8_t> ReferenceDecode(const std::vector<std::uint8_t>& pins,
                                                 std::int32_t zeroAdjust = 0,
                                                 std::size_t capacity = 1001) {
  std::vector<std::uint8_t> samples;
  std::uint32_t bitIndex = 0, accumulator = 0;
  for (std::uint8_t b : pins) {
    if (b & 0x20) {
      if (bitIndex > 15 && samples.size() < capacity) {
        samples.push_back(
            static_cast<std::uint8_t>(((accumulator >> 4) & 0xFF) - (zeroAdjust & 0xFF)));
      }
      bitIndex = 0;
      accumulator = 0;
    } else if (b & 0x04) {
      if (b & 0x08) accumulator += 0x8000u >> (bitIndex % 32);
      ++bitIndex;
    }
  }
  return samples;
}

}  // namespace test_support
