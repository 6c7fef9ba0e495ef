#include "ui/FormLook.h"

#include <QScreen>
#include <QWidget>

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

void CentreOnScreen(QWidget& window) {
  if (const QScreen* display = window.screen()) {
    window.move(display->availableGeometry().center() - window.rect().center());
  }
}

}  // namespace ui
