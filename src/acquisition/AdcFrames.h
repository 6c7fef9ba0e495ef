#pragma once
// The serial converter's frame protocol: the clock pattern written to the
// port, one acquisition cycle (purge, write, read) and the decoding of the pin
// states read back into 8-bit samples.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "device/Session.h"

namespace acquisition {

inline constexpr std::size_t kSampleCount = 1001;
inline constexpr std::int32_t kPatternWriteBytes = 32640;
inline constexpr std::int32_t kPinStateReadBytes = 32768;

// Samples of the latest cycle; entry n is the (n+1)-th stored frame. A cycle
// clears entries 0 to 640; entries above that it does not reach keep what an
// earlier cycle left there.
using Samples = std::array<std::uint8_t, kSampleCount>;

// Builds the clock pattern in a zero-filled write buffer (at least 32028
// bytes): 942 frames of a two-byte header (frame line and clock high) and 16
// clock pulses.
void FillClockPattern(std::span<std::uint8_t> outBuffer);

// Decodes the first `count` bytes of `pinStates` into `samples`: clears
// entries 0 to 640, then stores one sample per completed frame from index 0
// upward, less the low 8 bits of `zeroAdjust`. Returns how many it stored.
std::size_t DecodePinStates(const std::uint8_t* pinStates, std::size_t count,
                            std::int32_t zeroAdjust, Samples& samples);

struct CycleOutcome {
  // The read was abandoned: nothing was decoded and `samples` are untouched.
  bool abandoned = false;
  std::size_t decodedCount = 0;
  // How many pin states the read returned.
  std::uint32_t pinStatesRead = 0;
  // The status of the first step that failed, 0 when none did.
  FT_STATUS failure = FT_OK;
};

// One cycle on `session`: purge both queues, write the pattern already in the
// session's write buffer, read the pin states and decode them into `samples`.
// A failing step does not stop the cycle; `abandoned` is asked between the
// chunks of the read.
CycleOutcome AcquireSamples(device::Session& session, std::int32_t zeroAdjust, Samples& samples,
                            const device::Session::AbandonCheck& abandoned = {});

}  // namespace acquisition
