#pragma once
// State shared by the acquisition ticks, the connection supervisor, the
// readout and the recorder.

#include <cstdint>

namespace acquisition {

// Keeps an acquisition tick from starting inside another.
extern bool Busy;
// The input divider's factor: 0 at start, 1 once a device is configured,
// otherwise the factor of the divider button pressed last.
extern std::int32_t VoltageMultiplier;

}  // namespace acquisition
