#pragma once
// The serial converter's frame protocol: the clock pattern written to the
// port, one acquisition cycle (purge, write, read) and the decoding of the pin
// states read back into 8-bit samples.

#include <cstddef>
#include <cstdint>

namespace acquisition {

inline constexpr std::size_t kSampleCount = 1001;
inline constexpr std::int32_t kPatternWriteBytes = 32640;
inline constexpr std::int32_t kPinStateReadBytes = 32768;

// Samples of the latest cycle; entry n is the (n+1)-th stored frame.
extern std::uint8_t Samples[kSampleCount];
// Subtracted (its low 8 bits, modulo 256) from every decoded sample.
extern std::int32_t ZeroAdjust;

// Builds the clock pattern in the device write buffer: 942 frames of a
// two-byte header (frame line and clock high) and 16 clock pulses.
void FillClockPattern();

// One cycle: purge both queues, write the pattern, read the pin states and
// decode them into Samples.
void AcquireSamples();

// Decodes the first `count` bytes of `pinStates` into Samples: clears entries
// 0 to 640, then stores one sample per completed frame from index 0 upward.
void DecodePinStates(const std::uint8_t* pinStates, std::size_t count);

}  // namespace acquisition
