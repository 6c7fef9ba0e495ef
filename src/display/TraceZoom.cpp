#include "display/TraceZoom.h"

#include <algorithm>

namespace display {

void TraceZoom::Hold(std::size_t decodedCount, std::size_t start) {
  decodedCount_ = decodedCount;
  start_ = start;
  Reset();
}

void TraceZoom::Reset() {
  first_ = static_cast<double>(start_);
  span_ = kOwnSpan;
}

void TraceZoom::ZoomAbout(double at, double factor, double width) {
  const double least = std::max(width / kLeastPixelsPerSample, 1.0);
  const double span = std::clamp(span_ / factor, std::min(least, kOwnSpan), kOwnSpan);
  const double fixed = first_ + at * span_;
  first_ = fixed - at * span;
  span_ = span;
  KeepWithinFrame();
}

void TraceZoom::PanBy(double samples) {
  first_ += samples;
  KeepWithinFrame();
}

void TraceZoom::KeepWithinFrame() {
  const double last = std::max(static_cast<double>(decodedCount_) - span_, 0.0);
  first_ = std::clamp(first_, 0.0, std::max(last, static_cast<double>(start_)));
}

}  // namespace display
