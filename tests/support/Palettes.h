#pragma once
// Palettes and a brightness measure for checking how controls read under a
// light and a dark desktop theme.

#include <QColor>
#include <QImage>
#include <QPalette>
#include <QRect>
#include <QString>
#include <QStyle>
#include <QStyleFactory>
#include <memory>
#include <vector>

namespace test_support {

struct NamedPalette {
  QString name;
  QPalette palette;
};

// A dark palette: the colours Qt's GTK 3 theme hands out for Adwaita:dark.
inline QPalette DarkPalette() {
  QPalette palette;
  const auto both = [&palette](QPalette::ColorRole role, const char* normal, const char* disabled) {
    palette.setColor(role, QColor(normal));
    palette.setColor(QPalette::Disabled, role, QColor(disabled));
  };
  both(QPalette::Window, "#323232", "#323232");
  both(QPalette::WindowText, "#f0f0f0", "#828282");
  both(QPalette::Button, "#323232", "#323232");
  both(QPalette::ButtonText, "#f0f0f0", "#828282");
  both(QPalette::Light, "#4b4b4b", "#4b4b4b");
  both(QPalette::Midlight, "#2a2a2a", "#2a2a2a");
  both(QPalette::Mid, "#262626", "#262626");
  both(QPalette::Dark, "#212121", "#bebebe");
  both(QPalette::Shadow, "#191919", "#252525");
  both(QPalette::Base, "#242424", "#323232");
  both(QPalette::Text, "#f0f0f0", "#828282");
  both(QPalette::BrightText, "#4b4b4b", "#4b4b4b");
  both(QPalette::Highlight, "#308cc6", "#919191");
  both(QPalette::HighlightedText, "#f0f0f0", "#f0f0f0");
  return palette;
}

// The dark palette with a deep blue highlight of nearly the buttons'
// brightness, as GTK's own Adwaita dark has: a highlight alone would not mark
// a button.
inline QPalette DarkPaletteWithDeepHighlight() {
  QPalette palette = DarkPalette();
  palette.setColor(QPalette::Highlight, QColor("#15539e"));
  palette.setColor(QPalette::HighlightedText, QColor("#ffffff"));
  return palette;
}

// A light palette: Fusion's own, as Qt shows without a desktop theme.
inline QPalette LightPalette() {
  const std::unique_ptr<QStyle> fusion(QStyleFactory::create(QStringLiteral("Fusion")));
  return fusion->standardPalette();
}

inline std::vector<NamedPalette> LightAndDarkPalettes() {
  return {{"light", LightPalette()},
          {"dark", DarkPalette()},
          {"dark with a deep highlight", DarkPaletteWithDeepHighlight()}};
}

// Perceived brightness (Rec. 601 luma, 0 to 255) of one colour.
inline double Luma(QRgb pixel) {
  return 0.299 * qRed(pixel) + 0.587 * qGreen(pixel) + 0.114 * qBlue(pixel);
}

// The mean brightness of the pixels of `area` in `picture`.
inline double MeanBrightness(const QImage& picture, QRect area) {
  const QImage pixels = picture.convertToFormat(QImage::Format_RGB32);
  double sum = 0;
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x) sum += Luma(pixels.pixel(x, y));
  return sum / (area.width() * area.height());
}

}  // namespace test_support
