#pragma once
// A colour swatch: a rectangle filled with its colour inside a one-pixel
// black outline. It is a button: a click of any mouse button released over
// it, or Space while it has the focus, presses it (`clicked`). It takes the
// focus by Tab and shows it, once the keyboard moved it there, with a dotted
// frame inside the outline.

#include <QAbstractButton>
#include <QColor>
#include <cstdint>

namespace ui {

// Windows colour values are 0x00BBGGRR.
QColor ColorFromWindows(std::uint32_t value);
std::uint32_t WindowsFromColor(const QColor& color);

class ColourSwatch : public QAbstractButton {
  Q_OBJECT
 public:
  explicit ColourSwatch(QWidget* parent = nullptr);
  QColor brushColor() const { return color_; }
  void setBrushColor(const QColor& color);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  QColor color_ = Qt::black;
};

}  // namespace ui
