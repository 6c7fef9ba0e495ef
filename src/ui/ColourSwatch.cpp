#include "ui/ColourSwatch.h"

#include <QMouseEvent>
#include <QPainter>

namespace ui {

QColor ColorFromWindows(std::uint32_t value) {
  return QColor(static_cast<int>(value & 0xFF), static_cast<int>((value >> 8) & 0xFF),
                static_cast<int>((value >> 16) & 0xFF));
}

std::uint32_t WindowsFromColor(const QColor& color) {
  return static_cast<std::uint32_t>(color.red()) |
         (static_cast<std::uint32_t>(color.green()) << 8) |
         (static_cast<std::uint32_t>(color.blue()) << 16);
}

ColourSwatch::ColourSwatch(QWidget* parent) : QAbstractButton(parent) {
  setFocusPolicy(Qt::StrongFocus);
}

void ColourSwatch::setBrushColor(const QColor& color) {
  if (color == color_) return;
  color_ = color;
  update();
}

void ColourSwatch::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), color_);
  painter.setPen(Qt::black);
  painter.drawRect(rect().adjusted(0, 0, -1, -1));
  if (hasFocus() && window()->testAttribute(Qt::WA_KeyboardFocusChange)) {
    // Dotted in black and white over each other, so it shows on any colour.
    const QRect inside = rect().adjusted(2, 2, -3, -3);
    painter.setPen(QPen(Qt::white, 1));
    painter.drawRect(inside);
    painter.setPen(QPen(Qt::black, 1, Qt::DotLine));
    painter.drawRect(inside);
  }
}

// Any mouse button, not only the left one, presses a swatch when released
// over it.
void ColourSwatch::mousePressEvent(QMouseEvent* event) {
  event->accept();
}

void ColourSwatch::mouseReleaseEvent(QMouseEvent* event) {
  event->accept();
  if (rect().contains(event->position().toPoint())) click();
}

}  // namespace ui
