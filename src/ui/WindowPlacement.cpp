#include "ui/WindowPlacement.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <algorithm>

namespace ui {

namespace {

// The window's frame around its contents: its own once it has been shown
// with one, else the owner's, which the same window manager draws alike.
QMargins FrameMargins(const QWidget& window, const QWidget* owner) {
  const auto margins = [](const QWidget& widget) {
    const QRect frame = widget.frameGeometry();
    const QRect inside = widget.geometry();
    return QMargins(inside.left() - frame.left(), inside.top() - frame.top(),
                    frame.right() - inside.right(), frame.bottom() - inside.bottom());
  };
  const QMargins own = margins(window);
  if (!own.isNull() || !owner) return own;
  return margins(*owner->window());
}

QSize FrameSize(const QWidget& window, const QWidget* owner) {
  const QMargins frame = FrameMargins(window, owner);
  return window.size().grownBy(frame);
}

bool Fits(const QRect& frame, const QRect& available) {
  return available.contains(frame);
}

}  // namespace

QRect KeepFrameWithin(QRect saved, QSize least, QRect available) {
  const QSize size = saved.size().boundedTo(available.size()).expandedTo(least);
  const QRect frame(saved.topLeft(), size);
  return QRect(KeepWithin(frame, available), size);
}

QPoint KeepWithin(QRect frame, QRect available) {
  int x = std::min(frame.left(), available.right() + 1 - frame.width());
  int y = std::min(frame.top(), available.bottom() + 1 - frame.height());
  x = std::max(x, available.left());
  y = std::max(y, available.top());
  return {x, y};
}

QPoint PlaceBeside(QSize frame, QRect owner, QRect coverable, QRect available) {
  const int height = frame.height();
  const int width = frame.width();
  // Along the owner's side: level with its top, or with the top pulled in.
  const auto level = [&](int x) { return QRect(x, owner.top(), width, height); };
  const auto across = [&](int y) { return QRect(owner.left(), y, width, height); };
  const QRect right = level(owner.right() + 1 + kBesideGap);
  const QRect left = level(owner.left() - kBesideGap - width);
  const QRect below = across(owner.bottom() + 1 + kBesideGap);
  const QRect above = across(owner.top() - kBesideGap - height);
  for (const QRect& side : {right, left}) {
    const QPoint pulled = KeepWithin(side, available);
    if (pulled.x() == side.x() && Fits(QRect(pulled, frame), available)) return pulled;
  }
  for (const QRect& side : {below, above}) {
    const QPoint pulled = KeepWithin(side, available);
    if (pulled.y() == side.y() && Fits(QRect(pulled, frame), available)) return pulled;
  }
  return KeepWithin(QRect(left.left(), coverable.top() + kBesideGap, width, height), available);
}

void ShowBeside(QWidget& window, const QWidget& owner, const QWidget& coverable) {
  const QWidget& main = *owner.window();
  const QScreen* screen = main.screen() ? main.screen() : QGuiApplication::primaryScreen();
  if (!screen) return;
  const QRect hidden(coverable.mapToGlobal(QPoint(0, 0)), coverable.size());
  window.move(PlaceBeside(FrameSize(window, &owner), main.frameGeometry(), hidden,
                          screen->availableGeometry()));
}

void KeepOrShowBeside(QWidget& window, const QWidget& owner, const QWidget& coverable) {
  const QRect frame(window.frameGeometry().topLeft(), FrameSize(window, &owner));
  for (const QScreen* screen : QGuiApplication::screens()) {
    if (Fits(frame, screen->availableGeometry())) return;
  }
  ShowBeside(window, owner, coverable);
}

}  // namespace ui
