#pragma once
// Where the trace and its grid stand in a trace area of any size. At the
// grid picture's own size (344 x 303) this is that picture: ten divisions of
// 32 pixels across from x 11 and eight of 32 down from y 20. Larger, the same
// margins stay and the divisions grow, so the 320 points of a trace still
// span the ten divisions and the 256 sample codes the eight.

#include <QPointF>
#include <QRect>
#include <QSize>

#include "acquisition/TracePoints.h"

class QPainter;

namespace display {

inline constexpr int kDivisionsAcross = 10;
inline constexpr int kDivisionsDown = 8;
// The grid picture's graticule: its left and top edge and its size, in pixels.
inline constexpr QRect kPictureGraticule{11, 20, 320, 256};
inline constexpr QSize kPictureSize{344, 303};

// The graticule of a trace area of `area` pixels: the picture's at its size,
// the same margins around a larger one.
QRect Graticule(QSize area);

// A point given in the picture's pixels (as TracePoints hold them) placed in
// `graticule`; at the picture's own graticule, the point itself.
QPointF PlacePoint(acquisition::TracePoint point, const QRect& graticule);

// Draws the graticule as the grid picture shows it, at `graticule`'s size:
// dotted division lines, the centre lines with their small marks and the
// border, each one pixel wide whatever the size.
void DrawGraticule(QPainter& painter, const QRect& graticule);

}  // namespace display
