#include "ui/FormLook.h"

#include <QLabel>
#include <QScreen>
#include <QWidget>

#include "ui/WindowPlacement.h"

// Q_INIT_RESOURCE must be used outside any namespace.
static void InitAssetsResource() {
  Q_INIT_RESOURCE(assets);
}

namespace ui {

QFont FormFont() {
  QFont font;
  font.setFamilies({QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans")});
  font.setStyleHint(QFont::SansSerif);
  font.setPixelSize(11);
  return font;
}

void RegisterAssets() {
  static const bool registered = [] {
    InitAssetsResource();
    return true;
  }();
  (void)registered;
}

QIcon ProgramIcon() {
  RegisterAssets();
  return IconOrFallback(QStringLiteral(":/tarvix.svg"), QStringLiteral(":/tarvix.png"));
}

QIcon IconOrFallback(const QString& scalable, const QString& fixed) {
  // Without the SVG icon engine (a separate package) the icon is there but
  // draws nothing.
  QIcon icon(scalable);
  if (icon.pixmap(QSize(64, 64)).isNull()) icon = QIcon(fixed);
  return icon;
}

QLabel* PlaceLabel(QWidget* parent, const QString& text, int x, int y) {
  auto* label = new QLabel(text, parent);
  label->move(x, y);
  label->adjustSize();
  return label;
}

void CentreOnScreen(QWidget& window) {
  if (const QScreen* display = window.screen()) {
    const QRect available = display->availableGeometry();
    const QRect centred(available.center() - window.rect().center(), window.size());
    window.move(KeepWithin(centred, available));
  }
}

}  // namespace ui
