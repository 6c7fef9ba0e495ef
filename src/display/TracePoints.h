#pragma once
// The trace's points, in pixels of the back buffer (origin top left, y down).

#include <cstddef>
#include <cstdint>

namespace display {

struct TracePoint {
  std::int32_t x;
  std::int32_t y;
};

inline constexpr std::size_t kPointCapacity = 1001;

extern TracePoint Points[kPointCapacity];
// How many leading Points RenderTrace joins: 0 at start, 320 in scope mode,
// the strip chart's write position in recorder mode.
extern std::int32_t PointCount;

}  // namespace display
