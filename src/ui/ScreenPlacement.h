#pragma once
// Windows kept where they can be seen: a place stored on one screen layout
// may lie off another (a monitor unplugged, a smaller one), and a window
// opened beside another may reach past the screen's edge.

#include <QRect>

class QWidget;

namespace ui {

// Where a window's frame `frame` stands inside `available` (a screen's
// available geometry): no larger than it, and moved in from every edge it
// crosses; a frame already inside stays as it is.
QRect KeptInside(const QRect& frame, const QRect& available);

// Moves and, when it is too large, shrinks the top-level `window` into the
// available geometry of the screen its middle is on (the primary screen
// when it is on none).
void KeepOnScreen(QWidget& window);

}  // namespace ui
