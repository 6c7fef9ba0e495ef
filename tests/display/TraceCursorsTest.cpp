/*
 * Checks the measuring cursors first on their own and then on the panel that shows them. A
 * cursor's place is kept in trace units, a sample position for time and a sample value for
 * voltage, and is turned into a screen line only against a graticule rectangle. The first two
 * tests therefore need no widget, while the last sends mouse and key events to a real panel and
 * compares its pictures with and without cursors.
 */
#include "display/TraceCursors.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <cmath>
#include <vector>

#include "display/TraceDisplay.h"
#include "display/TraceGeometry.h"

namespace {

using display::Cursor;

// What the cursors read, from where they stand, the trace under them, the
// time base and the divider.
TEST(TraceCursors, ReadTimesVoltagesAndTheirDifferences) {
  std::vector<std::uint8_t> trace(320);
  // A ramp makes each reading reveal which sample was looked up: sample 64 holds 64, and sample
  // 319 wraps to 63.
  for (std::size_t i = 0; i < trace.size(); ++i) trace[i] = static_cast<std::uint8_t>(i % 256);
  struct Case {
    const char* what;
    double t1, t2, v1, v2;
    std::int32_t factor;
    double deltaSeconds;
    std::optional<double> frequency;
    double deltaVolts;
  };
  // Ten divisions of 10 ms spread over 320 samples give 0.3125 ms per sample, so cursors 192
  // samples apart read 60 ms.
  const double step = 0.010 * 10 / 320;  // 10 ms/div
  // Voltage runs against the value, with 127 as zero: value 76 reads (127 - 76) * 2.5 / 255 = 0.5
  // V and 178 reads -0.5 V. Differences are second minus first, hence -1 V for the first case and
  // +1 V once swapped. The divider factor multiplies the volts, so the full span of 255 values
  // reads -250 V at 1:100.
  const std::vector<Case> cases = {
      {"apart", 64, 256, 76, 178, 1, 192 * step, 1 / (192 * step), -102 * 2.5 / 255},
      {"swapped: a negative difference, a positive frequency", 256, 64, 178, 76, 1,
       -192 * step, 1 / (192 * step), 102 * 2.5 / 255},
      {"together: no frequency", 100, 100, 127, 127, 1, 0, std::nullopt, 0},
      {"through the 1:100 divider", 0, 319, 0, 255, 100, 319 * step, 1 / (319 * step),
       -255 * 2.5 / 255 * 100},
  };
  for (const Case& c : cases) {
    display::TraceCursors cursors;
    cursors.Move(Cursor::kTime1, c.t1);
    cursors.Move(Cursor::kTime2, c.t2);
    cursors.Move(Cursor::kVolts1, c.v1);
    cursors.Move(Cursor::kVolts2, c.v2);
    const display::CursorReadout readout = cursors.Read(trace, step, c.factor);
    EXPECT_NEAR(readout.seconds[0], c.t1 * step, 1e-12) << c.what;
    EXPECT_NEAR(readout.deltaSeconds, c.deltaSeconds, 1e-12) << c.what;
    // This must stop the test on a mismatch, because the next line dereferences the optional.
    ASSERT_EQ(readout.frequency.has_value(), c.frequency.has_value()) << c.what;
    if (c.frequency) EXPECT_NEAR(*readout.frequency, *c.frequency, 1e-9) << c.what;
    EXPECT_NEAR(readout.deltaVolts, c.deltaVolts, 1e-9) << c.what;
    EXPECT_NEAR(readout.traceVolts[0], display::ValueVolts(trace[static_cast<std::size_t>(c.t1)],
                                                          c.factor),
                1e-12)
        << c.what;
    EXPECT_NEAR(readout.volts[1], (127 - c.v2) * 2.5 / 255 * c.factor, 1e-12) << c.what;
  }
}

TEST(TraceCursors, PickedUpAndMovedByTheirLinesAtEverySizeWithinTheTrace) {
  for (const QSize size : {QSize(344, 303), QSize(839, 617)}) {
    const QRect graticule = display::Graticule(size);
    display::TraceCursors cursors;
    for (const Cursor cursor : display::kCursors) {
      const double line = cursors.LineAt(cursor, graticule);
      // The pointer is put two pixels off the line, so picking up has to allow some distance; an
      // exact hit is not required.
      const QPointF on = display::IsTimeCursor(cursor) ? QPointF(line + 2, 100)
                                                        : QPointF(100, line - 2);
      // (The voltage cursors' lines are not crossed by the time cursors' here.)
      ASSERT_EQ(cursors.PickUp(on, graticule), cursor) << size.width();
      // Only the coordinate across the line counts: a time cursor takes x and ignores y = 5, a
      // voltage cursor takes y and ignores x = 5.
      const QPointF there = display::IsTimeCursor(cursor) ? QPointF(graticule.center().x(), 5)
                                                           : QPointF(5, graticule.center().y());
      cursors.MoveTo(cursor, there, graticule);
      EXPECT_NEAR(cursors.LineAt(cursor, graticule),
                  display::IsTimeCursor(cursor) ? there.x() : there.y(), 1e-9);
    }
    // All four lines now cross at the centre, so a point 30 pixels in from the corner is near none
    // of them and nothing is picked up.
    EXPECT_FALSE(cursors.PickUp(QPointF(graticule.left() + 30, graticule.top() + 30), graticule));
    // Positions outside the graticule are clamped to the trace's range: far left becomes sample 0,
    // and far below becomes value 255, since larger values lie lower on the screen.
    cursors.MoveTo(Cursor::kTime1, QPointF(-50, 0), graticule);
    EXPECT_EQ(cursors.Place(Cursor::kTime1), 0);
    cursors.MoveTo(Cursor::kVolts2, QPointF(0, 5000), graticule);
    EXPECT_EQ(cursors.Place(Cursor::kVolts2), 255);
  }
}

// On the panel: dragged with the mouse, chosen with 1 to 4 and moved with the
// arrows; drawn over the trace only while shown, never into the back buffer.
TEST(TraceCursorsOnThePanel, DraggedAndMovedByKeysAndDrawnOverTheTrace) {
  display::TraceView view;
  for (int i = 0; i < 320; ++i) view.Trace().Points[i] = {12 + i, 20 + 200};
  view.Trace().PointCount = 320;
  view.RenderTrace(false);
  display::TracePanel panel(view);
  panel.resize(700, 500);
  panel.show();
  int changed = 0;
  QObject::connect(&panel, &display::TracePanel::cursorsChanged, [&changed] { ++changed; });
  // Taken before the cursors appear, this is the reference that the picture must return to once
  // they are hidden.
  const QImage plain = panel.Picture();
  panel.ShowCursors(true);
  EXPECT_EQ(panel.focusPolicy(), Qt::StrongFocus);
  const QImage withCursors = panel.Picture();
  EXPECT_NE(withCursors, plain);
  const QRect graticule = display::Graticule(panel.size());
  const int t1 = qRound(panel.Cursors().LineAt(Cursor::kTime1, graticule));
  EXPECT_EQ(withCursors.pixel(t1, graticule.top() + graticule.height() / 2), qRgb(0, 255, 255));

  // The press falls on the line's rounded pixel, up to half a pixel off the line itself. The
  // cursor still ends at exactly 400, so it takes the pointer's position and keeps no offset from
  // where it was grabbed.
  const QPointF from(t1, 200), to(400, 210);
  QMouseEvent press(QEvent::MouseButtonPress, from, panel.mapToGlobal(from), Qt::LeftButton,
                    Qt::LeftButton, Qt::NoModifier);
  QMouseEvent move(QEvent::MouseMove, to, panel.mapToGlobal(to), Qt::NoButton, Qt::LeftButton,
                   Qt::NoModifier);
  QMouseEvent release(QEvent::MouseButtonRelease, to, panel.mapToGlobal(to), Qt::LeftButton,
                      Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(&panel, &press);
  QApplication::sendEvent(&panel, &move);
  QApplication::sendEvent(&panel, &release);
  EXPECT_NEAR(panel.Cursors().LineAt(Cursor::kTime1, graticule), 400, 1e-9);
  EXPECT_GE(changed, 2);

  QKeyEvent four(QEvent::KeyPress, Qt::Key_4, Qt::NoModifier, "4");
  QApplication::sendEvent(&panel, &four);
  const double v2 = panel.Cursors().Place(Cursor::kVolts2);
  // Shift makes the step ten values. Up subtracts, because value 0 is at the top.
  QKeyEvent up(QEvent::KeyPress, Qt::Key_Up, Qt::ShiftModifier);
  QApplication::sendEvent(&panel, &up);
  EXPECT_EQ(panel.Cursors().Place(Cursor::kVolts2), v2 - 10) << "Up raises it ten values";
  QKeyEvent left(QEvent::KeyPress, Qt::Key_Left, Qt::NoModifier);
  QApplication::sendEvent(&panel, &left);
  EXPECT_EQ(panel.Cursors().Place(Cursor::kVolts2), v2 - 10) << "a voltage cursor keeps its time";

  panel.ShowCursors(false);
  EXPECT_EQ(panel.Picture(), plain);
  EXPECT_EQ(panel.focusPolicy(), Qt::NoFocus);
}

}  // namespace
