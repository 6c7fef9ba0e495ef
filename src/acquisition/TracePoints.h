#pragma once
// The trace's points made from a frame's samples (or, in recorder mode, from
// the rows' means), in pixels of the back buffer (origin top left, y down),
// and how many of them are joined.

#include <array>
#include <cstddef>
#include <cstdint>

namespace acquisition {

struct TracePoint {
  std::int32_t x;
  std::int32_t y;
};

inline constexpr std::size_t kPointCapacity = 1001;

struct TracePoints {
  std::array<TracePoint, kPointCapacity> Points{};
  // How many leading Points are joined: 0 at start, 320 in scope mode, the
  // strip chart's write position in recorder mode.
  std::int32_t PointCount = 0;
};

}  // namespace acquisition
