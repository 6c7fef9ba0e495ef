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
inline constexpr std::int32_t kFrameBytes = 34;

// How much of the clock pattern a cycle plays.
enum class CycleLength {
  // All 942 frames: the trace and captures.
  kFull,
  // Only the frames that hold what the recorder averages (Samples[2] to
  // Samples[5]), so that a row takes milliseconds at every time base.
  kRecorder,
};

// A recorder cycle needs Samples[0] to Samples[5] stored: six whole frames
// and the marker of a seventh, and one frame more in case the read cuts the
// first one short.
inline constexpr std::size_t kRecorderSamplesNeeded = 6;
inline constexpr std::int32_t kRecorderPatternBytes =
    static_cast<std::int32_t>(kRecorderSamplesNeeded + 2) * kFrameBytes;

// The pin states a recorder cycle reads at `baudRate`: its pattern and room
// for the idle pin states the chip samples before it starts on the pattern,
// as much as it samples in one read chunk and never less than the full
// cycle's 128 bytes.
std::int32_t RecorderReadBytes(std::int32_t baudRate);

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
// chunks of the read. A recorder cycle that stores fewer samples than the
// recorder needs (a long lead of idle pin states, or no converter answering)
// is followed by a full cycle, whose samples then stand.
CycleOutcome AcquireSamples(device::Session& session, std::int32_t zeroAdjust, Samples& samples,
                            const device::Session::AbandonCheck& abandoned = {},
                            CycleLength length = CycleLength::kFull);

}  // namespace acquisition
