#pragma once
// The recorder's intervals: one row every 1 to 50 seconds.

#include <array>
#include <cstdint>
#include <string_view>

namespace recorder {

// An interval: its caption, as on its button and on the command line, and the
// recorder tick's period in milliseconds.
struct RecorderInterval {
  std::string_view caption;
  std::int32_t milliseconds;
};

// The six intervals, in the order of their buttons.
inline constexpr std::array<RecorderInterval, 6> kRecorderIntervals = {{
    {"50s", 50000},
    {"30s", 30000},
    {"10s", 10000},
    {"5s", 5000},
    {"3s", 3000},
    {"1s", 1000},
}};

}  // namespace recorder
