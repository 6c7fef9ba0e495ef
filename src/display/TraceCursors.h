#pragma once
// The cursors over the trace: two time cursors, kept as places along the
// trace (in points from its left edge, 0 to 319), and two voltage cursors,
// kept as sample values (127 is 0 V, a smaller value a higher voltage), so
// that they stay where they are on the screen whatever its size, and read in
// the divider's volts whatever divider is pressed. What they read is worked
// out from them whenever it is asked for.

#include <QPointF>
#include <QRect>
#include <array>
#include <cstdint>
#include <optional>
#include <span>

namespace display {

enum class Cursor { kTime1, kTime2, kVolts1, kVolts2 };
inline constexpr std::array<Cursor, 4> kCursors = {Cursor::kTime1, Cursor::kTime2,
                                                   Cursor::kVolts1, Cursor::kVolts2};

inline bool IsTimeCursor(Cursor cursor) {
  return cursor == Cursor::kTime1 || cursor == Cursor::kTime2;
}

// What the cursors read.
struct CursorReadout {
  std::array<double, 2> seconds{};     // the time cursors, from the trace's left edge
  std::array<double, 2> traceVolts{};  // the trace's voltage at each time cursor
  std::array<double, 2> volts{};       // the voltage cursors
  double deltaSeconds = 0;             // t2 - t1
  std::optional<double> frequency;     // 1 / |t2 - t1|; none when they meet
  double deltaVolts = 0;               // v2 - v1
};

class TraceCursors {
 public:
  static constexpr double kLastPoint = 319;
  static constexpr double kHighestValue = 255;
  // How near a cursor's line a press picks it up, in pixels.
  static constexpr double kPickUpPixels = 5;

  bool Shown() const { return shown_; }
  void SetShown(bool shown) { shown_ = shown; }

  Cursor Chosen() const { return chosen_; }
  void Choose(Cursor cursor) { chosen_ = cursor; }

  // A time cursor's place in points, a voltage cursor's in sample values.
  double Place(Cursor cursor) const { return places_[static_cast<std::size_t>(cursor)]; }
  // Puts a cursor at `place`, kept within the trace.
  void Move(Cursor cursor, double place);

  // Where a cursor's line stands in `graticule`: x for a time cursor, y for
  // a voltage cursor.
  double LineAt(Cursor cursor, const QRect& graticule) const;
  // The cursor whose line passes nearest `pixel`, within kPickUpPixels.
  std::optional<Cursor> PickUp(QPointF pixel, const QRect& graticule) const;
  // Puts `cursor`'s line through `pixel`.
  void MoveTo(Cursor cursor, QPointF pixel, const QRect& graticule);

  // What the cursors read over `trace` (the sample values on screen, one a
  // point) at `secondsPerSample` and the divider's `factor`.
  CursorReadout Read(std::span<const std::uint8_t> trace, double secondsPerSample,
                     std::int32_t factor) const;

 private:
  bool shown_ = false;
  Cursor chosen_ = Cursor::kTime1;
  // Two divisions in from either side, and 0.5 V above and below 0 V.
  std::array<double, 4> places_{64, 256, 76, 178};
};

// The voltage of a sample value at the divider's `factor`, as the readout's
// scale gives it.
double ValueVolts(double value, std::int32_t factor);

}  // namespace display
