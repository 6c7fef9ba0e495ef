#include "ui/ScreenPlacement.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <algorithm>

namespace ui {

QRect KeptInside(const QRect& frame, const QRect& available) {
  if (available.isEmpty()) return frame;
  const int width = std::min(frame.width(), available.width());
  const int height = std::min(frame.height(), available.height());
  const int left = std::clamp(frame.left(), available.left(), available.right() + 1 - width);
  const int top = std::clamp(frame.top(), available.top(), available.bottom() + 1 - height);
  return {left, top, width, height};
}

void KeepOnScreen(QWidget& window) {
  const QRect frame = window.frameGeometry();
  QScreen* screen = QGuiApplication::screenAt(frame.center());
  if (screen == nullptr) screen = QGuiApplication::primaryScreen();
  if (screen == nullptr) return;
  const QRect kept = KeptInside(frame, screen->availableGeometry());
  if (kept == frame) return;
  // The frame's decorations stay as they are: the client area gives way.
  const QSize decorations = frame.size() - window.size();
  if (kept.size() != frame.size()) window.resize(kept.size() - decorations);
  window.move(kept.topLeft());
}

}  // namespace ui
