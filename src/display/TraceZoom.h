#pragma once
// Zoom and pan over a held frame: which of its decoded samples the trace area
// shows, as the first sample at the left edge and how many span the
// graticule. The trace's own view is the 320 samples from where the trace
// starts; zooming halves or doubles the span about a place on the screen, no
// further in than one sample to 16 pixels, no further out than that own
// view; panning moves over every decoded sample of the frame, before and
// after what the trace showed.

#include <cstddef>

namespace display {

class TraceZoom {
 public:
  static constexpr double kOwnSpan = 320;
  static constexpr double kLeastPixelsPerSample = 16;

  // A frame of `decodedCount` samples whose trace starts at `start`, shown
  // as the trace shows it.
  void Hold(std::size_t decodedCount, std::size_t start);
  // Back to the trace's own view.
  void Reset();
  bool Zoomed() const { return first_ != static_cast<double>(start_) || span_ != kOwnSpan; }

  double First() const { return first_; }
  double Span() const { return span_; }
  std::size_t DecodedCount() const { return decodedCount_; }
  std::size_t Start() const { return start_; }

  // Zooms by `factor` (2: in, 0.5: out) about the place `at` (0 the
  // graticule's left edge, 1 its right) on a graticule `width` pixels wide,
  // the sample there staying there.
  void ZoomAbout(double at, double factor, double width);
  // Moves the view by `samples` (positive: later ones come into view).
  void PanBy(double samples);

 private:
  void KeepWithinFrame();

  std::size_t decodedCount_ = 0;
  std::size_t start_ = 0;
  double first_ = 0;
  double span_ = kOwnSpan;
};

}  // namespace display
