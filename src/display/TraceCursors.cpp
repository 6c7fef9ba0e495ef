/*
 * Converts between cursor places, which don't depend on the window size, and pixels or readings.
 * MoveTo and Move both end in the one clamp, so a place stays on the trace. LineAt and MoveTo are
 * inverses and must change together. Read works from the stored places alone and keeps nothing.
 */
#include "display/TraceCursors.h"

#include <algorithm>
#include <cmath>

#include "display/TraceGeometry.h"

namespace display {

namespace {

// The graticule's own places: 320 points across (the first at 1/320 of the
// width in), 256 values down.
constexpr double kPointsAcross = 320;
constexpr double kValuesDown = 256;

}  // namespace

// Value 76 at factor 1 gives (127 - 76) * 2.5 / 255 = 0.5 V, and at factor 10 it gives 5 V.
double ValueVolts(double value, std::int32_t factor) {
  return (127.0 - value) * 2.5 / 255.0 * factor;
}

void TraceCursors::Move(Cursor cursor, double place) {
  const double last = IsTimeCursor(cursor) ? kLastPoint : kHighestValue;
  places_[static_cast<std::size_t>(cursor)] = std::clamp(place, 0.0, last);
}

double TraceCursors::LineAt(Cursor cursor, const QRect& graticule) const {
  if (IsTimeCursor(cursor)) {
    // On a graticule 640 wide, place 0 stands 2 pixels in and place 319 on the right edge.
    return graticule.left() + (Place(cursor) + 1) * graticule.width() / kPointsAcross;
  }
  return graticule.top() + Place(cursor) * graticule.height() / kValuesDown;
}

std::optional<Cursor> TraceCursors::PickUp(QPointF pixel, const QRect& graticule) const {
  std::optional<Cursor> nearest;
  double distance = kPickUpPixels;
  for (const Cursor cursor : kCursors) {
    const double line = LineAt(cursor, graticule);
    const double away = std::abs((IsTimeCursor(cursor) ? pixel.x() : pixel.y()) - line);
    // With "<=", a line exactly kPickUpPixels away still counts, and of two equally near lines the
    // later in kCursors wins.
    if (away <= distance) {
      distance = away;
      nearest = cursor;
    }
  }
  return nearest;
}

void TraceCursors::MoveTo(Cursor cursor, QPointF pixel, const QRect& graticule) {
  if (IsTimeCursor(cursor)) {
    Move(cursor, (pixel.x() - graticule.left()) * kPointsAcross / graticule.width() - 1);
  } else {
    Move(cursor, (pixel.y() - graticule.top()) * kValuesDown / graticule.height());
  }
}

CursorReadout TraceCursors::Read(std::span<const std::uint8_t> trace, double secondsPerSample,
                                 std::int32_t factor) const {
  CursorReadout readout;
  for (std::size_t i = 0; i < 2; ++i) {
    const double point = places_[i];
    readout.seconds[i] = point * secondsPerSample;
    if (!trace.empty()) {
      // A cursor past the end of a short trace reads its last sample.
      const auto at = std::min(static_cast<std::size_t>(std::lround(point)), trace.size() - 1);
      readout.traceVolts[i] = ValueVolts(trace[at], factor);
    }
    readout.volts[i] = ValueVolts(places_[2 + i], factor);
  }
  readout.deltaSeconds = readout.seconds[1] - readout.seconds[0];
  if (readout.deltaSeconds != 0) readout.frequency = 1.0 / std::abs(readout.deltaSeconds);
  readout.deltaVolts = readout.volts[1] - readout.volts[0];
  return readout;
}

}  // namespace display
