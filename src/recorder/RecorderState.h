#pragma once
// The recorder's state, read by the display (its "Recording" label) and by the
// main window's recorder tick.

#include <cstdint>

namespace recorder {

// True exactly while the data file is open (and after a failed close, until a
// later close completes it).
extern bool Recording;
// Rows taken since the current recording started; the next row is numbered
// RecordCount + 1.
extern std::int32_t RecordCount;

}  // namespace recorder
