#include "ui/WindowPlacement.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <algorithm>
#include <cstdio>
#include <optional>

#include "ui/ErrorBox.h"
#include "ui/SettingsStore.h"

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

namespace {

constexpr char kLeftKey[] = "Left";
constexpr char kTopKey[] = "Top";
constexpr char kWidthKey[] = "Width";
constexpr char kHeightKey[] = "Height";
constexpr char kMaximisedKey[] = "Maximised";

}  // namespace

void RestoreSizeAndPlace(QWidget& window, const QString& group) {
  try {
    const SettingsStore store;
    const auto number = [&](const char* key) {
      bool ok = false;
      const int value = store.ReadText(group, QString::fromLatin1(key)).toInt(&ok);
      return ok ? std::optional<int>(value) : std::nullopt;
    };
    const auto left = number(kLeftKey), top = number(kTopKey);
    const auto width = number(kWidthKey), height = number(kHeightKey);
    if (left && top && width && height) {
      const QRect saved(*left, *top, *width, *height);
      const QScreen* screen = QGuiApplication::screenAt(saved.topLeft());
      if (!screen) screen = window.screen();
      window.setGeometry(KeepFrameWithin(saved, window.minimumSize(),
                                         screen ? screen->availableGeometry() : saved));
    }
    if (store.ReadText(group, QString::fromLatin1(kMaximisedKey)) == QStringLiteral("true")) {
      window.setWindowState(window.windowState() | Qt::WindowMaximized);
    }
  } catch (const AppError&) {
    // A faulty group leaves the window as it is.
  }
}

void SaveSizeAndPlace(const QWidget& window, const QString& group) {
  try {
    SettingsStore store;
    const QRect normal = window.isMaximized() ? window.normalGeometry() : window.geometry();
    const auto write = [&](const char* key, const QString& text) {
      store.WriteText(group, QString::fromLatin1(key), text);
    };
    write(kLeftKey, QString::number(normal.x()));
    write(kTopKey, QString::number(normal.y()));
    write(kWidthKey, QString::number(normal.width()));
    write(kHeightKey, QString::number(normal.height()));
    write(kMaximisedKey, window.isMaximized() ? QStringLiteral("true") : QStringLiteral("false"));
    store.Commit();
  } catch (const AppError& error) {
    std::fprintf(stderr, "tarvix: %s\n", qUtf8Printable(ErrorLineText(error)));
  }
}

}  // namespace ui
