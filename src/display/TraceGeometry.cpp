/*
 * Fits the graticule and the trace to a picture area of whatever size. Graticule turns the area
 * into a rectangle by keeping the stored picture's margins, and that rectangle is then the common
 * frame: PlacePoint stretches picture coordinates into it and DrawGraticule paints it, so trace
 * and grid line up only when both get the same one. Nothing is kept between calls.
 */
#include "display/TraceGeometry.h"

#include <QColor>
#include <QPainter>
#include <QPen>
#include <algorithm>

namespace display {

namespace {

// The grid picture's colours.
const QColor kDivisionGreen(64, 96, 64);
const QColor kBorderGreen(112, 160, 112);
constexpr int kMinorMarksPerDivision = 5;
constexpr int kMarkLength = 2;  // either side of a centre line

}  // namespace

QRect Graticule(QSize area) {
  // QRect::right() is the last column inside, left + width - 1, so this is the margin plus one;
  // the + 1 below takes it back, and an area of kPictureSize yields kPictureGraticule exactly. The
  // lower bound leaves at least one pixel per division in a tiny area.
  const int right = kPictureSize.width() - kPictureGraticule.right();
  const int bottom = kPictureSize.height() - kPictureGraticule.bottom();
  return QRect(kPictureGraticule.left(), kPictureGraticule.top(),
               std::max(area.width() - kPictureGraticule.left() - right + 1, kDivisionsAcross),
               std::max(area.height() - kPictureGraticule.top() - bottom + 1, kDivisionsDown));
}

// Scales the offset from the picture graticule's corner, each axis by its own ratio. The result
// stays fractional and is not clamped, so a point outside the picture's graticule lands outside
// this one too.
QPointF PlacePoint(acquisition::TracePoint point, const QRect& graticule) {
  const double x = graticule.left() + (point.x - kPictureGraticule.left()) *
                                          static_cast<double>(graticule.width()) /
                                          kPictureGraticule.width();
  const double y = graticule.top() + (point.y - kPictureGraticule.top()) *
                                         static_cast<double>(graticule.height()) /
                                         kPictureGraticule.height();
  return {x, y};
}

void DrawGraticule(QPainter& painter, const QRect& graticule) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, false);
  QPen dotted(kDivisionGreen, 0, Qt::CustomDashLine);
  dotted.setDashPattern({1, 1});
  // Cosmetic pens stay one device pixel wide under a scaled painter, and the dashes keep their
  // length.
  dotted.setCosmetic(true);
  const double across = graticule.width() / static_cast<double>(kDivisionsAcross);
  const double down = graticule.height() / static_cast<double>(kDivisionsDown);
  const int left = graticule.left();
  const int top = graticule.top();
  const int right = left + graticule.width();
  const int bottom = top + graticule.height();
  painter.setPen(dotted);
  for (int i = 1; i < kDivisionsAcross; ++i) {
    const int x = left + static_cast<int>(i * across + 0.5);
    painter.drawLine(x, top + 1, x, bottom - 1);
  }
  for (int i = 1; i < kDivisionsDown; ++i) {
    const int y = top + static_cast<int>(i * down + 0.5);
    painter.drawLine(left + 1, y, right - 1, y);
  }
  // The centre lines carry a small mark every fifth of a division.
  QPen solid(kDivisionGreen, 0);
  solid.setCosmetic(true);
  painter.setPen(solid);
  const int centreX = left + graticule.width() / 2;
  const int centreY = top + graticule.height() / 2;
  for (int i = 1; i < kDivisionsAcross * kMinorMarksPerDivision; ++i) {
    const int x = left + static_cast<int>(i * across / kMinorMarksPerDivision + 0.5);
    painter.drawLine(x, centreY - kMarkLength, x, centreY + kMarkLength);
  }
  for (int i = 1; i < kDivisionsDown * kMinorMarksPerDivision; ++i) {
    const int y = top + static_cast<int>(i * down / kMinorMarksPerDivision + 0.5);
    painter.drawLine(centreX - kMarkLength, y, centreX + kMarkLength, y);
  }
  QPen border(kBorderGreen, 0);
  border.setCosmetic(true);
  painter.setPen(border);
  // The outline's far sides fall on left + width and top + height, the same right and bottom the
  // dotted lines stop short of.
  painter.drawRect(QRect(left, top, graticule.width(), graticule.height()));
  painter.restore();
}

}  // namespace display
