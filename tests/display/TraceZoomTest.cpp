#include "display/TraceZoom.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QWheelEvent>
#include <functional>
#include <vector>

#include "display/TraceDisplay.h"
#include "display/TraceGeometry.h"

namespace {

TEST(TraceZoom, ZoomsByTwosAboutAPlaceAndPansOverTheWholeFrame) {
  using Step = std::function<void(display::TraceZoom&)>;
  struct Case {
    const char* what;
    std::vector<Step> steps;
    double first, span;
  };
  const auto in = [](double at) { return Step([at](auto& z) { z.ZoomAbout(at, 2, 320); }); };
  const auto out = Step([](auto& z) { z.ZoomAbout(0.5, 0.5, 320); });
  const auto pan = [](double by) { return Step([by](auto& z) { z.PanBy(by); }); };
  const auto home = Step([](auto& z) { z.Reset(); });
  const std::vector<Case> cases = {
      {"the trace's own view", {}, 100, 320},
      {"in about the middle", {in(0.5)}, 180, 160},
      {"in about the left edge", {in(0)}, 100, 160},
      {"in about the right edge, twice", {in(1), in(1)}, 340, 80},
      {"no further in than a sample to 16 pixels", {in(0), in(0), in(0), in(0), in(0)}, 100, 20},
      {"no further out than the own view", {out}, 100, 320},
      {"out again", {in(0.5), out}, 100, 320},
      {"panned to later samples", {pan(200)}, 300, 320},
      {"panned before the trace's start, down to the first sample", {pan(-150)}, 0, 320},
      {"panned past the last decoded sample: its end at the right edge", {pan(5000)}, 621, 320},
      {"zoomed in at the end", {pan(5000), in(1)}, 781, 160},
      {"Home: the own view again", {in(0.3), pan(40), home}, 100, 320},
  };
  for (const Case& c : cases) {
    display::TraceZoom zoom;
    zoom.Hold(941, 100);
    for (const Step& step : c.steps) step(zoom);
    EXPECT_DOUBLE_EQ(zoom.First(), c.first) << c.what;
    EXPECT_DOUBLE_EQ(zoom.Span(), c.span) << c.what;
    EXPECT_EQ(zoom.Zoomed(), c.first != 100 || c.span != 320) << c.what;
  }
}

// A held frame with a spike beyond what the trace showed: panned into view
// with the arrow keys, it is drawn where its sample falls; the wheel zooms;
// Home and going live give the trace's own view back.
TEST(TraceZoomOnThePanel, PanAndZoomOverAHeldFrame) {
  std::vector<std::uint8_t> samples(1001, 127);
  samples[600] = 20;  // a spike high up, 500 samples after the trace's start
  display::TraceView view;
  for (int i = 0; i < 320; ++i) view.Trace().Points[i] = {12 + i, 20 + 127};
  view.Trace().PointCount = 320;
  view.RenderTrace(false);
  display::TracePanel panel(view);
  panel.show();
  panel.SetFrame(samples, 941, 100);
  const QImage own = panel.Picture();
  QWheelEvent wheel(QPointF(171, 150), QPointF(171, 150), QPoint(), QPoint(0, 120), Qt::NoButton,
                    Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(&panel, &wheel);
  EXPECT_FALSE(panel.Zoom().Zoomed()) << "a live trace is not zoomed";

  panel.SetHeld(true);
  EXPECT_EQ(panel.focusPolicy(), Qt::StrongFocus);
  QKeyEvent right(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier);
  for (int i = 0; i < 20; ++i) QApplication::sendEvent(&panel, &right);  // 20 divisions
  EXPECT_DOUBLE_EQ(panel.Zoom().First(), 621) << "stops with the last decoded sample at the right";
  EXPECT_EQ(panel.ZoomLine(), QString::fromUtf8("Samples 621 to 940 of 941, \u00d71"));
  const QRect graticule = display::Graticule(panel.size());
  // Sample 600 stands (600 - 621 + 1) points... before the edge: not shown;
  // Left by three divisions brings it to point 600 - 525 = 75.
  QKeyEvent left(QEvent::KeyPress, Qt::Key_Left, Qt::NoModifier);
  for (int i = 0; i < 3; ++i) QApplication::sendEvent(&panel, &left);
  EXPECT_DOUBLE_EQ(panel.Zoom().First(), 525);
  QImage shown = panel.Picture();
  const int x = graticule.left() + 76;
  const int top = graticule.top() + 20;
  EXPECT_EQ(shown.pixel(x, top), qRgb(255, 255, 0)) << "the spike's tip";

  QApplication::sendEvent(&panel, &wheel);  // in, about the middle
  EXPECT_DOUBLE_EQ(panel.Zoom().Span(), 160);
  EXPECT_TRUE(panel.ZoomLine().endsWith(QString::fromUtf8("\u00d72")));
  QKeyEvent home(QEvent::KeyPress, Qt::Key_Home, Qt::NoModifier);
  QApplication::sendEvent(&panel, &home);
  EXPECT_FALSE(panel.Zoom().Zoomed());
  EXPECT_EQ(panel.Picture(), own);
  QKeyEvent plus(QEvent::KeyPress, Qt::Key_Plus, Qt::NoModifier, "+");
  QApplication::sendEvent(&panel, &plus);
  EXPECT_TRUE(panel.Zoom().Zoomed());
  panel.SetHeld(false);
  EXPECT_FALSE(panel.Zoom().Zoomed()) << "live again: the trace's own view";
  EXPECT_EQ(panel.Picture(), own);
}

}  // namespace
