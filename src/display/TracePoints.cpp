#include "display/TracePoints.h"

namespace display {

TracePoint Points[kPointCapacity] = {};
std::int32_t PointCount = 0;

}  // namespace display
